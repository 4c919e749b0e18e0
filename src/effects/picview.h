// Picture viewer: a full-screen picture glides up from below, rests, and
// glides back down over the dark-blue background.
#pragma once

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

int picview_load(demo_clock* clock, pixmap* target);
// 1 while the picture is on screen; 0 once it has left.
int picview_step();

// The picture viewer as the shell runs it.
inline constexpr effect_export PICVIEW_EFFECT = {
    .name = "picture viewer",
    .load = [](const effect_context* c) { return picview_load(c->clock, c->frame); },
    .load_failure = "Unable to load picview files\n",
    .step = [](int32_t) { return picview_step(); },
};
