/*
 * Prints what a finished run gathered and says in words where it fell short of its options.
 * capture_report writes its sections in a fixed order to one stream and checks that stream once at
 * the end. capture_shortfall prints nothing: it compares the plan with what the sinks and the run
 * counted, and returns the first lack it finds.
 */
#include "report.h"

namespace {

void report_events(std::FILE* report, const capture_plan& plan, const capture_run& run) {
    // Each entry holds the first pass in the new state, so pass 90 at 60 fps prints as 1.500 s.
    for (const auto& [from, paused] : run.pauses)
        std::fprintf(report, "%s at %.3f s\n", paused ? "paused" : "running again",
                     double(from) / plan.fps);
    if (run.end_reached)
        std::fprintf(report, "end screen still from %.3f s\n", double(run.still_frame) / plan.fps);
}

void report_speed(std::FILE* report, const capture_plan& plan, const capture_run& run) {
    const double demo_seconds = double(run.frames) / plan.fps;
    // 10 s of demo made in 2 s gives a factor of 5.0; a run with no time measured prints 0.0
    // instead of dividing by zero.
    std::fprintf(report,
                 "real-time factor %.1f: %.3f s of demo in %.3f s of passes and song "
                 "(start-up %.3f s, hashing and file output %.3f s not counted)\n",
                 run.sim_seconds > 0.0 ? demo_seconds / run.sim_seconds : 0.0, demo_seconds,
                 run.sim_seconds, run.startup_seconds, run.extra_seconds);
}

// What stands between Run and the first frame, step by step.
void report_startup(std::FILE* report, const capture_run& run, const demo_loop& loop) {
    for (int32_t i = 0; i < loop.startup.count; ++i)
        std::fprintf(report, "start-up step %s: %.3f ms%s\n", loop.startup.steps[i].name,
                     loop.startup.steps[i].ms,
                     loop.startup.steps[i].beside ? " (on its own thread, beside the steps above)"
                                                  : "");
    std::fprintf(report,
                 "start-up to the first frame: %.3f ms (start-up %.3f ms, first pass %.3f ms)\n",
                 (run.startup_seconds + run.first_pass_seconds) * 1e3, run.startup_seconds * 1e3,
                 run.first_pass_seconds * 1e3);
}

} // namespace

bool capture_report(std::FILE* report, const capture_plan& plan, const capture_run& run,
                    const demo_loop& loop) {
    std::fputs(timeline_report(run.timeline, run.frames, plan.fps, run.escaped).c_str(), report);
    report_events(report, plan, run);
    std::fprintf(report, "frames hash %016llx, audio hash %016llx (%llu ticks)\n",
                 (unsigned long long)run.frames_hash.h, (unsigned long long)run.audio_hash.h,
                 (unsigned long long)run.ticks_done);
    motion_report(report, run.motion);
    report_speed(report, plan, run);
    report_startup(report, run, loop);
    // The prints above go unchecked because a stream keeps its error flag; the flush brings out
    // failures still waiting in the buffer.
    return std::fflush(report) == 0 && !std::ferror(report);
}

std::string capture_shortfall(const capture_options& opt, const capture_plan& plan,
                              const capture_sinks& sinks, const capture_run& run) {
    // next_png moves on with each asked-for picture written, so here it points at the first one
    // missed. With frames 60 and 600 asked for at 60 fps and a run of 300 frames, the text names
    // 10.000 s and 5.000 s.
    if (sinks.next_png < plan.png_frames.size()) {
        char text[128];
        std::snprintf(text, sizeof text, "no frame at %.3f s: the run ended at %.3f s",
                      double(plan.png_frames[sinks.next_png]) / plan.fps,
                      double(run.frames) / plan.fps);
        return text;
    }
    // Leaving by Escape excuses a missing end screen, but not a missing picture, which is tested
    // first.
    if (opt.until_end && !run.end_reached && !run.escaped)
        return "the end screen did not stop scrolling within " +
               std::to_string(int(UNTIL_END_LIMIT_SECONDS)) + " s";
    return {};
}
