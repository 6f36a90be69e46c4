# corvane_install_manual_page(PAGE): installs the manual page PAGE (a path relative to the calling
# folder, named NAME.SECTION) gzipped into man/manSECTION, as Debian policy and man-db expect.
# gzip -n leaves the file name and time out, so that the same page gives the same bytes.
function(corvane_install_manual_page page)
  get_filename_component(name ${page} NAME)
  get_filename_component(source ${page} ABSOLUTE)
  string(REGEX MATCH "[^.]+$" section ${name})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "manual_page_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
