# Runs at install time, when the final prefix is known: writes the desktop entry that starts the
# installed bundle and links the program into bin/.
# Inputs: ZELVO_SOURCE_DIR, ZELVO_BUNDLE_SUBDIR (the bundle folder under the prefix), ZELVO_EXECUTABLE.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}${prefix}")
set(exe "${prefix}/${ZELVO_BUNDLE_SUBDIR}/Contents/MacOS/${ZELVO_EXECUTABLE}")
# Quoted for the Exec field (the bundle's name holds spaces), escaped again as a string value.
string(REPLACE "\\" "\\\\\\\\" quoted "${exe}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
set(ZELVO_DESKTOP_EXEC "\"${quoted}\"")
configure_file("${ZELVO_SOURCE_DIR}/packaging/com.zelvo.riredarede.desktop.in"
  "${root}/share/applications/com.zelvo.riredarede.desktop" @ONLY)
message(STATUS "Installing: ${root}/share/applications/com.zelvo.riredarede.desktop")
file(MAKE_DIRECTORY "${root}/bin")
file(CREATE_LINK "${exe}" "${root}/bin/zelvo-riredarede" SYMBOLIC)
message(STATUS "Installing: ${root}/bin/zelvo-riredarede")
