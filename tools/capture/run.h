// The run: the demo's own passes in simulated time, the clock and the song
// advanced in step, each frame and each tick's sound handed to the sinks, and
// what the report needs gathered on the way.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "motion.h"
#include "options.h"
#include "plan.h"
#include "progress.h"
#include "shell/demo.h"
#include "shell/run_timeline.h"
#include "sinks.h"
#include "sound/song_table.h"

struct capture_run {
    std::vector<scene_stretch> timeline;
    run_hasher frames_hash, audio_hash;
    uint64_t ticks_done = 0;
    uint32_t frames = 0;                           // passes made
    bool escaped = false;                          // the demo ended itself
    bool end_reached = false;                      // --until-end saw the end screen stop
    uint32_t still_frame = 0;                      // the end screen's first still frame
    std::vector<std::pair<uint32_t, bool>> pauses; // from which pass, paused or not
    // The song's position track: the clock's status as play starts, then
    // after every tick, up to the tick where the song goes back to repeat.
    motion_tally motion;
    song_table table;
    int32_t repeat_order = -1; // the order the song went back to; -1 while it has not
    double startup_seconds = 0.0;
    double sim_seconds = 0.0;        // in passes and the song
    double first_pass_seconds = 0.0; // the pass that puts the first frame on screen
    double extra_seconds = 0.0;      // hashing and output, not counted in sim_seconds
};

// Makes the passes the plan asks for, stopping early at Escape, at a failed
// write, at the song's repeat (--song-table) or after the end screen's hold
// (--until-end); then brings the sound to the end of the last frame. Shows
// how far it has got on progress.
void capture_run_passes(const capture_options& opt, const capture_plan& plan, demo_loop* loop,
                        capture_sinks* sinks, capture_run* run, capture_progress* progress);
