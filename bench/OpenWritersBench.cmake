# Whether a file is still being written: the lease, the process table, the holes.
if(benchmark_FOUND)
    add_executable(open_writers_bench ${CMAKE_CURRENT_LIST_DIR}/OpenWritersBench.cpp)
    target_link_libraries(open_writers_bench PRIVATE velmora_fs benchmark::benchmark)
endif()
