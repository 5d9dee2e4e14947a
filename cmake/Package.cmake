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
    "Kapturix waits in the tray of an X11 or Wayland desktop and, on its hotkey,\n\
captures the desktop, the active window or a rectangle. The picture can be\n\
adjusted, printed with a page layout, saved as BMP, GIF, JPEG, WMF, EMF or PNG\n\
(also automatically under numbered names) and exchanged through the clipboard\n\
and an external editor. The user interface is in German.")
# The libraries the program links come from dpkg-shlibdeps; CUPS is loaded at the first
# print, xdg-open starts the external editor and Qt loads its Wayland platform on a Wayland
# session, so these are named here. The desktop portal brings captures and shortcuts on
# Wayland, wl-copy the automatic copies to the clipboard there, the toolkit's translations the
# German standard dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal, wl-clipboard, qt6-translations-l10n")
include(CPack)
