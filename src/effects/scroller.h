// The one-line text scroller laid over the scenes: the text of
// "data/scroll.txt" moves right to left through a 330x20 strip framed by two
// white lines. "@cN " picks colour N (0 white, 1 red, 2 green, 3 blue), "@u"
// toggles the underline, "@@" prints an at sign.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

enum : int32_t {
    SCROLLER_VISIBLE = 320, // columns shown; the rest is the margin new characters appear in
    SCROLLER_TEXT_Y = 6,    // the font's top row in the strip
    SCROLLER_UNDERLINE = 14,
};

// Keeps the clock and the strip, draws the frame lines and loads the text;
// every scrolling state starts over. 0 when the text cannot be read. With
// MOTION_TICKS the strip moves as the original's did, a pixel each time the
// count crosses a step; otherwise by the pixels its exact position crossed,
// each character's pixels spread evenly over its time.
int scroller_load(demo_clock* clock, pixmap* strip, scene_motion motion = MOTION_SMOOTH);
// One pass: moves the strip as far as the clock's ticks since the last pass
// take it, bringing in each character as the one before has fully come out.
// Always 0.
int scroller_step();
// Pixels the strip has moved since the load.
int64_t scroller_moves();

// The scroller as the shell runs it: no scene of its own, the strip over all.
inline constexpr effect_export SCROLLER_EFFECT = {
    .name = "scroller",
    .load =
        [](const effect_context* c) {
            return scroller_load(c->clock, c->scroller_strip, c->motion);
        },
    .load_failure = "Unable to load scroll files\n",
    .step = [](int32_t) { return scroller_step(); },
    .scenes = 0,
};
