# The one sanitizer set of the build: AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first error. It covers every
# target, so that whatever links a sanitized library gets the runtimes too.
# GLYPHER_SANITIZE turns it on; the fuzzers always run under it.
if(GLYPHER_SANITIZE OR GLYPHER_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
