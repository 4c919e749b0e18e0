// The whole demo as vellumine-capture runs it: the shell's own start-up with
// the headless driver, then one pass per 60 Hz frame with the song rendered
// in lockstep, from the first frame past the end screen (210 s). Goal: a
// real-time factor of at least 20 (the counter: seconds of demo per second).
// The capture report gives the cost of each scene; bench_scenes times their
// steps one by one. Beside it, what --mp4 adds to each frame on the tool's
// own thread: the frame made into the video's 1440x1080 BT.709 picture,
// sharp and integer.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_main.h"
#include "display/headless_driver.h"
#include "platform/canvas.h"
#include "sound/clock.h"
#include "start_demo.h"
#include "video_picture.h"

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

void BM_VideoPicture1080(benchmark::State& state) {
    pixmap* frame = pixmap_create(320, 240, 0);
    // Flat runs and edges, as the scenes draw them.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            frame->pixels[frame->rows[y] + x] = ((x / 7 + y / 5) % 3) * 0x00403010u + 0x101040u;
    video_picture v;
    video_picture_init(&v, 1440, 1080, 320, 240, uint32_t(state.range(0)));
    std::vector<uint8_t> out(video_picture_bytes(&v));
    for (auto _ : state) {
        video_picture_make(&v, frame, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == UI_SCALING_SHARP ? "sharp" : "integer");
}
BENCHMARK(BM_VideoPicture1080)
    ->Arg(UI_SCALING_SHARP)
    ->Arg(UI_SCALING_INTEGER)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    started = start_demo_in_build(&HEADLESS_DRIVER, false, &loop);
    return run_benchmarks(argc, argv);
}
