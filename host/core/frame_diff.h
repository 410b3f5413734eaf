#pragma once

#include <vector>

#include "host/core/frame.h"
#include "host/core/picture_scaler.h"

namespace host {

// The parts of the 320 x 200 picture that differ between two frames, as a few rectangles: the
// whole picture when the mode or a colour register changed, nothing when they are the same.
// Rows a handful apart join one rectangle, so that a moving sprite costs one.
std::vector<Rect> ChangedAreas(const Frame& before, const Frame& after);

// One rectangle around everything ChangedAreas finds, empty when nothing changed: for a consumer
// that redraws one area a frame (the video's picture).
Rect ChangedBounds(const Frame& before, const Frame& after);

}  // namespace host
