# Runs scripts/check-layers.sh over the small tree beside this file, whose files break the
# layers in every way the script knows (and host/main.cpp and host/window/keyboard.cpp in none),
# and expects each one named.
execute_process(COMMAND ${SCRIPT} ${CMAKE_CURRENT_LIST_DIR}/against
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes against the layers:\n${report}")
endif()
foreach(expected
    "game/play.cpp:3: includes host/session/options.h"
    "pcx/pcx.h:3: includes palette/palette.h"
    "platform/machine.h:4: includes <SDL.h>"
    "platform/clock.cpp:1: includes <chrono>"
    "tools/art.cpp:2: includes host/core/frame.h"
    "tests/platform/dos_test.cpp:4: includes host/session/disk_file_system.h"
    # The floors of host/: up, sideways, the disk in the core, a folder that is no floor.
    "host/core/frame.cpp:7: includes host/session/report.h"
    "host/core/frame.cpp:4: includes <filesystem>"
    "host/session/session.cpp:6: includes host/video/video_recorder.h"
    "host/video/gif_writer.cpp:5: includes host/window/display.h"
    "host/web/web_main.cpp:5: includes host/session/options.h"
    "host/stray/helper.cpp:1: lies in no floor"
    "tests/host/options_test.cpp:4: includes host/video/video_format.h"
    "check-layers: 13 breach(es) of the layers")
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${report}")
  endif()
endforeach()
