# Watch pipeline: latency from the last write to processing, throughput and peak memory for 1,000
# small images, idle wake-ups.
if(benchmark_FOUND)
    add_executable(watch_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/WatchPipelineBench.cpp)
    target_link_libraries(watch_pipeline_bench PRIVATE velmora_pipeline PkgConfig::ZLIB benchmark::benchmark)
endif()
