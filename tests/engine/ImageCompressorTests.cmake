# The compression pipeline end to end: real codecs, fixtures built in the tests, corpus files, and
# independent readers (exiftool, ImageMagick) for what it writes.
find_program(EXIFTOOL_PROGRAM exiftool REQUIRED)
velmora_add_gtest(image_compressor_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageCompressorTest.cpp
    LIBS velmora_engine velmora_hostile_images velmora_image_fixtures velmora_test_support)
target_compile_definitions(image_compressor_tests PRIVATE EXIFTOOL_PROGRAM="${EXIFTOOL_PROGRAM}")

# The engine's memory: the budget weighed before decoding, and running out of memory answered with
# an error kind (the binary's operator new is replaced to watch and fail allocations).
velmora_add_gtest(image_compressor_memory_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageCompressorMemoryTest.cpp
    LIBS velmora_engine velmora_hostile_images velmora_allocation_probe velmora_image_fixtures)
