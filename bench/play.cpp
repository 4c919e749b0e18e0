// The demo playing in a window as a viewer has it: the shell's own start-up
// with the windowed driver, the song and the clock in real time, one pass per
// 60 Hz deadline. On SDL's dummy video driver the present is SDL's software
// renderer, on the main thread; on a desktop part of that work goes to the
// GL driver's threads. The counters give the main thread's processor time
// per second of play (CLOCK_THREAD_CPUTIME_ID), with the window in front and
// with the focus elsewhere, when nothing is drawn and the passes only wait.
// Goal: a pass loop that never spins, so the background figure is a small
// part of the foreground one and the passes keep 60 a second in both.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "bench_main.h"
#include "display/window_driver.h"
#include "platform/canvas.h"
#include "platform/canvas_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "start_demo.h"

namespace {

demo_loop loop;
bool started = false;

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void set_focus(bool in_front) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = ui_window_id(window_driver_window());
    e.window.event = in_front ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

// Range 1: the window in front (1) or behind another (0).
void BM_PlayInAWindow(benchmark::State& state) {
    if (!started) {
        state.SkipWithError("the demo did not start (run from the build folder's bench/)");
        return;
    }
    const bool in_front = state.range(0) != 0;
    set_focus(in_front);
    demo_pass(&loop); // takes the change of focus in
    const uint32_t presents = ui_present_count();
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    for (auto _ : state) benchmark::DoNotOptimize(demo_pass(&loop));
    const double cpu = thread_cpu_seconds() - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    state.counters["main_cpu_ms_per_s"] = cpu * 1e3 / wall;
    state.counters["passes_per_s"] = double(state.iterations()) / wall;
    state.counters["presents"] = double(ui_present_count() - presents);
}
BENCHMARK(BM_PlayInAWindow)
    ->ArgName("in_front")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(600) // ten seconds of play each
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // No window reaches a desktop and no sound a device: the silent renderer
    // keeps the song in real time.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    started = start_demo_in_build(&WINDOW_DRIVER, true, &loop);
    run_benchmarks(argc, argv);
    if (started) demo_shutdown();
    return 0;
}
