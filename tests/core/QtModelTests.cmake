velmora_add_gtest(core_model_tests LABEL core
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/JSONCodingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FolderRuleTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppConfigTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ActivityRecordTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ByteFormatTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/JSONStoreTest.cpp
    LIBS velmora_core velmora_test_support)
