# The on-screen tests: a helper that plays a window manager's close box (they run without one),
# and the label "gui" on every test of gui_test, which the sanitizer pass of make test leaves out.
find_package(X11)
if(X11_FOUND AND TARGET gui_test)
  add_executable(zv-wm-close "${CMAKE_SOURCE_DIR}/tests/gui/wm_close.c")
  target_link_libraries(zv-wm-close PRIVATE X11::X11)
  add_dependencies(gui_test zv-wm-close)
endif()

# The tests are discovered when ctest runs, so the label is set then, from the list that the
# discovery leaves in gui_test_TESTS.
if(TARGET gui_test)
  set(ZV_GUI_LABELS "${CMAKE_BINARY_DIR}/gui_test_labels.cmake")
  file(WRITE "${ZV_GUI_LABELS}"
       "if(gui_test_TESTS)\n  set_tests_properties(\${gui_test_TESTS} PROPERTIES LABELS gui)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ZV_GUI_LABELS}")
endif()
