# The palette PNG kernels: quantizer, parallel deflate, indexed PNG writer and the palette route.
# Streams are checked with plain zlib inflate and files with libspng, a reader other than ours.
velmora_add_gtest(palette_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorQuantizerTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ParallelDeflateTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/IndexedPNGWriterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PalettePNGTest.cpp
    LIBS velmora_engine PkgConfig::SPNG PkgConfig::ZLIB)
