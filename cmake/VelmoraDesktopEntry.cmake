# Install-time script (VelmoraInstall.cmake runs it from cmake_install.cmake): writes the desktop
# entry, translated at build time, into the prefix being installed, under DESTDIR when one is set.
# Exec is "velmora" when the binary lands in a folder every session's PATH holds, otherwise its
# full path, quoted as the Desktop Entry format asks (the same rules as the autostart entry's).
set(binary "${VELMORA_BINDIR}/velmora")
if(NOT IS_ABSOLUTE "${binary}")
    set(binary "${CMAKE_INSTALL_PREFIX}/${binary}")
endif()
cmake_path(NORMAL_PATH binary)
if(binary MATCHES "^/(usr/|usr/local/)?bin/velmora$")
    set(VELMORA_EXEC velmora)
else()
    # Within double quotes '"', '`', '$' and '\' take a backslash and '%' is doubled; then the
    # string value escapes '\' once more.
    set(quoted "${binary}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    foreach(c "\"" "`" "$")
        string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
    endforeach()
    string(REPLACE "%" "%%" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    set(VELMORA_EXEC "\"${quoted}\"")
endif()

set(folder "${VELMORA_DATADIR}/applications")
if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
endif()
set(entry "$ENV{DESTDIR}${folder}/${VELMORA_APP_ID}.desktop")
message(STATUS "Installing: ${entry} (Exec=${VELMORA_EXEC})")
file(READ "${VELMORA_DESKTOP_ENTRY_TEMPLATE}" template)
# The notes for translators stay in the template.
string(REGEX REPLACE "\n#[^\n]*" "" template "${template}")
string(CONFIGURE "${template}" text @ONLY)
file(WRITE "${entry}" "${text}")
file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
