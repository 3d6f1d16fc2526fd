plug_add_test(splitcrush_dsp_tests SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/BandpassFilterTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandShaperTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushProcessorTest.cpp"
  LIBS splitcrush_dsp)
