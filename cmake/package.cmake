# make package: the Debian packages of the install rules, through CPack's DEB generator.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bounce)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# make package builds a tree of its own (the game in /usr/games) and leaves the packages
# in the main build folder.
set(BOUNCE_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where make package writes the .deb files")
set(CPACK_PACKAGE_DIRECTORY ${BOUNCE_PACKAGE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The bounce authors <bounce-authors@example.org>")
# Each package's description: its first line is the summary, CPack indents the rest, and an
# empty line parts the paragraphs. (CPACK_PACKAGE_DESCRIPTION_SUMMARY would be put first in
# both packages.)
set(CPACK_DEBIAN_BOUNCE_DESCRIPTION
    "ball game over a picture, with a paddle on the Shift keys
A small game for a VGA card of the DOS years, re-created on a virtual PC of
its own: a ball bounces around a 320 x 200 picture of 256 colours, the PC
speaker beeps at every bounce, and a paddle along the bottom follows the Left
and Right Shift keys. Esc ends the game.

It plays in a window with sound, or headless with a virtual clock for
recordings. bounce-pictures makes the game's pictures from a photo of your
own. Recordings in MP4, WebM and Matroska need bounce-video; GIF needs
nothing more.")
set(CPACK_DEBIAN_VIDEO_DESCRIPTION
    "video encoders for bounce's recordings in MP4, WebM and Matroska
bounce --video writes a run of the game as a clip. GIF is written by the game
itself; MP4 (H.264 and AAC), WebM (VP9 and Opus) and Matroska (lossless FFV1
and FLAC) are encoded by FFmpeg's libraries, through the game's module in this
package, which brings those libraries in. Without it the game plays and
records GIF as before.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# One package a component (cmake/install.cmake): the game recommends the encoders, which
# depend on the game of the same build, as the module refuses any other, and libdecor's plugin,
# which draws the window's title bar on a Wayland compositor that draws none (GNOME's).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bounce video)
set(CPACK_DEBIAN_BOUNCE_PACKAGE_NAME bounce)
set(CPACK_DEBIAN_BOUNCE_PACKAGE_RECOMMENDS
    "bounce-video (= ${PROJECT_VERSION}), libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_VIDEO_PACKAGE_NAME bounce-video)
set(CPACK_DEBIAN_VIDEO_PACKAGE_DEPENDS "bounce (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_VIDEO_PACKAGE_SECTION video)
include(CPack)
