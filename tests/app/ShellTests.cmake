# The shell's parts on the offscreen platform under a private session bus: the tray icon controller
# with a tray of the test's own, the popover window, the windows and their shortcuts (with the views'
# QML module), a second start of the real executable (on the same bus, and on a bus of its own with the
# same data folder), and a moved copy of it updating the autostart entry.
if(NOT TARGET velmora_app OR NOT TARGET velmora_desktop_test_support)
    return()
endif()

velmora_add_desktop_gtest(shell_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
    LIBS velmora_app velmora_ui velmora_uiplugin velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB)
target_compile_definitions(shell_tests PRIVATE VELMORA_EXECUTABLE="$<TARGET_FILE:velmora>"
    VELMORA_TEST_BUS_CONFIG="${PROJECT_SOURCE_DIR}/tests/platform/desktop/TestSessionBus.conf")
add_dependencies(shell_tests velmora)
