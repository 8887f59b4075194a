# The tray items over a private session bus, read and called from a host's connection of its own:
# the StatusNotifierItem with its dbusmenu, the watch on trays that come and go, sway's tray end.
velmora_add_desktop_gtest(tray_tests LABEL desktop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrayItemTest.cpp
    LIBS velmora_desktop)
set_target_properties(tray_tests PROPERTIES AUTOMOC ON)
