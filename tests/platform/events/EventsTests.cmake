velmora_add_gtest(events_tests LABEL events
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeEventStreamTest.cpp
    LIBS velmora_events velmora_test_support)
