// A run of passes in simulated time as the capture tool and the browser's test
// mode report it, in the same lines: which scene was current from which pass,
// where the song stood then and what the passes took, and a hash that tells
// one run's frames from another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/demo.h"

// A quick 64-bit hash for telling runs apart; not for security.
struct run_hasher {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, size_t bytes);
};

// A run of passes with one scene index, from the pass it became current.
struct scene_stretch {
    int32_t scene;
    uint32_t first_frame;
    uint32_t order, row; // the song's place as the stretch began
    uint32_t frames = 0;
    double total_ms = 0.0;
    double worst_ms = 0.0;
    uint32_t worst_frame = 0;
    std::vector<float> ms{}; // per pass, for the percentile
};

// Before pass n: a new stretch when the loop's scene is not the last one's.
void timeline_begin_pass(std::vector<scene_stretch>* timeline, const demo_loop* loop, uint32_t n);
// After pass n, which took ms: counted in the current stretch.
void timeline_end_pass(std::vector<scene_stretch>* timeline, uint32_t n, double ms);
// The report's first lines: the run ("capture: ..."), then a line a stretch.
std::string timeline_report(const std::vector<scene_stretch>& timeline, uint32_t frames,
                            uint32_t fps, bool escaped);
