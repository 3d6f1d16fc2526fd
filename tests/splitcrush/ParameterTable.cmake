plug_add_test(parameter_table_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/ParameterTableTest.cpp"
  LIBS parameter_table)
