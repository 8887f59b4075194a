velmora_add_fuzzer(image_compressor
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageCompressorFuzzer.cpp
    LIBS velmora_engine
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/image_compressor
    LABEL engine)
