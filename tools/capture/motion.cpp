/*
 * Tallies how far each pass moves the song time and the scroller's strip, then prints the spread
 * of both. motion_add must run once per pass, in order, since it measures the strip against the
 * pass before.
 */
#include "motion.h"

#include <cmath>

void motion_add(motion_tally* t, uint32_t pass, float frame_delta, int64_t strip_moves) {
    // The first pass steps by nothing: the song has only begun.
    if (pass > 0) t->steps.push_back(double(frame_delta));
    // Counts only between two passes with the strip on: 10 then 12 adds one to moves[2], while the
    // pass that starts the strip just sets the base.
    if (strip_moves >= 0 && t->strip_before >= 0) ++t->moves[strip_moves - t->strip_before];
    t->strip_before = strip_moves;
}

double motion_step_cv(const motion_tally& t) {
    if (t.steps.empty()) return 0.0;
    double sum = 0.0;
    for (double s : t.steps) sum += s;
    const double mean = sum / double(t.steps.size());
    if (mean <= 0.0) return 0.0;
    double var = 0.0;
    for (double s : t.steps) var += (s - mean) * (s - mean);
    // Steps of 1 and 3 have mean 2 and variance 1, so the result is 0.5.
    return std::sqrt(var / double(t.steps.size())) / mean;
}

void motion_report(std::FILE* out, const motion_tally& t) {
    double sum = 0.0;
    for (double s : t.steps) sum += s;
    const double mean = t.steps.empty() ? 0.0 : sum / double(t.steps.size());
    std::fprintf(out, "motion: step %.4f ticks a pass on average, CV %.4f over %zu passes\n", mean,
                 motion_step_cv(t), t.steps.size());
    uint32_t passes = 0;
    for (const auto& [px, n] : t.moves) passes += n;
    if (passes == 0) return;
    std::fprintf(out, "motion: strip moves per pass:");
    for (const auto& [px, n] : t.moves)
        std::fprintf(out, " %lld px %.1f %%", (long long)px, 100.0 * n / passes);
    std::fprintf(out, " (%u passes)\n", passes);
}
