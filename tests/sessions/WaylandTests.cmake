# Tests on headless Wayland desktops of their own (sway, KWin or mutter, see
# sessions/with-wayland-session.sh), and the helpers those tests drive them with.
#   glypher_add_wayland_test(NAME n COMPOSITOR sway|kwin|mutter [LAYOUT fr] [NO_XWAYLAND]
#                            [PORTAL | PORTAL_BACKEND gnome] [RUN_SERIAL] [LABELS l] [TIMEOUT s]
#                            [GRANT program interface[,interface...]]... COMMAND cmd...)
# PORTAL: the desktop portal runs (with-wayland-session.sh --portal);
# PORTAL_BACKEND gnome: with GNOME's back-end, on mutter (--portal=gnome).
# GRANT: KWin offers the program those restricted Wayland interfaces (--grant).
# RUN_SERIAL, LABELS: as CTest's test properties.
# The command runs in user namespaces under the caller's uid (nobody, mapped
# onto root, when CTest runs as root): it reads and writes what the caller may,
# and its /tmp is private to it.
# Without the Wayland packages (scripts/deps.sh test) no such test is added,
# unless GLYPHER_REQUIRE_DESKTOP_TESTS (the ci preset) makes that an error.

set(GLYPHER_WAYLAND_TESTS OFF)
find_package(PkgConfig)
if(GLYPHER_BUILD_SHELL AND PkgConfig_FOUND)
  pkg_check_modules(GLYPHER_WAYLAND_DEPS IMPORTED_TARGET
    wayland-client xkbcommon gio-unix-2.0 cairo x11)
  pkg_check_modules(GLYPHER_MUTTER IMPORTED_TARGET libmutter-11)
  find_program(GLYPHER_WAYLAND_SCANNER wayland-scanner)
  if(GLYPHER_WAYLAND_DEPS_FOUND AND GLYPHER_MUTTER_FOUND AND GLYPHER_WAYLAND_SCANNER)
    set(GLYPHER_WAYLAND_TESTS ON)
  else()
    if(GLYPHER_REQUIRE_DESKTOP_TESTS)
      set(severity FATAL_ERROR)
    else()
      set(severity WARNING)
    endif()
    message(${severity} "Wayland test desktops off: run scripts/deps.sh test for their packages")
  endif()
endif()

if(GLYPHER_WAYLAND_TESTS)
  enable_language(C)
  set(sessions_dir ${CMAKE_CURRENT_LIST_DIR})
  set(protocol_out ${CMAKE_CURRENT_BINARY_DIR}/sessions-protocols)
  file(MAKE_DIRECTORY ${protocol_out})
  set(protocol_sources)
  foreach(protocol wlr-virtual-pointer-unstable-v1 virtual-keyboard-unstable-v1 fake-input)
    set(xml ${sessions_dir}/protocols/${protocol}.xml)
    add_custom_command(
      OUTPUT ${protocol_out}/${protocol}-client-protocol.h ${protocol_out}/${protocol}-protocol.c
      COMMAND ${GLYPHER_WAYLAND_SCANNER} client-header ${xml} ${protocol_out}/${protocol}-client-protocol.h
      COMMAND ${GLYPHER_WAYLAND_SCANNER} private-code ${xml} ${protocol_out}/${protocol}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND protocol_sources ${protocol_out}/${protocol}-client-protocol.h ${protocol_out}/${protocol}-protocol.c)
  endforeach()

  add_executable(session-probe ${sessions_dir}/session-probe.c ${protocol_sources})
  target_include_directories(session-probe PRIVATE ${protocol_out})
  target_link_libraries(session-probe PRIVATE PkgConfig::GLYPHER_WAYLAND_DEPS)
  target_compile_options(session-probe PRIVATE -Wall -Wextra $<$<BOOL:${GLYPHER_WERROR}>:-Werror>)

  # foot crashes on KWin's virtual output (-1 mm wide) without this.
  add_library(output-size-shim MODULE ${sessions_dir}/output-size-shim.c)
  target_link_libraries(output-size-shim PRIVATE PkgConfig::GLYPHER_WAYLAND_DEPS ${CMAKE_DL_LIBS})
  target_compile_options(output-size-shim PRIVATE -Wall -Wextra $<$<BOOL:${GLYPHER_WERROR}>:-Werror>)

  # mutter on its own applies no keyboard layout, lists no windows and takes no
  # screenshot: this plugin does what GNOME Shell would, for the tests.
  add_library(glypher-mutter-test MODULE ${sessions_dir}/mutter-test-plugin.c)
  target_link_libraries(glypher-mutter-test PRIVATE PkgConfig::GLYPHER_MUTTER)
  target_compile_options(glypher-mutter-test PRIVATE -Wall -Wextra $<$<BOOL:${GLYPHER_WERROR}>:-Werror>)
