// Intro shrink: black bands close in from the top and the bottom, 48 rows
// each, while the scroller strip glides to row 192.
#pragma once

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

// Keeps the strip record: every step moves its row.
int shrink_load(demo_clock* clock, pixmap* target, strip_state* strip);
// 1 while the bands close; 0 on the call that completes them.
int shrink_step();

// The intro shrink as the shell runs it.
inline constexpr effect_export SHRINK_EFFECT = {
    .name = "intro shrink",
    .load = [](const effect_context* c) { return shrink_load(c->clock, c->frame, c->strip); },
    .load_failure = "Unable to shrink intro files\n",
    .step = [](int32_t) { return shrink_step(); },
};
