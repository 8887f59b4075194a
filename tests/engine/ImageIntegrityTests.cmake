velmora_add_gtest(image_integrity_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageIntegrityTest.cpp
    LIBS velmora_engine)
