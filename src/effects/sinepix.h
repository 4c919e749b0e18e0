// Sine pixels: inside the letterbox, a line fades in at the top edge of the
// box, then a trail of up to 4096 white pixels winds along a sum of sines
// until the song passes order 28, and shrinks away.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

int sinepix_load(demo_clock* clock, pixmap* target);
// 1 while running; 0 once the trail is gone.
int sinepix_step();

// The curve tables, in pixel-array offsets for the target's width.
enum : int32_t { SINEPIX_TABLE = 4096 };
struct sinepix_tables {
    int32_t path_x[SINEPIX_TABLE];
    int32_t path_y[SINEPIX_TABLE];
    int32_t wobble_x[SINEPIX_TABLE];
    int32_t wobble_y[SINEPIX_TABLE];
};
const sinepix_tables& sinepix_curve();
int32_t sinepix_trail_length();

// The sine pixels as the shell runs it.
inline constexpr effect_export SINEPIX_EFFECT = {
    .name = "sine pixels",
    .load = [](const effect_context* c) { return sinepix_load(c->clock, c->frame); },
    .load_failure = "Unable to load sine pixels files\n",
    .step = [](int32_t) { return sinepix_step(); },
};
