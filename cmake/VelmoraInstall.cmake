# What `cmake --install` (and the Debian package) puts where, under the install prefix:
#   bin/velmora
#   share/applications/app.velmora.Velmora.desktop        (Exec chosen for the prefix at install time)
#   share/icons/hicolor/scalable/apps/app.velmora.Velmora.svg
#   share/icons/hicolor/<N>x<N>/apps/app.velmora.Velmora.png   (N = 16 ... 512)
#   share/icons/hicolor/symbolic/apps/app.velmora.Velmora-symbolic.svg   (the tray's symbolic icon)
#   share/metainfo/app.velmora.Velmora.metainfo.xml
#   share/man/man1/velmora.1.gz
#   share/doc/velmora/{changelog.Debian.gz,copyright,LICENSE,LICENSE.tabler-icons}
# Included from the top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)
include(VelmoraChangelog)

# The releases (the AppStream list, the package revision, the manual's date) come from the changelog.
velmora_read_changelog(${PROJECT_SOURCE_DIR}/debian/changelog)

# The brand gradient's two ends, as the application icon draws them: the AppStream branding colours.
file(STRINGS ${VELMORA_APP_ICON_SVG} stops REGEX "stop-color=\"#[0-9a-f]+\"")
list(TRANSFORM stops REPLACE ".*stop-color=\"(#[0-9a-f]+)\".*" "\\1")
list(LENGTH stops count)
if(NOT count EQUAL 2)
    message(FATAL_ERROR "${VELMORA_APP_ICON_SVG}: expected the two stops of the brand gradient, found ${count}")
endif()
list(GET stops 0 VELMORA_BRAND_START)
list(GET stops 1 VELMORA_BRAND_END)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry and the AppStream file in every language of translations/LINGUAS: msgfmt
# merges the translations of translations/<language>.po into them at build time.
set(translated ${PROJECT_BINARY_DIR}/assets/desktop)
set(catalogues ${PROJECT_SOURCE_DIR}/translations/LINGUAS)
foreach(language IN LISTS VELMORA_LANGUAGES)
    list(APPEND catalogues ${PROJECT_SOURCE_DIR}/translations/${language}.po)
endforeach()
add_custom_command(OUTPUT ${translated}/${VELMORA_APP_ID}.desktop.in
    COMMAND ${MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/assets/desktop/${VELMORA_APP_ID}.desktop.in
            -d ${PROJECT_SOURCE_DIR}/translations -o ${translated}/${VELMORA_APP_ID}.desktop.in
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/desktop/${VELMORA_APP_ID}.desktop.in ${catalogues}
    COMMENT "Translating the desktop entry"
    VERBATIM)
# The AppStream file is configured first (the releases, the addresses), then translated; msgfmt
# finds AppStream's rules by the file's name.
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/${VELMORA_APP_ID}.metainfo.xml.in
    ${translated}/english/${VELMORA_APP_ID}.metainfo.xml @ONLY)
add_custom_command(OUTPUT ${translated}/${VELMORA_APP_ID}.metainfo.xml
    COMMAND ${MSGFMT} --xml --template=${translated}/english/${VELMORA_APP_ID}.metainfo.xml
            -d ${PROJECT_SOURCE_DIR}/translations -o ${translated}/${VELMORA_APP_ID}.metainfo.xml
    DEPENDS ${translated}/english/${VELMORA_APP_ID}.metainfo.xml ${catalogues}
    COMMENT "Translating the AppStream file"
    VERBATIM)
add_custom_target(velmora_desktop_files ALL
    DEPENDS ${translated}/${VELMORA_APP_ID}.desktop.in ${translated}/${VELMORA_APP_ID}.metainfo.xml)

# The desktop entry's Exec depends on where the binary lands, which is known only at install time
# (cmake --install --prefix, cpack): a plain "velmora" where PATH finds it, the full path elsewhere.
install(CODE "
    set(VELMORA_DESKTOP_ENTRY_TEMPLATE \"${translated}/${VELMORA_APP_ID}.desktop.in\")
    set(VELMORA_APP_ID \"${VELMORA_APP_ID}\")
    set(VELMORA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(VELMORA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/VelmoraDesktopEntry.cmake\")
")

set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${VELMORA_APP_ICON_SVG} DESTINATION ${icons}/scalable/apps)
foreach(size IN LISTS VELMORA_APP_ICON_SIZES)
    install(FILES ${PROJECT_BINARY_DIR}/assets/app-icon/${size}x${size}/${VELMORA_APP_ID}.png
        DESTINATION ${icons}/${size}x${size}/apps)
endforeach()
# The tray icon by name, for panels that draw symbolic icons in their own colours.
install(FILES ${PROJECT_SOURCE_DIR}/assets/tray-icon/${VELMORA_APP_ID}-symbolic.svg
    DESTINATION ${icons}/symbolic/apps)

install(FILES ${translated}/${VELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the changelog, compressed as Debian keeps them (gzip -9, no name or time
# stamp, so the same source gives the same bytes). `make install` and `make deb` build them.
configure_file(${PROJECT_SOURCE_DIR}/docs/velmora.1.in ${PROJECT_BINARY_DIR}/docs/velmora.1 @ONLY)
set(manual ${PROJECT_BINARY_DIR}/docs/velmora.1.gz)
set(changelog ${PROJECT_BINARY_DIR}/docs/changelog.Debian.gz)
add_custom_command(OUTPUT ${manual}
    COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/docs/velmora.1 > ${manual}
    DEPENDS ${PROJECT_BINARY_DIR}/docs/velmora.1
    COMMENT "Compressing the manual page")
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/debian/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
    COMMENT "Compressing the changelog")
add_custom_target(velmora_docs ALL DEPENDS ${manual} ${changelog})
install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/assets/desktop/copyright ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
# In the Debian package only (VelmoraPackage.cmake adds this component): lintian's overrides, each
# with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/debian/velmora.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmora
    COMPONENT debian EXCLUDE_FROM_ALL)

install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora RENAME LICENSE.tabler-icons)
