#include "host/video/gif_writer.h"

#include "host/core/picture_scaler.h"
#include "host/session/output_file.h"
#include "host/window/display.h"
