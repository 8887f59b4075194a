# Codec and system libraries, all from Debian 12 packages (scripts/bootstrap installs them).
find_package(PkgConfig REQUIRED)

pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
# libheif's HEVC decoder library, driven directly for decoding on several threads.
pkg_check_modules(DE265 REQUIRED IMPORTED_TARGET libde265)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# libspng: a second PNG reader, for the tests' cross-checks and the benchmarks.
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(CANBERRA IMPORTED_TARGET libcanberra)
# The tray icon docks into X11 system trays over xcb (the tests drive X11 with it too).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xtest)
# The popover's placement and activation on Wayland speak two protocols Qt does not (KWin's
# plasma-shell, xdg-activation); the Wayland desktop tests click with two more.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_package(PlasmaWaylandProtocols REQUIRED)

find_package(Threads REQUIRED)
find_package(GTest)
find_package(benchmark QUIET)

# Qt, found once for the whole tree, so every directory sees the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Widgets Concurrent DBus Network Svg Qml Quick QuickControls2 QuickTest Test LinguistTools)
# gettext's msgfmt merges the translations into the desktop entry and the AppStream file, the
# latter by AppStream's own rules for it.
find_program(MSGFMT msgfmt REQUIRED)
find_file(VELMORA_METAINFO_ITS metainfo.its PATHS /usr/share/gettext/its /usr/local/share/gettext/its REQUIRED
    NO_DEFAULT_PATH)
