#!/bin/sh
# The package's strip (CMAKE_STRIP of the package preset), as Debian strips its own packages:
# the symbols that nothing links against, and the compilers' notes.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
