# The on-screen tests' helper that plays a window manager's close box (they run without one).
find_package(X11)
if(X11_FOUND AND TARGET gui_test)
  add_executable(zv-wm-close "${CMAKE_SOURCE_DIR}/tests/gui/wm_close.c")
  target_link_libraries(zv-wm-close PRIVATE X11::X11)
  add_dependencies(gui_test zv-wm-close)
endif()
