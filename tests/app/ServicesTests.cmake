# The service adapters against real components: a private session bus with a notification server
# and a file manager of the tests' own, a loopback HTTP update feed, Qt's offscreen clipboard and
# dialogs, real image files, a temporary config folder and a data folder to lock.
velmora_add_desktop_gtest(app_services_tests LABEL app
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/CompletionNotifierTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ClipboardTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DataFolderLockTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ThumbnailerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UpdateControllerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FolderAccessTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LaunchAtLoginTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShortTimeTest.cpp
    LIBS velmora_app velmora_test_support)
target_compile_definitions(app_services_tests PRIVATE VELMORA_EXPECTED_VERSION="${PROJECT_VERSION}")
