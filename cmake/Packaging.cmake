# SPDX-License-Identifier: GPL-3.0-or-later
# The .deb and .rpm packages, made by CPack from the install rules (cmake/InstallLayout.cmake):
#   cpack --config build/CPackConfig.cmake -G DEB   (or RPM; both: `cmake --build build --target package`)
# They land in build/packages/.
set(CPACK_PACKAGE_NAME zelvo-riredarede)
set(CPACK_PACKAGE_VENDOR Zelvo)
set(CPACK_PACKAGE_CONTACT "Zelvo <packages@zelvo.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zelvo.app/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop maintenance utility: junk, large and duplicate files, uninstaller")
set(CPACK_PACKAGE_DESCRIPTION "Zelvo Rir Edarede keeps a desktop tidy and shows its state. It finds
application caches, logs, crash reports and the contents of the trash, lists
the largest files in the home folder and the files with identical contents,
removes applications together with what they leave behind, and watches the
processor, memory, disks, battery and network. Nothing is deleted that a scan
did not list and the user did not choose; every deletion is checked against
its safety rules and logged.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_GENERATOR DEB RPM)
set(CPACK_STRIP_FILES TRUE)
# Files and folders as the packages expect them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Debian: the libraries as dpkg-shlibdeps finds them, plus what the program loads by name at run
# time: the QML modules its views import, the SVG support Qt's icon loading uses, libcurl and
# libarchive (opened when first needed), and the fonts it draws with (Noto Sans and the Material
# Icons font; the CJK faces for the East Asian languages).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, libqt6svg6, \
libcurl4, libarchive13, fonts-noto-core, fonts-material-design-icons-iconfont")
# The Chinese, Japanese and Korean interface, and Wayland sessions without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# RPM: the libraries as rpmbuild finds them, and the same run-time modules under Fedora's names.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "GPL-3.0-or-later")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_URL "https://zelvo.app/")
set(CPACK_RPM_PACKAGE_REQUIRES "qt6-qtdeclarative, qt6-qtsvg, libcurl, libarchive, google-noto-sans-fonts")
# Folders other packages own are not claimed.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications /usr/share/icons /usr/share/icons/hicolor /usr/share/metainfo /usr/share/licenses
  /usr/share/man /usr/share/man/man1 /usr/lib)
get_directory_property(ZELVO_PACKAGED_ICON_SIZES DIRECTORY ZelvoRirEdarede DEFINITION ZELVO_ICON_SIZES)
foreach(size ${ZELVO_PACKAGED_ICON_SIZES} scalable)
  if(size STREQUAL "scalable")
    set(folder /usr/share/icons/hicolor/scalable)
  else()
    set(folder /usr/share/icons/hicolor/${size}x${size})
  endif()
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${folder} ${folder}/apps)
endforeach()
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_DEBUGINFO_PACKAGE OFF)

# Each package takes the application and its own form of the licence.
configure_file("${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake.in" "${PROJECT_BINARY_DIR}/CPackProject.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProject.cmake")
include(CPack)
