# The memory and time bombs of bench/hostile-inputs, written by the tests' own builders.
add_executable(velmora-hostile-images ${CMAKE_CURRENT_LIST_DIR}/velmora-hostile-images.cpp)
target_link_libraries(velmora-hostile-images PRIVATE velmora_hostile_images velmora_image_fixtures)
