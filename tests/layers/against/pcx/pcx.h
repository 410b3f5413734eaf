#pragma once

#include "palette/palette.h"
