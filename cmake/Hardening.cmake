# Debian's hardening flags (what dpkg-buildflags gives a package built with
# hardening=+all), for every program built here: fortified libc calls where
# the compiler optimises, a strong stack protector, position-independent
# executables, and a read-only GOT (relro + bindnow).
option(GLYPHER_HARDENING "Build with Debian's hardening flags" ON)
if(GLYPHER_HARDENING AND WIN32)
  # Windows programs (mingw-w64): address-space randomisation, a non-executable
  # stack and heap. The fortified calls and the stack protector would need
  # mingw's libssp shipped beside them.
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
elseif(GLYPHER_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
    -fstack-protector-strong -fstack-clash-protection)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
