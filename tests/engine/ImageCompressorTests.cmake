# The compression pipeline end to end: real codecs, fixtures built in the tests, corpus files, and
# independent readers (exiftool, ImageMagick) for what it writes.
find_program(EXIFTOOL_PROGRAM exiftool REQUIRED)
velmora_add_gtest(image_compressor_tests LABEL engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageCompressorTest.cpp
    LIBS velmora_engine velmora_image_fixtures velmora_test_support)
target_compile_definitions(image_compressor_tests PRIVATE EXIFTOOL_PROGRAM="${EXIFTOOL_PROGRAM}")
