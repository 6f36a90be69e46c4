# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs,
# under /usr. Its dependencies come from dpkg-shlibdeps, which names the package of every shared
# library the programs and plugins link.

# Debian's own documents beside the README: the changelog (gzipped, as policy asks) and the
# copyright file.
set(corvane_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${corvane_changelog}
  COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${corvane_changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(corvane_changelog ALL DEPENDS ${corvane_changelog})
install(FILES ${corvane_changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio CD burner for CD/DVD recorders")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Corvane burns audio CDs from audio files (WAV, FLAC, AIFF, Ogg Vorbis, Opus,
MP3) or cue sheets, session at once or track at once, driving the recorder
itself with SCSI Multi-Media Commands. It also erases rewritable discs and
shows what a drive reads and writes.
.
The package holds the window (corvane), the terminal front end (corvane-cli)
and a virtual recorder (corvane-virtual-recorder) that burns to a disc image,
to try Corvane without a drive.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVANE_WEB_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian ships stripped programs and libraries; the line tables stay in the build tree.
set(CPACK_STRIP_FILES ON)
include(CPack)
