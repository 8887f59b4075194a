# The file processor: placement, Trash and restore, per-file decisions, how it treats the file it
# works on (changed meanwhile, permissions, names that are no UTF-8, links), fault injection through
# the file-system double, and a kill test against a child process that places results in a loop.
# Results are decoded with libspng, a reader other than the one that wrote them.
velmora_add_gtest(file_processor_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileProcessorTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FileProcessorFaultTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FileProcessorSourceTest.cpp
    LIBS velmora_pipeline velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB)

add_executable(pipeline_kill_worker ${CMAKE_CURRENT_LIST_DIR}/PipelineKillWorker.cpp)
target_link_libraries(pipeline_kill_worker PRIVATE velmora_pipeline)
velmora_add_gtest(file_processor_kill_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileProcessorKillTest.cpp
    LIBS velmora_pipeline velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB)
add_dependencies(file_processor_kill_tests pipeline_kill_worker)
target_compile_definitions(file_processor_kill_tests PRIVATE
    VELMORA_KILL_WORKER="$<TARGET_FILE:pipeline_kill_worker>")
