# The application state with real stores in a temporary data directory, a real file processor and
# watch pipeline on temporary folders, Qt's offscreen clipboard and a private session bus with a
# notification server of the tests' own.
if(NOT TARGET velmora_app OR NOT TARGET velmora_pipeline OR NOT TARGET velmora_desktop_test_support)
    return()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR
    dbus-run-session --config-file=${PROJECT_SOURCE_DIR}/tests/platform/desktop/TestSessionBus.conf --)
velmora_add_gtest(app_state_tests LABEL app
    SOURCES
        ${PROJECT_SOURCE_DIR}/tests/platform/desktop/QtTestMain.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateActionsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ContinuousClockTimerTest.cpp
    LIBS velmora_app velmora_desktop_test_support velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
unset(CMAKE_CROSSCOMPILING_EMULATOR)
