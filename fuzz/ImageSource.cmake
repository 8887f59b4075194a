velmora_add_fuzzer(image_source
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageSourceFuzzer.cpp
    LIBS velmora_imageio
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/image_source
    LABEL imageio)
