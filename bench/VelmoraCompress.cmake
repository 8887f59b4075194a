# The developer tool that runs the engine on files (built by the default build).
add_executable(velmora-compress ${CMAKE_CURRENT_LIST_DIR}/velmora-compress.cpp)
target_link_libraries(velmora-compress PRIVATE velmora_engine)
