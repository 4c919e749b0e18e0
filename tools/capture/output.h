// The capture's WAV writer and the ffmpeg processes the MP4 needs. Every
// writer gives the same bytes for the same input, and every file is written
// whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

#include "whole_file.h"

// The longest sound a WAV holds: its sizes are 32-bit, so at most 4 GiB of
// 16-bit stereo at 48000 Hz, a little over 6 h 12 min.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;
constexpr uint32_t WAV_MAX_SECONDS = uint32_t(WAV_MAX_FRAMES / 48000);

// 16-bit stereo at 48000 Hz; the sizes in the header are set by wav_end.
struct wav_writer {
    whole_file out;
    uint64_t frames = 0;
    bool too_long = false; // more than WAV_MAX_FRAMES were offered
};
bool wav_open(wav_writer* w, const std::string& name, std::string* error);
// False once anything has failed since open.
bool wav_append(wav_writer* w, const int16_t* audio, uint32_t frames);
// Sets the header's sizes and flushes; the file is then committed or
// abandoned (whole_file). False with the reason in error.
bool wav_end(wav_writer* w, std::string* error);
// What failed, with the file's name: "cannot write NAME: REASON".
std::string wav_failure(const wav_writer* w);
// wav_end, then into place.
bool wav_close(wav_writer* w, std::string* error);

// Whether an ffmpeg program is on the PATH.
bool ffmpeg_installed();

// A child process reading our data on its standard input. What it says on
// standard error is kept, for the message should it fail.
struct pipe_process {
    pid_t pid = -1;
    std::FILE* in = nullptr;
    int log = -1;
};
// Starts argv[0] found on the PATH with a pipe to its standard input.
bool process_start(const std::vector<std::string>& argv, pipe_process* p, std::string* error);
// Closes the pipe and waits; true when the child exited with status 0 and
// said nothing, otherwise its last word (or its status) in error.
bool process_finish(pipe_process* p, std::string* error);
// Runs argv to its end, its standard output on out_fd when that is not -1;
// true on status 0, otherwise as process_finish.
bool process_run(const std::vector<std::string>& argv, std::string* error, int out_fd = -1);
