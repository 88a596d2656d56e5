# A test that runs on an X11 desktop of its own (Xvfb + openbox, see
# with-x11-session.sh).
#   glypher_add_x11_test(NAME n COMMAND cmd... [CLIPBOARD_MANAGER] [LAYOUT fr] [DPI 192] [TIMEOUT s])
add_executable(x11-probe ${CMAKE_CURRENT_LIST_DIR}/x11-probe.cpp)
target_link_libraries(x11-probe PRIVATE X11::X11)

set(GLYPHER_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
file(MAKE_DIRECTORY ${GLYPHER_SCREENSHOT_DIR})
set(GLYPHER_X11_SESSION ${CMAKE_CURRENT_LIST_DIR}/with-x11-session.sh)

function(glypher_add_x11_test)
  cmake_parse_arguments(ARG "CLIPBOARD_MANAGER" "NAME;LAYOUT;DPI;TIMEOUT" "COMMAND" ${ARGN})
  set(session_options)
  if(ARG_CLIPBOARD_MANAGER)
    list(APPEND session_options --clipboard-manager)
  endif()
  if(ARG_LAYOUT)
    list(APPEND session_options --layout ${ARG_LAYOUT})
  endif()
  if(ARG_DPI)
    list(APPEND session_options --dpi ${ARG_DPI})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${GLYPHER_X11_SESSION} ${session_options} -- ${ARG_COMMAND})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "GLYPHER_X11_PROBE=$<TARGET_FILE:x11-probe>;QT_QPA_PLATFORM=xcb;GLYPHER_SCREENSHOT_DIR=${GLYPHER_SCREENSHOT_DIR}")
endfunction()
