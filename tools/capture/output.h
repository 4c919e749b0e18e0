// Where a capture's frames and sound go: PNG files, a WAV file, and ffmpeg
// for the MP4. Every writer gives the same bytes for the same input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

#include "image/pixmap.h"

// The output frame as 8-bit RGB rows, top to bottom.
void frame_to_rgb(const pixmap* pm, std::vector<uint8_t>* rgb);

// One RGB frame as a PNG. False on failure, with the reason in error.
bool png_write(const std::string& file, const uint8_t* rgb, int32_t width, int32_t height,
               std::string* error);

// 16-bit stereo at 48000 Hz; the sizes in the header are set by close.
struct wav_writer {
    std::FILE* file = nullptr;
    uint64_t frames = 0;
};
bool wav_open(wav_writer* w, const std::string& name, std::string* error);
bool wav_append(wav_writer* w, const int16_t* audio, uint32_t frames);
bool wav_close(wav_writer* w); // false if anything failed since open

// Whether an ffmpeg program is on the PATH.
bool ffmpeg_installed();

// A child process reading our data on its standard input.
struct pipe_process {
    pid_t pid = -1;
    std::FILE* in = nullptr;
};
// Starts argv[0] found on the PATH with a pipe to its standard input.
bool process_start(const std::vector<std::string>& argv, pipe_process* p, std::string* error);
// Closes the pipe and waits; true when the child exited with status 0.
bool process_finish(pipe_process* p);
// Runs argv to its end; true on status 0.
bool process_run(const std::vector<std::string>& argv, std::string* error);
