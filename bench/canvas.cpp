// The canvas's pacing: presents of a small canvas, one after another, on SDL's
// dummy video driver, which has no vertical blank to wait on. The rate shows
// about 60 presents a second, the pace a demo pass keeps without vsync.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_main.h"
#include "platform/canvas.h"
#include "platform/ui.h"

namespace {

void present_paced(benchmark::State& state) {
    ui_window* w = ui_create_window("bench", UI_CENTERED, UI_CENTERED, 64, 64, 0,
                                    ui_default_procedure, nullptr);
    if (!w || !ui_canvas_create(w, 8, 8, UI_PIXELS_ARGB8888)) {
        state.SkipWithError("no window with a canvas");
        ui_destroy_window(w);
        return;
    }
    for (auto _ : state) ui_canvas_present(w, UI_PRESENT_BOTTOM_UP);
    state.counters["presents_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ui_destroy_window(w);
}
BENCHMARK(present_paced)->UseRealTime()->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return run_benchmarks(argc, argv);
}
