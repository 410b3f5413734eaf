#include <gtest/gtest.h>
#include <unistd.h>

#include "host/session/disk_file_system.h"
#include "platform/machine.h"
#include "support/temp_dir.h"
#include "tests/pcx/pcx_rig.h"
