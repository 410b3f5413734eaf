#include <gtest/gtest.h>

#include "host/session/options.h"
#include "host/video/video_format.h"
#include "support/temp_dir.h"
