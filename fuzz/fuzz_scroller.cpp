// Any bytes as the scroller's text, served from memory as data/scroll.txt:
// the colour and underline commands, a command cut off by the end of the
// text, every glyph drawn into the margin. A bounded number of passes runs
// at the clocks of pass rates from 240 to 30 a second, a pass with no tick
// among them; the strip's frame lines, which nothing but the load draws in
// the visible part, must stay whole.
#include <cstdint>
#include <cstdlib>

#include "effects/scroller.h"
#include "fuzz_input.h"

namespace {

demo_clock clock_record{};
pixmap* strip = nullptr;

// About 0.4 s of the demo. Bytes without a glyph cost a move of the whole
// strip each, so a pass's work grows with its ticks: longer runs, or the old
// quick clocks of 100 ticks a pass, took the rate to a few inputs a second.
constexpr size_t PASSES = 32;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet();
    strip = pixmap_create(330, 20, PIXMAP_CLEAR);
    check(strip != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input(data, size, "data/scroll.txt");
    if (!scroller_load(&clock_record, strip)) return 0;
    // 60, 240, 60, paused, 30, 120, 60 and 240 passes a second.
    static const float deltas[] = {1.19f, 0.3f, 1.19f, 0.0f, 2.4f, 0.6f, 1.19f, 0.3f};
    for (size_t n = 0; n < PASSES; ++n) {
        clock_record.frame_delta = deltas[n % (sizeof deltas / sizeof deltas[0])];
        check(scroller_step() == 0);
    }
    const uint32_t white = 0xFFFFFF;
    for (int32_t x = 0; x < SCROLLER_VISIBLE; ++x) {
        check((strip->pixels[strip->rows[0] + x] & white) == white);
        check((strip->pixels[strip->rows[strip->height - 1] + x] & white) == white);
    }
    return 0;
}
