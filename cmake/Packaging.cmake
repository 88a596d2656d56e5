# Desktop files and the Debian package. `cpack -G DEB` in the build folder
# makes glypher_<version>_<arch>.deb; its library dependencies come from
# dpkg-shlibdeps, the rest (loaded at run time, unseen by it) are listed here.
if(GLYPHER_BUILD_SHELL)
  add_subdirectory(${PROJECT_SOURCE_DIR}/data ${PROJECT_BINARY_DIR}/data)
endif()

# What a Debian user finds beside the programs: manual pages and the Debian
# changelog, compressed as Debian wants them (gzip -9n: no name, no time, so
# the same sources give the same package), the copyright file, and the bash
# completion of glypher-cli where bash-completion looks for it.
find_program(GLYPHER_GZIP gzip REQUIRED)
set(docs_out ${PROJECT_BINARY_DIR}/docs)
set(man_pages glypher-cli.1)
if(GLYPHER_BUILD_SHELL)
  list(APPEND man_pages glypher.1)
endif()
set(compressed)
foreach(page IN LISTS man_pages)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${page} ${docs_out}/${page} @ONLY)
  add_custom_command(OUTPUT ${docs_out}/${page}.gz
    COMMAND ${GLYPHER_GZIP} -9nf -k ${docs_out}/${page}
    DEPENDS ${docs_out}/${page} VERBATIM)
  list(APPEND compressed ${docs_out}/${page}.gz)
  install(FILES ${docs_out}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/data/changelog ${docs_out}/changelog @ONLY)
add_custom_command(OUTPUT ${docs_out}/changelog.gz
  COMMAND ${GLYPHER_GZIP} -9nf -k ${docs_out}/changelog
  DEPENDS ${docs_out}/changelog VERBATIM)
add_custom_target(glypher-docs ALL DEPENDS ${compressed} ${docs_out}/changelog.gz)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/glypher)
install(FILES ${docs_out}/changelog.gz ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/data/completions/glypher-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Stripped as Debian strips (dh_strip): without the compiler's .comment note
# too, which the start files bring even when the compiler adds none.
set(shipped_programs ${CMAKE_INSTALL_BINDIR}/glypher-cli)
if(GLYPHER_BUILD_SHELL)
  list(APPEND shipped_programs ${CMAKE_INSTALL_BINDIR}/glypher)
  foreach(helper glypher-clipboard-keeper glypher-wayland-clipboard-keeper glypher-keyboard-guard
                 glypher-portal-keyboard-guard)
    list(APPEND shipped_programs ${CMAKE_INSTALL_LIBEXECDIR}/glypher/${helper})
  endforeach()
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${shipped_programs})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")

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
# Without XWayland, a Wayland desktop needs Qt's Wayland plugin; Qt's own
# texts (a line edit's menu) in French come from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, qt6-translations-l10n")
include(CPack)
