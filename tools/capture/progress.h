// How far a run has got, on one line of standard error rewritten in place,
// when standard error is a terminal: the song's position, a percentage and
// the time left. Nothing at all otherwise, so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

struct capture_progress {
    std::FILE* out = nullptr;   // null: nothing is shown
    double total_seconds = 0.0; // the run's expected length; 0 when unknown
    std::chrono::steady_clock::time_point start, last;
    bool shown = false;
};

// Shows progress on out when it is a terminal. total_seconds is the run's
// length in demo time, 0 when not known.
void progress_begin(capture_progress* p, std::FILE* out, double total_seconds);
// The run has reached demo time t; redraws a few times a second at most.
void progress_show(capture_progress* p, double t);
// Shows where the run ended, at demo time t, and ends the line, so what
// follows starts on a fresh one.
void progress_end(capture_progress* p, double t);
// The line itself, for demo time t after elapsed seconds of work; finished
// once the run is over.
std::string progress_line(double t, double total_seconds, double elapsed, bool finished);
// The song's length in seconds, from the module file; 0 when it cannot tell.
double progress_song_seconds(const std::string& song_file);
