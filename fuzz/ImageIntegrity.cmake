velmora_add_fuzzer(image_integrity
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageIntegrityFuzzer.cpp
    LIBS velmora_engine
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/image_integrity
    LABEL engine)
