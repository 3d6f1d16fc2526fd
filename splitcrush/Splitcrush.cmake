# Signal path of the distortion: standard library only, tested and benchmarked alone.
plug_add_library(splitcrush_dsp SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/BandFilterBank.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandShaper.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandpassFilter.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/ShapePreset.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/ShapeTable.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushProcessor.cpp")
