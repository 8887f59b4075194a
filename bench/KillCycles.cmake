# velmora-kill-cycle-worker: the application without its windows, watching one folder, for
# bench/kill-cycles (random kills with restarts over a burst of real images).
add_executable(velmora-kill-cycle-worker ${CMAKE_CURRENT_LIST_DIR}/velmora-kill-cycle-worker.cpp)
target_link_libraries(velmora-kill-cycle-worker PRIVATE velmora_app Qt6::Gui)
