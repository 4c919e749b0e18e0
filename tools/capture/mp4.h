// The MP4 sink. Two ffmpeg processes run beside the passes: one encodes the
// pictures from a pipe into a silent video, the other the sound from a pipe
// into AAC; once both have finished, a third copies the two into the MP4.
// The same frames give the same bytes on the same machine.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/pixmap.h"
#include "output.h"
#include "video_picture.h"
#include "whole_file.h"

// The thread that makes each frame's picture and hands it to the video
// encoder, so the passes go on meanwhile. One frame waits at most.
struct mp4_painter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> next; // the frame waiting, while full
    bool full = false;
    bool done = false;   // no more frames will come
    bool failed = false; // the encoder stopped taking pictures
    // A run that ends by an exception still lets the thread finish.
    ~mp4_painter();
};

struct mp4_output {
    std::string file;
    whole_file video;  // the silent video; a part, removed at the end
    whole_file sound;  // the AAC; a part, removed at the end
    whole_file joined; // the MP4 itself
    pipe_process encoder, sound_encoder;
    uint32_t threads = 0;         // the video encoder's
    video_picture picture;        // the painter's
    std::vector<uint8_t> samples; // a stretch of sound, as its encoder takes it
    mp4_painter painter;
    bool broken = false; // an encoder stopped taking its input
};

// How the MP4's picture is made from a frame: 4:3 at the given lines, the
// frame brought to it under a UI_SCALING_ mode.
struct mp4_picture {
    uint32_t height;
    uint32_t scaling;
};
// The video encoder's threads: as many as the machine has processors, fixed
// for the machine, so that its output does not depend on the run.
uint32_t mp4_threads();
// Starts the encoders for frames the size of frame.
bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               const mp4_picture& picture, std::string* error);
// One frame's picture to the encoder; false (with the reason in error) when
// it stopped taking them.
bool mp4_frame(mp4_output* m, const pixmap* frame, std::string* error);
// Sound, 16-bit stereo at 48000 Hz; false as mp4_frame.
bool mp4_sound(mp4_output* m, const int16_t* audio, uint32_t frames, std::string* error);
// Ends the encoders and, if ok, joins picture and sound into place; the
// parts are removed, and on failure the MP4's temporary too.
bool mp4_finish(mp4_output* m, bool ok, std::string* error);
