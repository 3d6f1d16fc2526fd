# plug_embed_resources(target FOLDER folder [VERSION text] [LEGAL text])
#
# Embeds every <id>.bmp of `folder` (relative to resources/bitmaps) into
# `target` as bitmap resource <id>, with the version texts the about views
# read (VERSION: the plug-in's own, from the top-level version table). Windows:
# a generated .rc file compiled by windres (bitmaps and a version resource whose
# product version is the suite's release). Elsewhere: a generated C++ source
# with byte arrays that registers itself when the module loads.
set(PLUG_RESOURCES_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "Folder of the artwork and its embedding scripts")

function(plug_embed_resources target)
  cmake_parse_arguments(ARG "" "FOLDER;VERSION;LEGAL" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ARG_LEGAL)
    set(ARG_LEGAL "")
  endif()
  set(folder "${PLUG_RESOURCES_DIR}/bitmaps/${ARG_FOLDER}")
  file(GLOB bitmaps CONFIGURE_DEPENDS "${folder}/*.bmp")
  list(SORT bitmaps)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  if(WIN32)
    # FILEVERSION and PRODUCTVERSION take four numbers.
    foreach(kind IN ITEMS file product)
      if(kind STREQUAL "file")
        string(REPLACE "." "," commas_${kind} "${ARG_VERSION}")
      else()
        string(REPLACE "." "," commas_${kind} "${PROJECT_VERSION}")
      endif()
      string(REGEX MATCHALL "," commas "${commas_${kind}}")
      list(LENGTH commas comma_count)
      while(comma_count LESS 3)
        string(APPEND commas_${kind} ",0")
        math(EXPR comma_count "${comma_count} + 1")
      endwhile()
    endforeach()
    set(rc "#include <winver.h>\n")
    foreach(bmp IN LISTS bitmaps)
      get_filename_component(id "${bmp}" NAME_WE)
      string(APPEND rc "${id} BITMAP \"${bmp}\"\n")
    endforeach()
    string(APPEND rc "1 VERSIONINFO\nFILEVERSION ${commas_file}\nPRODUCTVERSION ${commas_product}\n"
                     "FILEOS VOS_NT_WINDOWS32\nFILETYPE VFT_DLL\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
                     "  BLOCK \"040904b0\"\n  BEGIN\n   VALUE \"FileVersion\", \"${ARG_VERSION}\"\n"
                     "   VALUE \"ProductName\", \"${PROJECT_NAME}\"\n"
                     "   VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"\n"
                     "   VALUE \"LegalCopyright\", \"${ARG_LEGAL}\"\n  END\n END\n"
                     " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\nEND\n")
    file(GENERATE OUTPUT "${out}.rc" CONTENT "${rc}")
    target_sources(${target} PRIVATE "${out}.rc")
  else()
    add_custom_command(
      OUTPUT "${out}.cpp"
      COMMAND "${CMAKE_COMMAND}" -DOUTPUT=${out}.cpp -DVERSION=${ARG_VERSION} "-DLEGAL=${ARG_LEGAL}"
              "-DBITMAPS=${bitmaps}" -P "${PLUG_RESOURCES_DIR}/EmbedBitmaps.cmake"
      DEPENDS ${bitmaps} "${PLUG_RESOURCES_DIR}/EmbedBitmaps.cmake"
      COMMENT "Embedding the bitmaps of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE "${out}.cpp")
  endif()
endfunction()
