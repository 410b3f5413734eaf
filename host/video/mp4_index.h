#pragma once

#include <string>

struct AVFormatContext;

namespace host::video {

// An MP4 is written in fragments of about a second, each with its own small index, so that a
// file cut short (a kill, a full disk) plays up to its last whole fragment; an index at the
// front is what players, editors and browsers expect of a finished file. This makes the one from
// the other: the whole fragmented MP4 at `path` is read back and muxed again, the same packets
// with the same times, with the streams of `written` (the muxer that wrote it), into a new file
// beside it that then takes its place. False and a reason when that cannot be done; the
// fragmented file is then left as it was, and still plays. For the FFmpeg module alone.
bool PutIndexInFront(const std::string& path, const AVFormatContext& written, std::string& error);

}  // namespace host::video
