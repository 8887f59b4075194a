# The Debian package (`make deb`, or `cpack -G DEB` in a build folder): the install tree of
# VelmoraInstall.cmake under /usr. Depends comes from dpkg-shlibdeps over the binary's libraries,
# plus the run-time Qt modules the binary loads by name and no linker sees: the QML modules its views
# import and the X11 platform plugin. Recommends: the sound theme of the completion sound, a
# notification server (the virtual package every desktop's server provides), and Qt's own
# translations, so Qt's dialogs speak the user's language as Velmora does.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray utility that shrinks new images in watched folders")
# Lines of at most 80 characters, as the extended description's are shown.
set(CPACK_PACKAGE_DESCRIPTION "Velmora watches the folders you pick (the Desktop, Downloads, a
screenshot folder) and re-encodes every new PNG, JPEG, WebP, HEIC or TIFF image
that settles there by that folder's rule: replacing the original (which goes
to the Trash), or saving the result beside it or in a subfolder. Images
dropped on its tray icon are compressed once. Everything runs locally.")
# Everything `cmake --install` puts in place, plus the files only the package has (lintian's
# overrides, the component "debian").
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/;${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install scripts see the final prefix (/usr) and write under DESTDIR, so the desktop entry
# gets the Exec of the installed binary, not of the packaging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The revision of debian/changelog's newest entry (VelmoraChangelog.cmake).
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMORA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Velmora developers <hello@velmora.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELMORA_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, notification-daemon, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
