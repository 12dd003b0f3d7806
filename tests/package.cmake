# The installed files' tests: the manual pages against each program's --help, the tree that
# make install lays out, and the Debian package (label package: they run in the first build, not
# under the sanitizers, whose binaries are no package's).
set(ZV_PKG_TESTS "${CMAKE_SOURCE_DIR}/tests/package")
foreach(prog ${ZV_INSTALLED_PROGRAMS})
  set(page "${ZV_MAN_OUT}/${prog}.1")
  add_test(NAME man_${prog} COMMAND bash "${ZV_PKG_TESTS}/man_test.sh" "${page}" $<TARGET_FILE:${prog}>)
  set_tests_properties(man_${prog} PROPERTIES LABELS unit)
endforeach()

if(NOT ZAVRIKON_SANITIZE)
  foreach(mode install deb lintian metainfo)
    add_test(NAME package_${mode}
             COMMAND bash "${ZV_PKG_TESTS}/package_test.sh" ${mode} "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}"
                     "${PROJECT_VERSION}" ${ZV_INSTALLED_PROGRAMS})
    set_tests_properties(package_${mode} PROPERTIES LABELS package TIMEOUT 300)
  endforeach()
endif()
