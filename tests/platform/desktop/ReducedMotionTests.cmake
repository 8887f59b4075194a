# The desktop's animation setting, through a Settings portal of the test's own on the private
# session bus, and from a kdeglobals file in a temporary config folder.
velmora_add_desktop_gtest(reduced_motion_tests LABEL desktop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReducedMotionTest.cpp
    LIBS velmora_desktop)
set_target_properties(reduced_motion_tests PROPERTIES AUTOMOC ON)
