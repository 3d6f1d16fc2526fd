plug_add_test(splitcrush_dsp_tests SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/BandpassFilterTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandShaperTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushProcessorTest.cpp"
  LIBS splitcrush_dsp test_allocation_counter)

plug_add_test(splitcrush_effect_tests SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushParametersTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushEffectTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushFactoryBankTest.cpp"
  "${PLUG_ROOT}/splitcrush/SplitcrushEntry.cpp"
  LIBS splitcrush_effect test_allocation_counter)
