# Image source: 12 MP JPEG decode, quarter-size thumbnails with and without shrink-on-load, and
# Lanczos3 throughput on 1, 2 and all cores.
if(benchmark_FOUND)
    add_executable(image_source_bench ${CMAKE_CURRENT_LIST_DIR}/ImageSourceBench.cpp)
    target_link_libraries(image_source_bench PRIVATE velmora_imageio velmora_dispatch PkgConfig::JPEG
                          benchmark::benchmark)
endif()