endif()

# What the session script and its tools need, for tests that call them.
set(GLYPHER_WAYLAND_TEST_ENVIRONMENT
  "GLYPHER_SESSION_PROBE=$<TARGET_FILE:session-probe>;GLYPHER_OUTPUT_SIZE_SHIM=$<TARGET_FILE:output-size-shim>;GLYPHER_MUTTER_PLUGIN=$<TARGET_FILE:glypher-mutter-test>;GLYPHER_X11_PROBE=$<TARGET_FILE:x11-probe>;GLYPHER_SCREENSHOT_DIR=${GLYPHER_SCREENSHOT_DIR}")

function(glypher_add_wayland_test)
  cmake_parse_arguments(ARG "NO_XWAYLAND;PORTAL;RUN_SERIAL" "NAME;COMPOSITOR;LAYOUT;TIMEOUT;LABELS;PORTAL_BACKEND" "COMMAND;GRANT" ${ARGN})
  if(NOT GLYPHER_WAYLAND_TESTS)
    return()
  endif()
  if(NOT ARG_COMPOSITOR MATCHES "^(sway|kwin|mutter)$")
    message(FATAL_ERROR "glypher_add_wayland_test(${ARG_NAME}): COMPOSITOR must be sway, kwin or mutter")
  endif()
  set(session_options --compositor ${ARG_COMPOSITOR})
  if(ARG_LAYOUT)
    list(APPEND session_options --layout ${ARG_LAYOUT})
  endif()
  if(ARG_NO_XWAYLAND)
    list(APPEND session_options --no-xwayland)
  endif()
  if(ARG_PORTAL_BACKEND)
    list(APPEND session_options --portal=${ARG_PORTAL_BACKEND})
  elseif(ARG_PORTAL)
    list(APPEND session_options --portal)
  endif()
  list(LENGTH ARG_GRANT grant_words)
  math(EXPR odd "${grant_words} % 2")
  if(odd)
    message(FATAL_ERROR "glypher_add_wayland_test(${ARG_NAME}): GRANT takes a program and its interfaces")
  endif()
  while(ARG_GRANT)
    list(POP_FRONT ARG_GRANT program interfaces)
    list(APPEND session_options --grant ${program} ${interfaces})
  endwhile()
  add_test(NAME ${ARG_NAME}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/sessions/with-wayland-session.sh ${session_options} -- ${ARG_COMMAND})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${GLYPHER_WAYLAND_TEST_ENVIRONMENT}")
  if(ARG_RUN_SERIAL)
    set_tests_properties(${ARG_NAME} PROPERTIES RUN_SERIAL ON)
  endif()
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS ${ARG_LABELS})
  endif()
endfunction()

# The desktops themselves: each starts, answers as a Wayland and an X server,
# holds a clipboard text, has the layout asked for, and is seen in a screenshot.
foreach(compositor sway kwin mutter)
  foreach(layout us fr)
    set(name sessions.${compositor})
    if(NOT layout STREQUAL us)
      set(name ${name}.${layout})
    endif()
    glypher_add_wayland_test(NAME ${name} COMPOSITOR ${compositor} LAYOUT ${layout} TIMEOUT 120
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/smoke-test.sh ${layout})
  endforeach()
  glypher_add_wayland_test(NAME sessions.${compositor}.no-xwayland COMPOSITOR ${compositor} NO_XWAYLAND TIMEOUT 120
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/smoke-test.sh us)
  # The script itself: exit status, leftovers, a killed script or compositor.
  if(GLYPHER_WAYLAND_TESTS)
    add_test(NAME sessions.${compositor}.script COMMAND ${CMAKE_CURRENT_LIST_DIR}/session-script-test.sh ${compositor})
    set_tests_properties(sessions.${compositor}.script PROPERTIES TIMEOUT 180
      ENVIRONMENT "${GLYPHER_WAYLAND_TEST_ENVIRONMENT}")
  endif()
endforeach()
