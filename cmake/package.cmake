# make package: a Debian package of the install rules, through CPack's DEB generator.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bounce)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# make package builds a tree of its own (the executable in /usr/games) and leaves the package
# in the main build folder.
set(BOUNCE_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where make package writes the .deb")
set(CPACK_PACKAGE_DIRECTORY ${BOUNCE_PACKAGE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The bounce authors <bounce-authors@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ball game over a picture, with a paddle on the Shift keys")
# CPack puts the summary first and indents the rest; an empty line parts the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small game for a VGA card of the DOS years, re-created on a virtual PC of
its own: a ball bounces around a 320 x 200 picture of 256 colours, the PC
speaker beeps at every bounce, and a paddle along the bottom follows the Left
and Right Shift keys. Esc ends the game.

It plays in a window with sound, or headless with a virtual clock for
recordings. bounce-pictures makes the game's pictures from a photo of your
own.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
