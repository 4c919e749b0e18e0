/*
 * Brightens the pixels under a polygon: glenz_fill splits the colour into bytes and passes them
 * through fast_fill_spans to add_span, which does the sum for each run.
 */
#include "engine3d/glenz_fill.h"

#include "engine3d/fast_drawer.h"

namespace {

struct rgb {
    uint32_t r, g, b;
};

void add_span(uint32_t* first, int32_t count, const void* ctx) {
    const rgb c = *static_cast<const rgb*>(ctx);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t px = first[i];
        uint32_t r = (px & 0xFF) + c.r;
        uint32_t g = (px >> 8 & 0xFF) + c.g;
        uint32_t b = (px >> 16 & 0xFF) + c.b;
        // 200 + 100 gives 300 and is cut to 255.
        r = r > 255 ? 255 : r;
        g = g > 255 ? 255 : g;
        b = b > 255 ? 255 : b;
        first[i] = (px & 0xFF000000u) | b << 16 | g << 8 | r;
    }
}

} // namespace

void glenz_fill(poly* p, pixmap* target) {
    // Split once per triangle so the bytes never carry into one another.
    const rgb c = {p->colour & 0xFF, p->colour >> 8 & 0xFF, p->colour >> 16 & 0xFF};
    fast_fill_spans(p, target, add_span, &c);
}
