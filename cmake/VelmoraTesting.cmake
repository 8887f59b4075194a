include(GoogleTest)

set(VELMORA_CORPUS_DIR ${PROJECT_SOURCE_DIR}/tests/corpus)

# velmora_add_gtest(<name> LABEL <layer> SOURCES ... LIBS ... [PROPERTIES ...])
# One executable per test file group; every case becomes its own ctest test carrying the layer's label.
function(velmora_add_gtest name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "velmora_add_gtest(${name}): LABEL is required")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE VELMORA_CORPUS_DIR="${VELMORA_CORPUS_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
endfunction()

# velmora_add_desktop_gtest(<name> LABEL <layer> SOURCES ... LIBS ...)
# A Qt test binary: QtTestMain.cpp (a QApplication, then GoogleTest) on the offscreen platform, run
# under a private D-Bus session bus that can start no services and lives as long as the binary.
function(velmora_add_desktop_gtest name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
    set(CMAKE_CROSSCOMPILING_EMULATOR
        dbus-run-session --config-file=${PROJECT_SOURCE_DIR}/tests/platform/desktop/TestSessionBus.conf --)
    velmora_add_gtest(${name} LABEL ${T_LABEL}
        SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/desktop/QtTestMain.cpp ${T_SOURCES}
        LIBS ${T_LIBS} velmora_desktop_test_support
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
