// The MP4 sink. It is made in two steps so its sound can be written as the
// run goes: ffmpeg encodes the frames from a pipe into a silent video, the
// sound goes to a WAV, and a second ffmpeg joins them. Both steps are
// deterministic.
#pragma once

#include <cstdint>
#include <string>

#include "image/pixmap.h"
#include "output.h"
#include "whole_file.h"

struct mp4_output {
    std::string file;
    whole_file video;  // the silent video; a part, removed at the end
    wav_writer audio;  // the sound; a part, removed at the end
    whole_file joined; // the MP4 itself
    pipe_process encoder;
    bool broken = false; // the encoder stopped taking frames
};

// How the MP4's picture is made from a frame: 4:3 at the given lines, the
// frame brought to it under a UI_SCALING_ mode.
struct mp4_picture {
    uint32_t height;
    uint32_t scaling;
};
// ffmpeg's filter that makes that picture from frames of fw x fh.
std::string mp4_filter(int32_t fw, int32_t fh, const mp4_picture& picture);
// Starts the encoder for frames the size of frame.
bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               const mp4_picture& picture, std::string* error);
// Ends the encoder and, if ok, joins picture and sound into place; the parts
// are removed, and on failure the MP4's temporary too.
bool mp4_finish(mp4_output* m, bool ok, std::string* error);
