# The application state with real stores in a temporary data directory, a real file processor and
# watch pipeline on temporary folders, Qt's offscreen clipboard and a private session bus with a
# notification server of the tests' own.
velmora_add_desktop_gtest(app_state_tests LABEL app
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AppStateTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateActionsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateQuitTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateSavingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AppStateWatchingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ContinuousClockTimerTest.cpp
    LIBS velmora_app velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB)
