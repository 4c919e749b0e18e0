// Glenz vectors: a box opens in the middle of the screen while the top of the
// old picture slides away; in it a star-shaped solid of tinted glass flies in,
// turns and morphs between three shapes until the song moves on.
#pragma once

#include "effects/effect.h"
#include "engine3d/renderer.h"
#include "image/pixmap.h"
#include "sound/clock.h"

// 1, or 0 when the saved strip or the polygon record cannot be made.
int glenz_load(demo_clock* clock, pixmap* frame, renderer* small_renderer, pixmap* small_frame);
// 1 while the scene runs; 0 once the song has passed order position 14.
int glenz_step();

// The glenz as the shell runs it.
inline constexpr effect_export GLENZ_EFFECT = {
    .name = "glenz",
    .load =
        [](const effect_context* c) {
            return glenz_load(c->clock, c->frame, c->small_renderer, c->small_frame);
        },
    .load_failure = "Unable to load glenz files\n",
    .step = [](int32_t) { return glenz_step(); },
};
