# The Debian package: `cpack -G DEB` in a build folder (scripts/package) makes it from what
# `cmake --install` puts below /usr, the session autostart entry landing in /etc/xdg/autostart.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kapturix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resident screen capture on the Print key")
set(CPACK_PACKAGE_CONTACT "Kapturix maintainers <maintainers@kapturix.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line of the control file's description is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kapturix waits in the tray of an X11 desktop and, on its hotkey, captures the\n\
desktop, the active window or a rectangle. The picture can be adjusted,\n\
printed with a page layout, saved as BMP, GIF, JPEG, WMF or EMF (also\n\
automatically under numbered names) and exchanged through the clipboard and an\n\
external editor. The user interface is in German.")
# The libraries the program links come from dpkg-shlibdeps; CUPS is loaded at the first
# print and xdg-open starts the external editor, so both are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, xdg-utils")
include(CPack)
