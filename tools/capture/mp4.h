// The MP4 sink. It is made in two steps so its sound can be written as the
// run goes: ffmpeg encodes the frames from a pipe into a silent video, the
// sound goes to a WAV, and a second ffmpeg joins them. Both steps are
// deterministic.
#pragma once

#include <cstdint>
#include <string>

#include "image/pixmap.h"
#include "output.h"

struct mp4_output {
    std::string file, video_file, audio_file;
    pipe_process encoder;
    wav_writer audio;
};

// Starts the encoder for frames the size of frame, 3x on the way out.
bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               std::string* error);
// Ends the encoder and, if ok, joins picture and sound; the parts are removed.
bool mp4_finish(mp4_output* m, bool ok, std::string* error);
