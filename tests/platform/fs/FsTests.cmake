velmora_add_gtest(fs_tests LABEL fs
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LinuxFileSystemTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FreedesktopTrashTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FaultInjectingFileSystemTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MountTableTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/OpenWritersTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PathNamesTest.cpp
    LIBS velmora_fs velmora_test_support)
