// vellumine-capture: runs the demo's own start-up and main-loop pass with the
// headless driver in simulated time, so every frame and every sample is the
// same on every run, and records them.
//
// The parts: options (the command line), plan (what the run will do), run
// (the passes), sinks (PNG, WAV, MP4, song table) and report.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "display/headless_driver.h"
#include "options.h"
#include "output.h"
#include "plan.h"
#include "report.h"
#include "run.h"
#include "shell/command_line.h"
#include "shell/data_files.h"
#include "shell/demo.h"
#include "shell/version_text.h"
#include "sinks.h"
#include "tool_interrupt.h"
#include "tool_io.h"

namespace {

constexpr char TOOL[] = "vellumine-capture";

void fatal_to_stderr(const char* message) {
    // The messages carry their own line feed, or none.
    const size_t n = std::strlen(message);
    std::fprintf(stderr, "vellumine-capture: %s%s", message,
                 n && message[n - 1] == '\n' ? "" : "\n");
}

int fail(const char* message) {
    std::fprintf(stderr, "vellumine-capture: %s\n", message);
    return 1;
}
// Fixed texts go through the overload above: it needs no memory, so it
// serves when memory has run out.
int fail(const std::string& message) {
    return fail(message.c_str());
}

// Standard output carries the report alone: the modules' own progress lines
// go to standard error. Gives the report's stream, or null.
std::FILE* take_report_stream() {
    std::fflush(stdout);
    const int report_fd = dup(1);
    std::FILE* report = report_fd >= 0 ? fdopen(report_fd, "w") : nullptr;
    if (!report || dup2(2, 1) < 0) return nullptr;
    return report;
}

bool start_demo(const std::string& data_dir, bool ticks, demo_loop* loop, double* seconds) {
    fatal_error_hook = fatal_to_stderr;
    const auto begin = std::chrono::steady_clock::now();
    const demo_options demo = {
        .driver = &HEADLESS_DRIVER,
        .setup_dialog = false,
        .start_timer = false, // the run advances the ticks itself
        .clock = nullptr,
        .data_dir = data_dir.c_str(),
        .motion = ticks ? MOTION_TICKS : MOTION_SMOOTH,
    };
    if (!demo_start(&demo, loop)) return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return true;
}

int capture_main(int argc, char** argv) {
    const auto began = std::chrono::steady_clock::now();
    capture_options opt;
    std::string error;
    switch (capture_parse(argc, argv, &opt, &error)) {
    case capture_request::HELP:
        return tool_print(TOOL, CAPTURE_USAGE);
    case capture_request::VERSION:
        return tool_print(TOOL, version_text(TOOL));
    case capture_request::MISTAKE:
        return tool_usage_mistake(TOOL, error);
    case capture_request::RUN:
        break;
    }
    if (!opt.mp4_file.empty() && !ffmpeg_installed())
        return fail("ffmpeg is not installed (not found on the PATH); --mp4 needs it");
    // A dead ffmpeg shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::FILE* report = take_report_stream();
    if (!report) return fail("cannot set up standard output");

    // The same search as the demo's; its message names where it looked.
    std::string data_dir;
    if (!data_find(opt.data_dir, data_executable_path(), &data_dir, &error)) {
        std::fprintf(stderr, "vellumine-capture: %s", error.c_str());
        return 1;
    }
    capture_plan plan;
    if (!capture_plan_make(opt, &plan, &error)) return fail(error);
    // What an interrupt names as not written; each file is marked written as
    // it goes into place, the frames once the run is over.
    for (const std::string* file : {&opt.wav_file, &opt.mp4_file, &opt.song_table})
        if (!file->empty()) tool_output_planned(*file);
    const std::string frames = "the frames still to come in " +
                               (plan.frames_dir.empty() ? std::string(".") : plan.frames_dir);
    if (plan.every_png || !plan.png_frames.empty()) tool_output_planned(frames);

    demo_loop loop;
    capture_run run;
    if (!start_demo(data_dir, opt.motion_ticks, &loop, &run.startup_seconds))
        return fail("start-up ended");
    capture_sinks sinks;
    if (!sinks_open(&sinks, opt, plan, headless_frame(), report, &error)) return fail(error);
    // --until-end runs about as long as the song; other runs know their length.
    capture_progress progress;
    progress_begin(&progress, stderr,
                   opt.until_end ? progress_song_seconds(data_dir + "/kt_ba.xm")
                                 : double(plan.total_frames) / plan.fps);
    capture_run_passes(opt, plan, &loop, &sinks, &run, &progress);
    demo_shutdown();

    if (!sinks_close(&sinks, &error)) return fail(error);
    tool_output_written(frames);
    capture_totals totals;
    totals.encoder_threads = opt.mp4_file.empty() ? 0 : sinks.mp4.threads;
    if (!opt.song_table.empty()) {
        if (run.repeat_order < 0) return fail("the song did not repeat within the run");
        if (!song_table_save(opt.song_table, &run.table, run.repeat_order, &error))
            return fail(error);
    }
    totals.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    errno = 0;
    if (!capture_report(report, plan, run, loop, totals))
        return fail(std::string("write error on standard output: ") +
                    std::strerror(errno ? errno : EIO));
    const std::string shortfall = capture_shortfall(opt, plan, sinks, run);
    return shortfall.empty() ? 0 : fail(shortfall);
}

} // namespace

int main(int argc, char** argv) {
    tool_interrupt_catch(TOOL);
    // The demo's own loaders report a failed allocation with their message;
    // the tool's and the libraries' containers throw. Either way the run
    // ends with a message and status 1, never with an abort.
    try {
        return capture_main(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
