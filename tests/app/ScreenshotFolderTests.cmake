# Where the desktop saves screenshots: plain logic over a described environment, plus one run on
# temporary settings files.
velmora_add_gtest(screenshot_folder_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenshotFolderTest.cpp
    LIBS velmora_app velmora_test_support)
