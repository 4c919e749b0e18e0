// Sphere: 256 white dots on a turning ball over the picture the intro left,
// growing from nothing, pulsing with the music and shrinking away again.
#pragma once

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

// 1 when the backdrop could be made, else 0.
int sphere_load(demo_clock* clock, pixmap* target);
// 1 while the sphere shows; 0 once it has shrunk to nothing.
int sphere_step();

// The sphere as the shell runs it: it waits for the song to pass order 7.
inline constexpr effect_export SPHERE_EFFECT = {
    .name = "sphere",
    .load = [](const effect_context* c) { return sphere_load(c->clock, c->frame); },
    .load_failure = "Unable to load sphere files\n",
    .step = [](int32_t) { return sphere_step(); },
    .start_position = 8,
};
