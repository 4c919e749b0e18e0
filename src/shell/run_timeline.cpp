#include "shell/run_timeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound/clock.h"

void run_hasher::add(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = ((h << 5 | h >> 59) ^ w) * 0x100000001b3ull;
    }
    for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
}

void timeline_begin_pass(std::vector<scene_stretch>* timeline, const demo_loop* loop, uint32_t n) {
    if (!timeline->empty() && timeline->back().scene == loop->scene_index) return;
    const demo_clock* clock = clock_get();
    timeline->push_back({.scene = loop->scene_index,
                         .first_frame = n,
                         .order = clock->music.position.load(std::memory_order_relaxed),
                         .row = clock->music.row.load(std::memory_order_relaxed)});
}

void timeline_end_pass(std::vector<scene_stretch>* timeline, uint32_t n, double ms) {
    scene_stretch& s = timeline->back();
    ++s.frames;
    s.total_ms += ms;
    s.ms.push_back(float(ms));
    if (ms > s.worst_ms) s.worst_ms = ms, s.worst_frame = n;
}

std::string timeline_report(const std::vector<scene_stretch>& timeline, uint32_t frames,
                            uint32_t fps, bool escaped) {
    char line[512];
    std::snprintf(line, sizeof line, "capture: %u frames at %u fps, %.3f s of demo%s\n", frames,
                  fps, double(frames) / fps, escaped ? ", ended by Escape" : "");
    std::string text = line;
    for (const scene_stretch& s : timeline) {
        const char* name = demo_scene_name(s.scene);
        if (!name) name = "restart";
        // The worst pass is often a stray (another process on the core); the
        // 99th percentile shows what the scene itself costs.
        std::vector<float> ms = s.ms;
        const size_t k = (ms.size() * 99 + 99) / 100 - 1;
        std::nth_element(ms.begin(), ms.begin() + long(k), ms.end());
        std::snprintf(line, sizeof line,
                      "scene %d (%s) begins at %.3f s, order %u row %u: %u frames, "
                      "mean %.3f ms, 99%% within %.3f ms, worst %.3f ms at %.3f s\n",
                      s.scene, name, double(s.first_frame) / fps, s.order, s.row, s.frames,
                      s.total_ms / s.frames, double(ms[k]), s.worst_ms,
                      double(s.worst_frame) / fps);
        text += line;
    }
    return text;
}
