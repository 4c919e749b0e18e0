// The point morph: a chain of white wireframe objects (the box outline, a
// spiky star, a cube, a torus, a cone, nothing) inside the small box. Each
// object turns, then the lit pixels of its last image fly as single points
// to the lit pixels of the next object's first image. The pairing of the
// points is made once, at load.
#pragma once

#include <cstdint>
#include <span>

#include "effects/effect.h"
#include "engine3d/renderer.h"
#include "image/pixmap.h"
#include "sound/clock.h"

enum : int32_t {
    PMORPH_KEYS = 6,
    PMORPH_MAX_POINTS = 300, // the transformed-point buffer
};

// 1, or 0 when an object file cannot be loaded, an object has more points
// than the buffer, or memory runs out.
// With MOTION_TICKS the time a pass runs past a turn's, a morph's or a
// pause's end is dropped, as the original dropped it; otherwise it carries on
// into the next, so the scene lasts the same song time at any pass rate.
int pmorph_load(demo_clock* clock, pixmap* frame, renderer* small_renderer, pixmap* small_frame,
                scene_motion motion = MOTION_SMOOTH);
// 1 while the scene runs, 0 once its last key has turned.
int pmorph_step();

// The morph from key k to key k + 1, for the tests; none (count 0) from the
// last key or for a k outside 0..PMORPH_KEYS - 1.
struct pmorph_morph {
    int32_t count;
    std::span<const float> x, y;           // current positions
    std::span<const float> step_x, step_y; // per unit of morph time
};
pmorph_morph pmorph_morph_of(int32_t key);
int32_t pmorph_key();
int32_t pmorph_mode(); // 1 morph, 2 turn

// The point morph as the shell runs it.
inline constexpr effect_export PMORPH_EFFECT = {
    .name = "point morph",
    .load =
        [](const effect_context* c) {
            return pmorph_load(c->clock, c->frame, c->small_renderer, c->small_frame, c->motion);
        },
    .load_failure = "Unable to load pmorph files\n",
    .step = [](int32_t) { return pmorph_step(); },
};
