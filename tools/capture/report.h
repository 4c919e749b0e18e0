// The capture's report on standard output: the scenes' timeline, pauses, the
// end screen, the hashes, the speed and the start-up step by step.
#pragma once

#include <cstdio>
#include <string>

#include "plan.h"
#include "run.h"
#include "shell/demo.h"

// The run seen from outside: from the start to the last output in place.
struct capture_totals {
    double seconds = 0.0;         // start-up, passes and every output
    uint32_t encoder_threads = 0; // the MP4's video encoder; 0 without one
};

// False if the report could not be written.
bool capture_report(std::FILE* report, const capture_plan& plan, const capture_run& run,
                    const demo_loop& loop, const capture_totals& totals);

// Why a run that wrote its report still did not do what was asked; empty
// when it did.
std::string capture_shortfall(const capture_options& opt, const capture_plan& plan,
                              const capture_sinks& sinks, const capture_run& run);
