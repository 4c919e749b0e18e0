// Any bytes as the scroller's text, read from data/scroll.txt through the host
// device: the colour and underline commands, a command cut off by the end of
// the text, every glyph drawn into the margin. The text is run through about
// once and a half, the passes alternating quick and slow clocks; the strip's
// frame lines, which nothing but the load draws in the visible part, must
// stay whole. It works in a scratch folder of its own, so the corpus and
// artifact paths it is given must be absolute.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "effects/scroller.h"
#include "fuzz_input.h"

namespace {

demo_clock clock_record{};
pixmap* strip = nullptr;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet();
    char tmpl[] = "/tmp/vellumine_fuzz_scroller_XXXXXX";
    static const std::filesystem::path dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    std::atexit([] { std::filesystem::remove_all(dir); });
    device_select(&stdio_device, 2);
    strip = pixmap_create(330, 20, PIXMAP_CLEAR);
    check(strip != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen("data/scroll.txt", "wb");
    check(f != nullptr);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!scroller_load(&clock_record, strip)) return 0;
    // A quick pass brings a character in every second pass; the slow ones
    // shift it a pixel at a time.
    static const float deltas[] = {100.0f, 100.0f, 100.0f, 0.5f, 1.3f, 0.0f, 7.0f};
    const size_t passes = 3 * size + 64;
    for (size_t n = 0; n < passes; ++n) {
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
