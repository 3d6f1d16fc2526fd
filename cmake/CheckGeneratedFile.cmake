# Fails when a generator script no longer prints exactly the committed file it
# produces, so neither can be edited without the other.
#   cmake -DINTERPRETER=python3 -DGENERATOR=script.py -DEXPECTED=file -P CheckGeneratedFile.cmake
foreach(var INTERPRETER GENERATOR EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckGeneratedFile: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${INTERPRETER}" "${GENERATOR}"
                OUTPUT_VARIABLE generated
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
file(READ "${EXPECTED}" committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${EXPECTED} differs from what ${GENERATOR} prints; "
                      "run the generator and commit its output together with the change")
endif()
