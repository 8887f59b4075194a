# The stores' save: encoding a full activity list, and the whole atomic write with its fsyncs on
# the file system VELMORA_BENCH_DIR names.
if(benchmark_FOUND)
    add_executable(json_store_bench ${CMAKE_CURRENT_LIST_DIR}/JSONStoreBench.cpp)
    target_link_libraries(json_store_bench PRIVATE velmora_core benchmark::benchmark)
endif()
