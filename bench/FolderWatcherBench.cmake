# Folder watcher: watch set-up for a large tree and idle wake-ups.
if(benchmark_FOUND)
    add_executable(folder_watcher_bench ${CMAKE_CURRENT_LIST_DIR}/FolderWatcherBench.cpp)
    target_link_libraries(folder_watcher_bench PRIVATE velmora_pipeline benchmark::benchmark)
endif()
