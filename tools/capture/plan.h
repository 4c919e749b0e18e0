// What a capture run will do, worked out from its options before the demo
// starts: which frames become pictures, when keys are pressed, how many passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

// --until-end gives up if the end screen has not stopped by then.
constexpr double UNTIL_END_LIMIT_SECONDS = 1800.0;
// How long --until-end keeps recording the end screen once it stands still.
constexpr double END_HOLD_SECONDS = 5.0;

struct capture_plan {
    uint32_t fps = 60;
    std::string frames_dir;           // where PNG frames go; empty: the working folder
    bool every_png = false;           // --png without --frames-at
    std::vector<uint32_t> png_frames; // the frames --frames-at asks for, sorted, each once
    std::vector<capture_key> keys;    // in the order of their times
    uint32_t total_frames = 0;        // the most passes; --until-end may stop sooner
};

// Works the plan out and makes the --png folder. False with the reason in
// error when the folder cannot be made.
bool capture_plan_make(const capture_options& opt, capture_plan* plan, std::string* error);

// The frame whose interval [n/fps, (n+1)/fps) holds the time t.
uint32_t frame_at(double t, uint32_t fps);
// The first frame at or after the time t.
uint32_t frame_from(double t, uint32_t fps);
