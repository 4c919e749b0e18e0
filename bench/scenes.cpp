// The 3D scenes' costs: what each load adds to start-up and what one step of
// each scene costs per frame. Every scene has its own section with the same
// shape: a set-up that brings it to a steady, representative state, then the
// timed steps. Goals: a step under 0.5 ms, the rubber's and the point morph's
// loads under 30 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "effects/glenz.h"
#include "effects/pmorph.h"
#include "effects/rubber.h"
#include "effects/sphere.h"
#include "effects/tvbox.h"
#include "engine3d/renderer.h"
#include "vfs/vfs.h"

namespace {

// The shell's shared surfaces, made once as at start-up.
struct stage {
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    pixmap* small_frame = pixmap_create(160, 160, PIXMAP_CLEAR);
    renderer* small_renderer = renderer_create(0, small_frame, 160.0f, 160.0f, 400.0f);
    renderer* frame_renderer = renderer_create(0, frame, 320.0f, 240.0f, 400.0f);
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

// ---- point morph --------------------------------------------------------

// The objects come from the content the build draws (data/pmorph), read
// through the host device from the build folder, the bench folder's parent.
bool enter_build_folder() {
    static const bool entered = [] {
        std::error_code e;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", e);
        if (e) return false;
        std::filesystem::current_path(exe.parent_path().parent_path(), e);
        return !e && device_select(&stdio_device, 2);
    }();
    return entered;
}

// The reader's progress lines go to /dev/null while a load is timed, as they
// would go to a log, and not between the report's lines.
struct quiet_stdout {
    int saved;
    quiet_stdout() {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

bool pmorph_start(benchmark::State& state, stage& s) {
    if (!enter_build_folder()) {
        state.SkipWithError("no build folder");
        return false;
    }
    quiet_stdout quiet;
    if (!pmorph_load(&s.clock, s.frame, s.small_renderer, s.small_frame)) {
        state.SkipWithError("data/pmorph does not load");
        return false;
    }
    return true;
}

void BM_PmorphLoad(benchmark::State& state) {
    stage& s = shared_stage();
    if (!pmorph_start(state, s)) return;
    quiet_stdout quiet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pmorph_load(&s.clock, s.frame, s.small_renderer, s.small_frame));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PmorphLoad)->Unit(benchmark::kMillisecond);

// One 60 Hz frame a step until the scene is at the key and mode asked for,
// then on through the 12-unit pause before it (0.9 a step), then the clock
// stops: with no time passing every step draws the same frame, so the state
// lasts however long the timing runs (the scene plays only once).
bool pmorph_reach(stage& s, int32_t key, int32_t mode) {
    s.clock.music.position = 8;
    s.clock.frame_delta = 1.2f;
    while (pmorph_key() != key || pmorph_mode() != mode)
        if (!pmorph_step()) return false;
    for (int i = 0; i < 20; ++i) pmorph_step();
    s.clock.frame_delta = 0.0f;
    return pmorph_key() == key && pmorph_mode() == mode;
}

void pmorph_time_steps(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(pmorph_step());
        benchmark::ClobberMemory();
    }
}

// The morph with the most flying points.
void BM_PmorphMorphStep(benchmark::State& state) {
    stage& s = shared_stage();
    if (!pmorph_start(state, s)) return;
    int32_t largest = 0;
    for (int32_t k = 1; k < PMORPH_KEYS - 1; ++k)
        if (pmorph_morph_of(k).count > pmorph_morph_of(largest).count) largest = k;
    if (!pmorph_reach(s, largest, 1)) {
        state.SkipWithError("the morph was not reached");
        return;
    }
    state.counters["points"] = pmorph_morph_of(largest).count;
    pmorph_time_steps(state);
}
BENCHMARK(BM_PmorphMorphStep)->Unit(benchmark::kMicrosecond);

// The torus turning: the object with the most triangles.
void BM_PmorphTurnStep(benchmark::State& state) {
    stage& s = shared_stage();
    if (!pmorph_start(state, s)) return;
    if (!pmorph_reach(s, 3, 2)) {
        state.SkipWithError("the torus was not reached");
        return;
    }
    pmorph_time_steps(state);
}
BENCHMARK(BM_PmorphTurnStep)->Unit(benchmark::kMicrosecond);

// ---- TV box -------------------------------------------------------------

void BM_TvBoxStep(benchmark::State& state) {
    stage& s = shared_stage();
    tvbox_load(&s.clock, s.frame, s.frame_renderer);
    s.clock.music.position = 30;
    s.clock.frame_delta = 1.2f;
    // The approach ends after about 150 steps, the turn in place after about
    // 430 more (a 128-unit countdown at 0.3 a step); then it swings for good.
    for (int i = 0; i < 800; ++i) tvbox_step();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tvbox_step());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TvBoxStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
