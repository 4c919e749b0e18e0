// The fullscreen driver's blit of one 320x240 frame into the locked primary
// surface: three table lookups and two ORs a pixel, in the 16-bit mode the
// shell asks for and in a 32-bit mode. Each blit also services the window's
// messages, as in the demo. Runs on SDL's dummy video driver; the present at
// the vertical blank is not part of it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_main.h"
#include "display/fullscreen_driver.h"
#include "image/pixmap.h"

namespace {

pixmap* make_frame() {
    pixmap* pm = pixmap_create(320, 240, 0);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            pm->pixels[pm->rows[y] + x] = 0xFF000000u | uint32_t(x * 0x010203 + y * 0x030201);
    return pm;
}

void blit_frame(benchmark::State& state) {
    const int32_t format = int32_t(state.range(0));
    const display_driver& d = FULLSCREEN_DRIVER;
    if (!d.open(320, 240, "bench", format)) {
        state.SkipWithError(d.error_text());
        return;
    }
    d.update(); // shown, so active
    static pixmap* frame = make_frame();
    for (auto _ : state) d.blit(0, 0, frame, 0, 0, 320, 240);
    state.SetItemsProcessed(int64_t(state.iterations()) * 320 * 240);
    d.close();
}
BENCHMARK(blit_frame)->Arg(2)->Arg(8)->ArgName("format");

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return run_benchmarks(argc, argv);
}
