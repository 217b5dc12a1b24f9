# make package: a Debian package of the program with CPack, into the build
# folder (lumette_<version>_<arch>.deb). What it holds is what make install
# puts in place, stripped: the two programs, the desktop entry, the icon,
# the AppStream metadata, the man pages and the licence; no test or
# benchmark program has an install rule.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumette)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Lumette authors")
set(CPACK_PACKAGE_CONTACT "the Lumette authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
Lumette shows OpenGL in the windows of an MDI frame: open as many view
windows as you like, put a Windows bitmap (.bmp) on each one's cube, by the
File menu's Load Bitmap or by dropping it from a file manager, and set the
cubes turning, each on its own timer. It runs on X11 and Wayland. The
package also holds bmpdump, which tells why a picture does not load.]])
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link are read off the binaries; what they load
# at run time without linking it is named here: Qt's platform plugins (the
# offscreen one among them) and its Wayland plugin, and Mesa's EGL and GL
# drivers behind the GL vendor-neutral libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, libegl-mesa0, libgl1-mesa-dri")
include(CPack)
