# Signal path of the distortion: standard library only, tested and benchmarked alone.
plug_add_library(splitcrush_dsp SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/BandFilterBank.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandShaper.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandpassFilter.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/ShapePreset.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/ShapeTable.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushProcessor.cpp")

# The effect class, apart from the module so tests construct it directly.
plug_add_library(splitcrush_effect SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushEffect.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushFactoryBank.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushParameters.cpp"
  LIBS splitcrush_dsp parameter_table plugshell)

plug_add_plugin(splitcrush_plugin OUTPUT_NAME Splitcrush
  SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushEntry.cpp"
  LIBS splitcrush_effect)
