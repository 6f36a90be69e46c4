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
