velmora_add_gtest(core_types_tests LABEL core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompressionTypesTest.cpp
    LIBS velmora_core_types)
