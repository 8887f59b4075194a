# The image service's encoders: benchmark cases and the setting sweeps that
# bench/imageio-write-tradeoffs.sh runs on real photos and screenshots.
if(benchmark_FOUND)
    add_executable(image_destination_bench ${CMAKE_CURRENT_LIST_DIR}/ImageDestinationBench.cpp)
    target_link_libraries(image_destination_bench PRIVATE
        velmora_imageio PkgConfig::SPNG PkgConfig::PNG PkgConfig::ZLIB benchmark::benchmark)
endif()
