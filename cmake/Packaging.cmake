# Desktop files and the Debian package. `cpack -G DEB` in the build folder
# makes glypher_<version>_<arch>.deb; its library dependencies come from
# dpkg-shlibdeps, the rest (loaded at run time, unseen by it) are listed here.
if(GLYPHER_BUILD_SHELL)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glypher)
set(CPACK_PACKAGE_VENDOR "Gl¥Ph€R developers")
set(CPACK_PACKAGE_CONTACT "Gl¥Ph€R developers <glypher@glypher.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Gl¥Ph€R gives a one-line chat message back dressed up with smileys, waves,\n drawing codes or look-alike letters, and puts it on the clipboard.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLYPHER_WEBSITE_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The X11 platform plugin of Qt is loaded at run time; the browser is
# started through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Without XWayland, a Wayland desktop needs Qt's Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
include(CPack)
