# Warnings and sanitizers shared by every target of the project.
add_library(corvane_options INTERFACE)
target_compile_options(corvane_options INTERFACE -Wall -Wextra -Wpedantic)
if(CORVANE_WERROR)
  target_compile_options(corvane_options INTERFACE -Werror)
endif()

if(CORVANE_SANITIZE)
  set(corvane_sanitize_flags -fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer)
  if(CORVANE_SANITIZE MATCHES "undefined")
    list(APPEND corvane_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  # Every object, third-party test code included, must agree on the instrumentation.
  add_compile_options(${corvane_sanitize_flags})
  add_link_options(${corvane_sanitize_flags})
endif()

# The fuzz build instruments everything for libFuzzer's coverage feedback; only the fuzz targets
# themselves link libFuzzer's main (fuzz/CMakeLists.txt).
if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(CORVANE_SANITIZE)
    message(FATAL_ERROR "CORVANE_FUZZ brings its own sanitizers; leave CORVANE_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
