// How evenly the picture moves: the song time each pass steps the scenes by,
// and the pixels the scroller's strip moves in each pass, gathered as the run
// goes and told in the report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

struct motion_tally {
    std::vector<double> steps;         // ticks of song time per pass, from the second pass
    std::map<int64_t, uint32_t> moves; // strip pixels moved in a pass: passes that moved so
    int64_t strip_before = -1;         // the strip's moves before this pass; -1: not running
};

// After each pass: the scenes' step, and the strip's moves so far (-1 while
// the strip is off).
void motion_add(motion_tally* t, uint32_t pass, float frame_delta, int64_t strip_moves);

// The coefficient of variation of the step (its deviation over its mean), 0
// without steps.
double motion_step_cv(const motion_tally& t);

// "motion: ..." lines: the step's mean and CV, the strip's moves per pass.
void motion_report(std::FILE* out, const motion_tally& t);
