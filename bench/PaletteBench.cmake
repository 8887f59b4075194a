# Palette PNG kernels (Google Benchmark) and the measuring tool behind palette-vs-pngquant.
if(NOT benchmark_FOUND)
    return()
endif()
add_executable(palette_bench ${CMAKE_CURRENT_LIST_DIR}/PaletteBench.cpp)
target_link_libraries(palette_bench PRIVATE velmora_engine PkgConfig::SPNG PkgConfig::ZLIB benchmark::benchmark)
