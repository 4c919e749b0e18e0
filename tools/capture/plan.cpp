#include "plan.h"

#include <algorithm>
#include <cmath>

#include "whole_file.h"

uint32_t frame_at(double t, uint32_t fps) {
    return uint32_t(std::floor(t * fps + 1e-6));
}

uint32_t frame_from(double t, uint32_t fps) {
    return uint32_t(std::ceil(t * fps - 1e-6));
}

namespace {

std::vector<uint32_t> frames_asked(const capture_options& opt) {
    std::vector<uint32_t> frames;
    for (double t : opt.frames_at) frames.push_back(frame_at(t, opt.fps));
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// A fixed length, until the end screen has stood for a while (the limit as a
// safety net), or until the last frame asked for.
uint32_t frames_in_run(const capture_options& opt, const std::vector<uint32_t>& png_frames) {
    if (opt.seconds > 0.0) return std::max(1u, frame_from(opt.seconds, opt.fps));
    if (opt.until_end || !opt.song_table.empty())
        return frame_from(UNTIL_END_LIMIT_SECONDS, opt.fps);
    return png_frames.back() + 1;
}

} // namespace

bool capture_plan_make(const capture_options& opt, capture_plan* plan, std::string* error) {
    *plan = {};
    plan->fps = opt.fps;
    plan->frames_dir = opt.png_dir;
    // Made, or refused, as its frames' paths will be followed.
    if (!opt.png_dir.empty() && !whole_file_folder(opt.png_dir, error)) return false;
    plan->every_png = !opt.png_dir.empty() && opt.frames_at.empty();
    plan->png_frames = frames_asked(opt);
    plan->keys = opt.keys;
    std::stable_sort(plan->keys.begin(), plan->keys.end(),
                     [](const capture_key& a, const capture_key& b) { return a.time < b.time; });
    plan->total_frames = frames_in_run(opt, plan->png_frames);
    return true;
}
