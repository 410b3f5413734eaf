#pragma once

namespace host::window {

// How pictures reach the window. The renderer hands the scaling to the graphics card and waits
// for its refresh; the surface path scales on the processor, only where the picture changed,
// and is the cheaper one wherever OpenGL itself runs on the processor.
enum class DisplayPath { kSurface, kRenderer };

// The path for this machine: BOUNCE_DISPLAY=surface or renderer decides; otherwise the renderer
// when OpenGL has real hardware under it. Call it before SDL's video starts: the look at OpenGL
// is taken in a child process, which opens a display connection of its own.
DisplayPath ChooseDisplayPath();

}  // namespace host::window
