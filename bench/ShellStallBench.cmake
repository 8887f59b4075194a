# velmora-shell-stall: the GUI thread's longest stall with the popover open while many images land
# (run by bench/shell-measure, which provides the desktop session).
add_executable(velmora-shell-stall ${CMAKE_CURRENT_LIST_DIR}/ShellStallBench.cpp)
target_link_libraries(velmora-shell-stall PRIVATE velmora_app velmora_ui velmora_uiplugin Qt6::Widgets Qt6::QuickControls2)
