# The watch pipeline on real folders and a real inotify: intake, debounce, stability, rules,
# strict one-at-a-time processing, shutdown; one case end to end with the real processor and engine.
velmora_add_gtest(watch_pipeline_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatchPipelineTest.cpp
    LIBS velmora_pipeline velmora_test_support)
# Writers still at work: downloaders filling files out of order with stalls, in every format, with
# the real processor and engine and the application's timing.
velmora_add_gtest(segmented_writer_tests LABEL pipeline
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SegmentedWriterTest.cpp
    LIBS velmora_pipeline velmora_test_support velmora_image_fixtures PkgConfig::SPNG PkgConfig::ZLIB)
