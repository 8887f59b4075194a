velmora_add_gtest(folder_watcher_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FolderWatcherTest.cpp
    LIBS velmora_pipeline velmora_test_support)
