# Sanitizer builds, each in a build folder of its own (scripts/sanitizers.sh
# makes them):
#   -DDISCS_SANITIZE=address,undefined   every target instrumented, so that
#                                        the whole test suite runs under it
#   -DDISCS_FUZZ=ON (clang only)         the same plus libFuzzer's coverage;
#                                        tools/fuzz then builds real fuzzers
# The game's own code must be instrumented too, or a fault in it would go
# unseen; every finding ends the program, so a test or fuzzer fails on it.
set(DISCS_SANITIZE "" CACHE STRING "Sanitizers every target is built with, e.g. address,undefined")
option(DISCS_FUZZ "Build the replay fuzzers with libFuzzer (needs clang)" OFF)

if(DISCS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DISCS_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT DISCS_SANITIZE)
    set(DISCS_SANITIZE address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(DISCS_SANITIZE)
  add_compile_options(-fsanitize=${DISCS_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${DISCS_SANITIZE})
  # GCC's flow analysis, looking through the instrumented code, takes
  # library code inlined into ours (Boost.Beast's parser, std::regex) for a
  # read of an unset value where the plain build sees none; the sanitizers
  # themselves stop at any real one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND DISCS_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
