# What `make install`, `cmake --install` and the Debian package put on a system, with
# GNUInstallDirs. The executable finds the pictures (host/session/picture_dir.cpp) and the
# FFmpeg module (host/video/video_writer.cpp) relative to itself, so an installed tree works
# wherever it is put.
include(GNUInstallDirs)

# Two parts, one Debian package each: `bounce` (the game, the converter and all that is shared)
# and `video` (bounce-video: the FFmpeg encoders, which only a recording of .mp4, .webm or .mkv
# needs and which bring in FFmpeg's libraries). `make install` installs both.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME bounce)
# Debian keeps games in /usr/games and other programs in /usr/bin: the package sets
# CMAKE_INSTALL_BINDIR to games (the game finds its pictures and encoders from there) and this to
# bin for the converter, which is no game.
set(BOUNCE_INSTALL_TOOLSDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where bounce-pictures is installed, relative to the prefix")
option(BOUNCE_DEBIAN "Install what only the Debian package ships (lintian's overrides)" OFF)

set(BOUNCE_APP_ID io.github.bounceauthors.Bounce)
set(BOUNCE_DIST ${PROJECT_BINARY_DIR}/dist)

# What playing and the install rules below need, and no test: `make play` builds this alone.
add_custom_target(playable)
add_dependencies(playable bounce bounce-ffmpeg bounce-pictures pictures icons screenshots)

install(TARGETS bounce RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS bounce-pictures RUNTIME DESTINATION ${BOUNCE_INSTALL_TOOLSDIR})
# The FFmpeg encoders, a private module that the game loads from here for a recording
# (host/video/ffmpeg_module.h); host/CMakeLists.txt tells the game where this is from bin/.
install(TARGETS bounce-ffmpeg LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/bounce
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT video)

install(FILES ${BOUNCE_PICTURES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bounce
        PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)

# The metainfo's screenshots, made by the headless game from the default pictures and a key
# script and scaled as the window shows them (1280 x 960, 4:3), so they are the same at every
# build. The package ships them with its documentation; the metainfo names them where the
# project publishes them, as AppStream wants web addresses.
set(BOUNCE_SCREENSHOTS_URL "https://bounceauthors.github.io/bounce/screenshots" CACHE STRING
    "Where the metainfo says that the screenshots are published")
set(BOUNCE_SCREENSHOT_WIDTH 1280)
set(BOUNCE_SCREENSHOT_HEIGHT 960)
set(BOUNCE_SCREENSHOT_MOMENTS 2400 3500)  # ms: the ball at the paddle, the ball in the sky
set(shots "")
set(frames "")
set(scaling "")
foreach(moment ${BOUNCE_SCREENSHOT_MOMENTS})
  list(LENGTH shots n)
  math(EXPR n "${n} + 1")
  list(APPEND frames --screenshot ${moment}:${BOUNCE_DIST}/frame-${n}.png)
  list(APPEND scaling COMMAND scale_screenshot ${BOUNCE_DIST}/frame-${n}.png
       ${BOUNCE_DIST}/screenshot-${n}.png ${BOUNCE_SCREENSHOT_WIDTH} ${BOUNCE_SCREENSHOT_HEIGHT})
  list(APPEND shots ${BOUNCE_DIST}/screenshot-${n}.png)
endforeach()
add_custom_command(
  OUTPUT ${shots}
  COMMAND bounce --headless --dir ${PROJECT_BINARY_DIR}/data
          --keys ${PROJECT_SOURCE_DIR}/dist/screenshots.keys ${frames}
  ${scaling}
  DEPENDS bounce scale_screenshot pictures ${PROJECT_SOURCE_DIR}/dist/screenshots.keys
  COMMENT "Taking the metainfo's screenshots"
  VERBATIM)
add_custom_target(screenshots ALL DEPENDS ${shots})
install(FILES ${shots} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Every question of OARS 1.1, each answered none.
set(BOUNCE_OARS "")
foreach(question violence-cartoon violence-fantasy violence-realistic violence-bloodshed
                 violence-sexual violence-desecration violence-slavery violence-worship
                 drugs-alcohol drugs-narcotics drugs-tobacco sex-nudity sex-themes
                 sex-homosexuality sex-prostitution sex-adultery sex-appearance
                 language-profanity language-humor language-discrimination social-chat
                 social-info social-audio social-location social-contacts money-purchasing
                 money-gambling money-advertising)
  string(APPEND BOUNCE_OARS "    <content_attribute id=\"${question}\">none</content_attribute>\n")
endforeach()
string(REGEX REPLACE "\n$" "" BOUNCE_OARS "${BOUNCE_OARS}")
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
bounce_release_notes(${PROJECT_SOURCE_DIR}/dist/changelog ${PROJECT_VERSION} BOUNCE_RELEASES
                     BOUNCE_RELEASE_DATE)

configure_file(dist/bounce.desktop.in ${BOUNCE_DIST}/${BOUNCE_APP_ID}.desktop @ONLY)
configure_file(dist/bounce.metainfo.xml.in ${BOUNCE_DIST}/${BOUNCE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${BOUNCE_DIST}/${BOUNCE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BOUNCE_DIST}/${BOUNCE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size ${BOUNCE_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/icons/bounce-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BOUNCE_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/icons/bounce.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BOUNCE_APP_ID}.svg)

# Man pages and the changelog go in gzipped, without a time stamp, as Debian keeps them.
function(bounce_gzip source output)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()
configure_file(dist/bounce.6.in ${BOUNCE_DIST}/bounce.6 @ONLY)
configure_file(dist/bounce-pictures.1.in ${BOUNCE_DIST}/bounce-pictures.1 @ONLY)
configure_file(dist/changelog ${BOUNCE_DIST}/changelog COPYONLY)
foreach(file bounce.6 bounce-pictures.1 changelog)
  bounce_gzip(${BOUNCE_DIST}/${file} ${BOUNCE_DIST}/${file}.gz)
endforeach()
install(FILES ${BOUNCE_DIST}/bounce.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${BOUNCE_DIST}/bounce-pictures.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Each package's copyright file says under which terms its binaries are distributed: our sources
# are MIT, but a binary that links a GPL library is distributed under the GPL's terms.
set(BOUNCE_BINARY_LICENSE GPL-3+)
set(BOUNCE_GPL_VERSION 3)
set(BOUNCE_BINARY_TERMS
    " bounce-pictures links libimagequant, which Debian distributes under the GNU
 General Public License, version 3 or later: bounce-pictures, as built and
 shipped in this package, is therefore distributed under the terms of the
 GPL-3+. The game, bounce, links no GPL library and is distributed under the
 Expat licence.")
configure_file(dist/copyright.in ${BOUNCE_DIST}/bounce/copyright @ONLY)
set(BOUNCE_BINARY_LICENSE GPL-2+)
set(BOUNCE_GPL_VERSION 2)
set(BOUNCE_BINARY_TERMS
    " bounce-ffmpeg.so links Debian's FFmpeg libraries, which are built with their
 GPL parts (--enable-gpl) and distributed under the GNU General Public
 License, version 2 or later: the module, as built and shipped in this
 package, is therefore distributed under the terms of the GPL-2+.")
configure_file(dist/copyright.in ${BOUNCE_DIST}/bounce-video/copyright @ONLY)

install(FILES README.md ${BOUNCE_DIST}/bounce/copyright ${BOUNCE_DIST}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links into docs/ lead somewhere in the installed documentation too.
file(GLOB engineers_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${engineers_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${BOUNCE_DIST}/bounce-video/copyright ${BOUNCE_DIST}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/bounce-video COMPONENT video)

# The lintian tags that the package earns on purpose, each with its reason (docs/packaging.md).
if(BOUNCE_DEBIAN)
  install(FILES dist/lintian/bounce DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

# make uninstall: what the last install wrote, from CMake's own record of it.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what make install put there"
  VERBATIM)
