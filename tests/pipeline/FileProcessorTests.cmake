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

# The kill at every step: a child placing (or recovering) with the journal, killed at its n-th
# call that changes the file system by a preloaded library.
add_executable(placement_kill_worker ${CMAKE_CURRENT_LIST_DIR}/PlacementKillWorker.cpp)
target_link_libraries(placement_kill_worker PRIVATE velmora_pipeline ${CMAKE_DL_LIBS})
velmora_add_gtest(placement_kill_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlacementKillTest.cpp
    LIBS velmora_pipeline velmora_test_support PkgConfig::SPNG PkgConfig::ZLIB)
add_dependencies(placement_kill_tests placement_kill_worker velmora_kill_at_call)
target_compile_definitions(placement_kill_tests PRIVATE
    VELMORA_PLACEMENT_KILL_WORKER="$<TARGET_FILE:placement_kill_worker>"
    VELMORA_KILL_AT_CALL="$<TARGET_FILE:velmora_kill_at_call>")
