# Runs scripts/check-layers.sh over the small tree beside this file, whose files break the
# layers in every way the script knows (and host/window.cpp in none), and expects each one named.
execute_process(COMMAND ${SCRIPT} ${CMAKE_CURRENT_LIST_DIR}/against
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes against the layers:\n${report}")
endif()
foreach(expected
    "game/play.cpp:3: includes host/options.h"
    "pcx/pcx.h:3: includes palette/palette.h"
    "platform/machine.h:4: includes <SDL.h>"
    "platform/clock.cpp:1: includes <chrono>"
    "tools/art.cpp:2: includes host/frame.h"
    "tests/platform/dos_test.cpp:4: includes host/disk_file_system.h"
    "check-layers: 6 include(s) against the layers")
  string(FIND "${report}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${report}")
  endif()
endforeach()
