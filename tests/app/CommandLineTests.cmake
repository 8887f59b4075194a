# The command line: parsing, and the real executable's --version, --help and unknown options on a
# console without a display.
velmora_add_gtest(command_line_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
    LIBS velmora_app)
set(expected_build "${VELMORA_BUILD_NUMBER}")
if(expected_build STREQUAL "")
    set(expected_build 1)
endif()
target_compile_definitions(command_line_tests PRIVATE VELMORA_EXECUTABLE="$<TARGET_FILE:velmora>"
    VELMORA_EXPECTED_VERSION="${PROJECT_VERSION}" VELMORA_EXPECTED_BUILD="${expected_build}")
add_dependencies(command_line_tests velmora)
