# velmora_add_fuzzer(<name> SOURCE <file> LIBS ... CORPUS <dir> LABEL <layer>)
# With VELMORA_FUZZ: a libFuzzer binary fuzz_<name>. Always: a replay binary that runs every seed
# of the corpus through the same entry point as an ordinary ctest test.
function(velmora_add_fuzzer name)
    cmake_parse_arguments(F "" "SOURCE;CORPUS;LABEL" "LIBS" ${ARGN})
    if(VELMORA_FUZZ)
        # libx265's own leak (see LeakSuppressions.cpp) is no finding of ours.
        add_executable(fuzz_${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
        target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    endif()
    add_executable(replay_${name} ${F_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${F_CORPUS})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT 300)
endfunction()
