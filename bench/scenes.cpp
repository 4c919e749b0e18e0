// The 3D scenes' costs: what each load adds to start-up and what one step of
// each scene costs per frame. Every scene has its own section with the same
// shape: a set-up that brings it to a steady, representative state, then the
// timed steps. Goals: a step under 0.5 ms, the rubber's load under 30 ms.
#include <benchmark/benchmark.h>

#include "effects/glenz.h"
#include "effects/rubber.h"
#include "effects/sphere.h"
#include "engine3d/renderer.h"

namespace {

// The shell's shared surfaces, made once as at start-up.
struct stage {
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    pixmap* small_frame = pixmap_create(160, 160, PIXMAP_CLEAR);
    renderer* small_renderer = renderer_create(0, small_frame, 160.0f, 160.0f, 400.0f);
};

stage& shared_stage() {
    static stage s;
    return s;
}

// ---- sphere -------------------------------------------------------------

void BM_SphereStep(benchmark::State& state) {
    stage& s = shared_stage();
    sphere_load(&s.clock, s.frame);
    s.clock.music.position = 8;
    s.clock.frame_delta = 300.0f; // grown: the pulsing sphere
    sphere_step();
    s.clock.frame_delta = 1.2f; // one 60 Hz frame
    for (auto _ : state) {
        benchmark::DoNotOptimize(sphere_step());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SphereStep)->Unit(benchmark::kMicrosecond);

// ---- glenz vectors ------------------------------------------------------

void BM_GlenzStep(benchmark::State& state) {
    stage& s = shared_stage();
    glenz_load(&s.clock, s.frame, s.small_renderer, s.small_frame);
    s.clock.music.position = 12;
    s.clock.frame_delta = 200.0f; // through the opening
    glenz_step();
    glenz_step();
    s.clock.frame_delta = 1.2f;
    for (int i = 0; i < 200; ++i) glenz_step(); // arrived: the object fills the box
    for (auto _ : state) {
        benchmark::DoNotOptimize(glenz_step());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlenzStep)->Unit(benchmark::kMicrosecond);

// ---- rubber -------------------------------------------------------------

void BM_RubberLoad(benchmark::State& state) {
    stage& s = shared_stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rubber_load(&s.clock, s.frame, s.small_renderer, s.small_frame));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RubberLoad)->Unit(benchmark::kMillisecond);

void BM_RubberStep(benchmark::State& state) {
    stage& s = shared_stage();
    rubber_load(&s.clock, s.frame, s.small_renderer, s.small_frame);
    s.clock.frame_delta = 400.0f; // all rows shown and the wobble under way
    rubber_step();
    rubber_step();
    s.clock.frame_delta = 1.2f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rubber_step());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RubberStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
