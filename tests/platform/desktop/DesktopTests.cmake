# Desktop services against real components: a private D-Bus session bus (each test binary runs
# under dbus-run-session with a bus configuration that can start no services), a loopback HTTP
# server for the update feed, and Qt's offscreen platform for the clipboard and windows.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network Test)

# Fakes and servers the desktop and app tests share.
add_library(velmora_desktop_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopbackHttpServer.h
    ${CMAKE_CURRENT_LIST_DIR}/FakeNotificationServer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FakeNotificationServer.h
    ${CMAKE_CURRENT_LIST_DIR}/FakeFileManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FakeFileManager.h
    ${CMAKE_CURRENT_LIST_DIR}/RecordingURLHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordingURLHandler.h
    ${CMAKE_CURRENT_LIST_DIR}/FakeStatusNotifierWatcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FakeStatusNotifierWatcher.h
)
set_target_properties(velmora_desktop_test_support PROPERTIES AUTOMOC ON)
target_include_directories(velmora_desktop_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(velmora_desktop_test_support
    PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus Qt6::Network Qt6::Test velmora_test_support)

velmora_add_desktop_gtest(desktop_tests LABEL desktop
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/UpdateServiceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/LaunchAtLoginTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WorkspaceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NamedSoundTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ApplicationIconTest.cpp
    LIBS velmora_desktop)
