# Installation and the Debian package.
#
# `cmake --install build --prefix DIR` puts both programs, the desktop entry,
# the hicolor icons, the AppStream metadata, the manual pages and the licence
# under DIR (GNUInstallDirs layout). `cpack -G DEB` in the build folder turns
# the same tree into kvvn_<version>_<arch>.deb. The player library is built
# into the programs, so nothing else is installed.

include(GNUInstallDirs)

set(KVVN_HOMEPAGE_URL "https://github.com/drovanquist/kvvn"
    CACHE STRING "The project's home page, named in the AppStream metadata and the package")
set(KVVN_MAINTAINER "team drovanquist <team@drovanquist.org>"
    CACHE STRING "Maintainer named in the Debian package")
# The intro goes where Debian puts games (on the default PATH); the capture
# tool is an ordinary command.
set(KVVN_INSTALL_GAMESDIR "games" CACHE STRING "Where kvvn is installed, relative to the prefix")
set(KVVN_RELEASE_DATE "2026-12-15")
set(KVVN_APPSTREAM_ID "org.drovanquist.kvvn")
set(KVVN_ICON_SIZES 16 24 32 48 64 128 256)

set(staging "${CMAKE_BINARY_DIR}/install-data")
configure_file(data/kvvn.metainfo.xml.in "${staging}/${KVVN_APPSTREAM_ID}.metainfo.xml" @ONLY)

# Manual pages and the changelog are installed gzip-compressed, as Debian
# wants them; -n keeps the bytes the same from build to build.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed)
foreach(page kvvn.6 kvvn-capture.1 changelog)
  if(page STREQUAL "changelog")
    set(source "${PROJECT_SOURCE_DIR}/data/changelog")
  else()
    configure_file("man/${page}" "${staging}/${page}" @ONLY)
    set(source "${staging}/${page}")
  endif()
  add_custom_command(
    OUTPUT "${staging}/${page}.gz"
    COMMAND ${GZIP_EXECUTABLE} -9nc "${source}" > "${staging}/${page}.gz"
    DEPENDS "${source}"
    VERBATIM)
  list(APPEND compressed "${staging}/${page}.gz")
endforeach()
add_custom_target(install-data ALL DEPENDS ${compressed})

install(TARGETS kvvn RUNTIME DESTINATION ${KVVN_INSTALL_GAMESDIR})
install(TARGETS kvvn-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/kvvn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${staging}/${KVVN_APPSTREAM_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KVVN_ICON_SIZES)
  install(FILES "${KVVN_ASSET_DIR}/icons/kvvn-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kvvn.png)
endforeach()
install(FILES "${staging}/kvvn.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES "${staging}/kvvn-capture.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${staging}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's machine-readable copyright file: the MIT licence of all the
# source, and the GPL-2+ terms that kvvn-capture takes on when it links
# FFmpeg's libraries for video export.
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Depends comes from dpkg-shlibdeps over the programs
# (FFmpeg's libraries too, when kvvn-capture is built with video export),
# plus libopenmpt: the player library that uses it is built into the
# programs as a resource and loaded at run time, where dpkg-shlibdeps
# cannot see it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvvn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "team drovanquist")
set(CPACK_PACKAGE_CONTACT "${KVVN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen real-time audiovisual intro")
# CPack puts the summary first and indents every further line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A classic intro: a swirling 3D starfield of 5,001 stars, a grey raster\nbar, an information picture, a credit line and a greeting scrolling by in\na gold bitmap font, at 40 frames a second, while its own tracker tune plays\nin an endless loop. Escape ends it and puts the display and the sound back.\n.\nEverything it shows and plays is built into the program. kvvn-capture\nwrites its frames as PNG files and its tune as WAV, or both as one video\n(MP4, WebM or lossless Matroska).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KVVN_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVVN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libopenmpt0 (>= 0.6)")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
