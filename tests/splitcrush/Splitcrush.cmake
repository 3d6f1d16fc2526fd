plug_add_test(splitcrush_dsp_tests SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/BandpassFilterTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/BandShaperTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushProcessorTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/AllocationCounter.cpp"
  LIBS splitcrush_dsp)

plug_add_test(splitcrush_effect_tests SOURCES
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushParametersTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushEffectTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/SplitcrushFactoryBankTest.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/AllocationCounter.cpp"
  "${PLUG_ROOT}/splitcrush/SplitcrushEntry.cpp"
  LIBS splitcrush_effect)
