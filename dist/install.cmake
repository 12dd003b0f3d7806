# What `make install` puts where, and the Debian package CPack builds from the same rules.
include(GNUInstallDirs)

# The programs, each with its manual page.
set(ZV_INSTALLED_PROGRAMS zavrikon-render zavrikon-import zavrikon-report)
if(ZAVRIKON_GUI)
  list(PREPEND ZV_INSTALLED_PROGRAMS zavrikon)
endif()

# Manual pages: the version filled in, compressed as Debian ships them (-n: the same bytes on
# every build).
find_program(ZV_GZIP gzip REQUIRED)
set(ZV_MAN_OUT "${CMAKE_BINARY_DIR}/dist/man")
set(ZV_VERSION "${PROJECT_VERSION}")
set(ZV_MAN_PAGES)
foreach(prog ${ZV_INSTALLED_PROGRAMS})
  configure_file("${CMAKE_SOURCE_DIR}/dist/man/${prog}.1.in" "${ZV_MAN_OUT}/${prog}.1" @ONLY)
  set(out "${ZV_MAN_OUT}/${prog}.1.gz")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${ZV_GZIP} -9nc "${ZV_MAN_OUT}/${prog}.1" > "${out}"
    DEPENDS "${ZV_MAN_OUT}/${prog}.1"
    COMMENT "Compressing the manual page ${prog}.1")
  list(APPEND ZV_MAN_PAGES "${out}")
endforeach()

# The desktop's icons, drawn from the program's own icon by a tool of ours.
find_package(PNG REQUIRED)
add_executable(zavrikon-icons "${CMAKE_SOURCE_DIR}/dist/icons.cpp")
target_link_libraries(zavrikon-icons PRIVATE zvplatform PNG::PNG)
set(ZV_ICON_OUT "${CMAKE_BINARY_DIR}/dist/icons")
set(ZV_ICONS)
foreach(size 16 24 32 48 64 128 256)
  set(out "${ZV_ICON_OUT}/${size}x${size}/zavrikon.png")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ZV_ICON_OUT}/${size}x${size}"
    COMMAND zavrikon-icons "${out}" ${size}
    DEPENDS zavrikon-icons
    COMMENT "Drawing the ${size} pixel icon")
  list(APPEND ZV_ICONS "${out}")
  install(FILES "${out}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
set(out "${ZV_ICON_OUT}/scalable/zavrikon.svg")
add_custom_command(
  OUTPUT "${out}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ZV_ICON_OUT}/scalable"
  COMMAND zavrikon-icons "${out}"
  DEPENDS zavrikon-icons
  COMMENT "Drawing the scalable icon")
list(APPEND ZV_ICONS "${out}")
install(FILES "${out}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The package's documents: the licence (the machine-readable copyright file) and its changelog,
# compressed as Debian ships it. The changelog's newest entry dates the release in the AppStream
# metadata.
set(ZV_DEBIAN "${CMAKE_SOURCE_DIR}/dist/debian")
set(ZV_CHANGELOG_GZ "${CMAKE_BINARY_DIR}/dist/changelog.Debian.gz")
add_custom_command(
  OUTPUT "${ZV_CHANGELOG_GZ}"
  COMMAND ${ZV_GZIP} -9nc "${ZV_DEBIAN}/changelog" > "${ZV_CHANGELOG_GZ}"
  DEPENDS "${ZV_DEBIAN}/changelog"
  COMMENT "Compressing the package's changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ZV_DEBIAN}/changelog")
file(STRINGS "${ZV_DEBIAN}/changelog" ZV_SIGNOFF REGEX "^ -- " LIMIT_COUNT 1)
if(NOT ZV_SIGNOFF MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "dist/debian/changelog: no dated sign-off line in its newest entry")
endif()
set(ZV_DAY "${CMAKE_MATCH_1}")
set(ZV_YEAR "${CMAKE_MATCH_3}")
set(ZV_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND ZV_MONTHS "${CMAKE_MATCH_2}" ZV_MONTH)
math(EXPR ZV_MONTH "${ZV_MONTH} + 1")
if(ZV_MONTH LESS 10)
  set(ZV_MONTH "0${ZV_MONTH}")
endif()
if(ZV_DAY LESS 10)
  set(ZV_DAY "0${ZV_DAY}")
endif()
set(ZV_RELEASE_DATE "${ZV_YEAR}-${ZV_MONTH}-${ZV_DAY}")
set(ZV_METAINFO "${CMAKE_BINARY_DIR}/dist/zavrikon.metainfo.xml")
configure_file("${CMAKE_SOURCE_DIR}/dist/zavrikon.metainfo.xml.in" "${ZV_METAINFO}" @ONLY)
add_custom_target(zv-dist ALL DEPENDS ${ZV_MAN_PAGES} ${ZV_ICONS} "${ZV_CHANGELOG_GZ}")

install(TARGETS ${ZV_INSTALLED_PROGRAMS} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install drops the compiler's .comment too, as Debian's own packages do.
foreach(prog ${ZV_INSTALLED_PROGRAMS})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${prog}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()

# The installed programs, and the libraries of ours they are made of, are built with the
# hardening Debian builds its packages with: the C library's checked calls wherever the build is
# optimised (they need the optimiser), and the relocations resolved and made read-only at start.
# Not under the sanitizers, whose interceptors take the calls' place.
if(NOT ZAVRIKON_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(zv_hardened)
  set(zv_pending ${ZV_INSTALLED_PROGRAMS})
  while(zv_pending)
    list(POP_FRONT zv_pending t)
    if(NOT TARGET ${t} OR t IN_LIST zv_hardened)
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND zv_hardened ${t})
    target_compile_options(${t} PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${t} PRIVATE -Wl,-z,relro,-z,now)
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs)
      list(APPEND zv_pending ${libs})
    endif()
  endwhile()
endif()
install(FILES ${ZV_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if(ZAVRIKON_GUI)
  install(FILES "${CMAKE_SOURCE_DIR}/dist/zavrikon.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${ZV_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${ZV_DEBIAN}/copyright" "${ZV_CHANGELOG_GZ}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/examples/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples")

# The Debian package: `make deb`, or `cpack -G DEB` in the build folder.
set(ZAVRIKON_MAINTAINER "Zavrikon maintainers <maintainers@zavrikon.invalid>" CACHE STRING
    "The Debian package's Maintainer field")
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME zavrikon)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Zavrikon developers")
set(CPACK_PACKAGE_CONTACT "${ZAVRIKON_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the results of harmonic power-flow studies")
# CPack puts the summary first and indents the rest, a blank line between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zavrikon reads the solution files of a harmonic power-flow study (bus
voltages and injected currents, branch currents, impedance frequency
scans) and plots, for up to four buses or branches on one chart, the time
waveforms rebuilt from their harmonics, each labelled with its total
harmonic distortion and its largest harmonic, or the impedance magnitude
and angle against harmonic order, so that resonances stand out.

The package holds the windowed program; zavrikon-render, which draws the
same charts without a display (BMP, PNG, SVG and the numbers as CSV);
zavrikon-import, which turns OpenDSS harmonic monitor exports into
solution files; zavrikon-report, which tables the THD, IEEE 519 verdicts
and resonances of a whole study; and example studies.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAVRIKON_MAINTAINER}")
# The libraries' packages come from dpkg-shlibdeps; the face is read from a file at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
