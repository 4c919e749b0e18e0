// The whole demo as vellumine-capture runs it: the shell's own start-up with
// the headless driver, then one pass per 60 Hz frame with the song rendered
// in lockstep, from the first frame past the end screen (210 s). Goal: a
// real-time factor of at least 20 (the counter: seconds of demo per second).
// The capture report gives the cost of each scene; bench_scenes times their
// steps one by one.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_main.h"
#include "display/headless_driver.h"
#include "sound/clock.h"
#include "start_demo.h"

namespace {

constexpr uint32_t FPS = 60;
constexpr uint32_t DEMO_SECONDS = 210;

demo_loop loop;
bool started = false;

void BM_WholeDemoPasses(benchmark::State& state) {
    if (!started) {
        state.SkipWithError("the demo did not start (run from the build folder's bench/)");
        return;
    }
    std::vector<int16_t> audio;
    uint64_t frame = 0, ticks_done = 0;
    for (auto _ : state) {
        const uint64_t ticks = frame * 1000 / (FPS * CLOCK_TICK_MS);
        audio.resize(size_t(ticks - ticks_done) * CLOCK_TICK_FRAMES * 2);
        clock_advance(uint32_t(ticks - ticks_done), audio.data());
        ticks_done = ticks;
        benchmark::DoNotOptimize(demo_pass(&loop));
        benchmark::DoNotOptimize(headless_frame()->pixels[0]);
        ++frame;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(frame) / FPS, benchmark::Counter::kIsRate);
    state.counters["scene_at_end"] = double(loop.scene_index);
}
BENCHMARK(BM_WholeDemoPasses)
    ->Iterations(DEMO_SECONDS* FPS)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    started = start_demo_in_build(&HEADLESS_DRIVER, false, &loop);
    return run_benchmarks(argc, argv);
}
