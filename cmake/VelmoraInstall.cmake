# What `cmake --install` (and the Debian package) puts where, under the install prefix:
#   bin/velmora
#   share/applications/app.velmora.Velmora.desktop        (Exec chosen for the prefix at install time)
#   share/icons/hicolor/scalable/apps/app.velmora.Velmora.svg
#   share/icons/hicolor/<N>x<N>/apps/app.velmora.Velmora.png   (N = 16 ... 512)
#   share/icons/hicolor/symbolic/apps/app.velmora.Velmora-symbolic.svg   (the tray's symbolic icon)
#   share/metainfo/app.velmora.Velmora.metainfo.xml
#   share/doc/velmora/{copyright,LICENSE,LICENSE.tabler-icons}
# Included from the top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)

# The release this version is; bump it with the project version.
set(VELMORA_RELEASE_DATE "2026-12-19")

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry's Exec depends on where the binary lands, which is known only at install time
# (cmake --install --prefix, cpack): a plain "velmora" where PATH finds it, the full path elsewhere.
install(CODE "
    set(VELMORA_DESKTOP_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/assets/desktop/${VELMORA_APP_ID}.desktop.in\")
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

configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/${VELMORA_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/assets/desktop/${VELMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/assets/desktop/${VELMORA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/copyright ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora RENAME LICENSE.tabler-icons)
