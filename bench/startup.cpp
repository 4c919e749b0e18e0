// From the start of demo_start to the first frame on screen, each run in a
// fresh process: the song library builds its tables once per process, and a
// user waits for that too. Goal: at most 50 ms headless, as vellumine-capture
// runs it (the same breakdown is in its report). The counters give each
// start-up step in ms; a step marked "beside" ran on its own thread and is
// not on the way to the frame. The window run shows what a user sees, the
// display's opening included; it needs an X server (DISPLAY).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/headless_driver.h"
#include "display/window_driver.h"
#include "shell/demo.h"

namespace {

// What a child process sends back.
struct startup_result {
    int ok;
    double start_ms;      // demo_start
    double first_pass_ms; // the pass that shows the first frame
    demo_startup steps;   // the names point into this program, the same in both processes
};

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Runs in the child: the start-up and one pass, then the result to the pipe.
[[noreturn]] void child(int out, bool window) {
    // The loaders' progress lines would break up the report.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    startup_result r{};
    const demo_options options = {
        .driver = window ? &WINDOW_DRIVER : &HEADLESS_DRIVER,
        .setup_dialog = false,
        .start_timer = window, // in a window, the real clock and sound device
        .clock = nullptr,
    };
    demo_loop loop;
    const auto begin = std::chrono::steady_clock::now();
    r.ok = demo_start(&options, &loop);
    r.start_ms = ms_since(begin);
    const auto pass_begin = std::chrono::steady_clock::now();
    if (r.ok) demo_pass(&loop);
    r.first_pass_ms = ms_since(pass_begin);
    r.steps = loop.startup;
    demo_shutdown();
    const bool sent = write(out, &r, sizeof r) == ssize_t(sizeof r);
    _exit(sent ? 0 : 1);
}

bool run_child(bool window, startup_result* r) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        child(fds[1], window);
    }
    close(fds[1]);
    size_t got = 0;
    for (ssize_t n; got < sizeof *r; got += size_t(n)) {
        n = read(fds[0], reinterpret_cast<char*>(r) + got, sizeof *r - got);
        if (n <= 0) break;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == sizeof *r && WIFEXITED(status) && WEXITSTATUS(status) == 0 && r->ok;
}

void run(benchmark::State& state, bool window) {
    if (window && !std::getenv("DISPLAY")) {
        state.SkipWithError("no X server (DISPLAY is not set)");
        return;
    }
    double start = 0.0, first_pass = 0.0;
    std::vector<std::pair<std::string, double>> steps;
    for (auto _ : state) {
        startup_result r;
        if (!run_child(window, &r)) {
            state.SkipWithError("the demo did not start (run from the build folder's bench/)");
            return;
        }
        state.SetIterationTime((r.start_ms + r.first_pass_ms) / 1e3);
        start += r.start_ms;
        first_pass += r.first_pass_ms;
        for (int32_t i = 0; i < r.steps.count; ++i) {
            std::string name = r.steps.steps[i].name;
            if (r.steps.steps[i].beside) name += " (beside)";
            if (size_t(i) >= steps.size()) steps.push_back({name, 0.0});
            steps[size_t(i)].second += r.steps.steps[i].ms;
        }
    }
    const auto per_run = benchmark::Counter::kAvgIterations;
    state.counters["start-up ms"] = benchmark::Counter(start, per_run);
    state.counters["first pass ms"] = benchmark::Counter(first_pass, per_run);
    for (const auto& [name, ms] : steps)
        state.counters[name + " ms"] = benchmark::Counter(ms, per_run);
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    run(state, false);
}
void BM_StartupToFirstFrameInWindow(benchmark::State& state) {
    run(state, true);
}
// One start-up an iteration; the median of the repetitions is the figure.
BENCHMARK(BM_StartupToFirstFrame)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrameInWindow)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The pack and the song live in the build folder, the bench folder's parent.
    std::error_code e;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", e);
    if (!e) std::filesystem::current_path(exe.parent_path().parent_path(), e);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
