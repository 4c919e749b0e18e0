// The demo's opening, five sub-scenes of one step: a dark-blue curtain closes
// over the black frame and turns the scroller on (0), the logo fades in (1),
// the greetings appear through an animated mask (2), slide out (3), and the
// scroller strip slides down the screen (4). Sub-scenes 2 to 4 wait for the
// song to reach their order position.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

enum : uint32_t {
    INTRO_EDGE = 0x00FFFFFF, // the curtain's leading lines
};

enum : int32_t {
    INTRO_GREETS_Y = 130, // the frame row of the greetings picture's top
    INTRO_CELL = 16,      // side of a mask cell and of a mask frame
    INTRO_MASK_FRAMES = 11,
    INTRO_CELL_COLUMNS = 20,
    INTRO_CELL_ROWS = 7, // the seventh row is timed but lies below the frame
};

// Loads "data/intro/logo.gif", "data/intro/greets.gif" and
// "data/intro/blowii.scx" and prepares the fade and the cell timers; every
// intro state starts over. 0 when an asset is missing, damaged or too small
// for the places the intro reads (logo as wide as the 320x240 target and no
// taller, greetings at least 320x96, mask at least 176x16), or memory runs out.
// Keeps the strip record and turns the scroller off; the steps turn it on and
// move it. With MOTION_TICKS the logo fade, the greetings' and the strip's
// slides step once a pass, as the original's did; otherwise by the song time
// of each pass, in ticks (the same at one pass a tick).
int intro_load(demo_clock* clock, pixmap* target, strip_state* strip,
               scene_motion motion = MOTION_SMOOTH);
// One pass of sub-scene sub (0..4): 0 when it is over. Any other number does
// nothing and returns 1.
int intro_step(int32_t sub);

// The intro as the shell runs it: its five sub-scenes open the sequence.
inline constexpr const char* INTRO_SCENE_NAMES[] = {"intro curtain", "intro logo", "intro mask",
                                                    "intro greetings", "intro strip"};
inline constexpr effect_export INTRO_EFFECT = {
    .name = "intro",
    .load =
        [](const effect_context* c) { return intro_load(c->clock, c->frame, c->strip, c->motion); },
    .load_failure = "Unable to load intro files\n",
    .step = intro_step,
    .scenes = 5,
    .scene_names = INTRO_SCENE_NAMES,
};
