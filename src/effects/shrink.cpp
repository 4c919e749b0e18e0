#include "effects/shrink.h"

#include <algorithm>

#include "effects/effect.h"

namespace {

demo_clock* scene_clock;
pixmap* target;
strip_state* strip; // the shell's: the shrink moves the scroller down
float band = 0.0f;
float strip_row = -1.0f; // negative until the first call; the load leaves it alone
float strip_step = 0.0f;
float final_row = 192.0f;
int done = 0;

} // namespace

int shrink_load(demo_clock* c, pixmap* t, strip_state* scroller) {
    scene_clock = c;
    target = t;
    strip = scroller;
    band = 0.0f;
    final_row = 192.0f;
    done = 0;
    return 1;
}

int shrink_step() {
    const float d = scene_delta(scene_clock->frame_delta);
    if (strip_row < 0.0f) {
        // Start from wherever the strip is, and arrive with the bands.
        strip_row = float(strip->scroller_row);
        strip_step = (final_row - strip_row) / 48.0f;
    }
    if (band > 48.0f) band = 48.0f, strip_row = final_row, done = 1;
    pixmap_fill_rect(target, 0, 0, FRAME_WIDTH, int32_t(band), 0);
    pixmap_fill_rect(target, 0, int32_t(float(FRAME_HEIGHT - 1) - band), FRAME_WIDTH, FRAME_HEIGHT,
                     0);
    strip->scroller_row = std::clamp(int32_t(strip_row), 0, 220);
    band += 0.5f * d;
    strip_row += 0.5f * d * strip_step;
    return done ? 0 : 1;
}
