# The language chosen from the environment (a table), and the catalogues built in with Qt's own.
velmora_add_gtest(translations_tests LABEL app
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TranslationsTest.cpp
    LIBS velmora_app)
list(JOIN VELMORA_LANGUAGES "," languages)
target_compile_definitions(translations_tests PRIVATE VELMORA_LANGUAGES="${languages}")
