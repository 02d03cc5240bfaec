# SPDX-License-Identifier: GPL-3.0-or-later
# Where `cmake --install` and the packages put the application, in the GNU install directories and
# relocatable (no installed file names the prefix):
#   bin/zelvo-riredarede                 a relative link to the program
#   lib/zelvo-riredarede/zelvo-riredarede the program, in the folder an update replaces
#   share/applications/com.zelvo.riredarede.desktop
#   share/icons/hicolor/<size>/apps/com.zelvo.riredarede.{png,svg}
#   share/metainfo/com.zelvo.riredarede.metainfo.xml
#   share/man/man1/zelvo-riredarede.1.gz
#   share/licenses/zelvo-riredarede/LICENSE            (component "licence")
#   share/doc/zelvo-riredarede/{copyright,changelog.gz} (component "debian": the .deb only)
# The program needs nothing installed beside it: translation tables, icons and views are compiled in.
# Included from ZelvoRirEdarede/CMakeLists.txt, where the program's target is made.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME app)

set(ZELVO_PROGRAM_DIR "lib/zelvo-riredarede" CACHE STRING "Folder of the program under the prefix, replaced whole by an update")
# The release's date, for the manual page, the metainfo and the Debian changelog.
set(ZELVO_RELEASE_DATE "2026-12-01")
set(ZELVO_RELEASE_DATE_RFC2822 "Tue, 01 Dec 2026 00:00:00 +0000")

set(ZELVO_PACKAGING_SOURCE "${PROJECT_SOURCE_DIR}/ZelvoRirEdarede/packaging")
set(ZELVO_PACKAGING_BINARY "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${ZELVO_PACKAGING_BINARY}/bin")

# bin/zelvo-riredarede: a link relative to its own folder, so the tree works under any prefix.
file(RELATIVE_PATH ZELVO_PROGRAM_LINK "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${ZELVO_PROGRAM_DIR}/zelvo-riredarede")
file(CREATE_LINK "${ZELVO_PROGRAM_LINK}" "${ZELVO_PACKAGING_BINARY}/bin/zelvo-riredarede" SYMBOLIC)

configure_file("${ZELVO_PACKAGING_SOURCE}/com.zelvo.riredarede.metainfo.xml.in"
               "${ZELVO_PACKAGING_BINARY}/com.zelvo.riredarede.metainfo.xml" @ONLY)
configure_file("${ZELVO_PACKAGING_SOURCE}/zelvo-riredarede.1.in" "${ZELVO_PACKAGING_BINARY}/zelvo-riredarede.1" @ONLY)
configure_file("${ZELVO_PACKAGING_SOURCE}/debian/changelog.in" "${ZELVO_PACKAGING_BINARY}/changelog" @ONLY)

# Manual pages and the Debian changelog are installed compressed, without a time stamp in the header.
find_program(ZELVO_GZIP gzip REQUIRED)
set(ZELVO_COMPRESSED)
foreach(name zelvo-riredarede.1 changelog)
  set(plain "${ZELVO_PACKAGING_BINARY}/${name}")
  add_custom_command(OUTPUT "${plain}.gz"
    COMMAND ${ZELVO_GZIP} -9nkf "${plain}"
    DEPENDS "${plain}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND ZELVO_COMPRESSED "${plain}.gz")
endforeach()
add_custom_target(zelvo_install_files ALL DEPENDS ${ZELVO_COMPRESSED})

install(TARGETS ZelvoRirEdarede RUNTIME DESTINATION "${ZELVO_PROGRAM_DIR}")
install(FILES "${ZELVO_PACKAGING_BINARY}/bin/zelvo-riredarede" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${ZELVO_PACKAGING_SOURCE}/com.zelvo.riredarede.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size ${ZELVO_ICON_SIZES})
  install(FILES "${ZELVO_ICON_DIR}/com.zelvo.riredarede-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME com.zelvo.riredarede.png)
endforeach()
install(FILES "${ZELVO_ICON_DIR}/com.zelvo.riredarede.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${ZELVO_PACKAGING_BINARY}/com.zelvo.riredarede.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${ZELVO_PACKAGING_BINARY}/zelvo-riredarede.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATADIR}/licenses/zelvo-riredarede" COMPONENT licence)
# Debian keeps the licence as /usr/share/common-licenses/GPL-3, named by the copyright file.
install(FILES "${ZELVO_PACKAGING_SOURCE}/debian/copyright" "${ZELVO_PACKAGING_BINARY}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/zelvo-riredarede" COMPONENT debian EXCLUDE_FROM_ALL)
