// End part: three pictures cross-faded in a window, a cross-fade into a
// fourth that zooms out to full screen, a pause, a fade to dark blue, and the
// end screen scrolling up through a band. It never ends by itself.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "image/pixmap.h"
#include "sound/clock.h"

// With MOTION_TICKS the final picture's fade takes a step a pass, as the
// original's did; otherwise a step a tick of song time (the same at one pass
// a tick).
int endpart_load(demo_clock* clock, pixmap* frame, scene_motion motion = MOTION_SMOOTH);
// Always 0; the shell ignores it and stays in this scene.
int endpart_step();

// Per channel: level/64 of a plus (63 - level)/64 of b, written to dst at
// (x, y); level 0..63, a level outside taken as the nearer end. a and b have
// the same size (a larger one counts only where both overlap). Clipped to dst.
void endpart_blend(pixmap* dst, int32_t x, int32_t y, const pixmap* a, const pixmap* b,
                   int32_t level);
// Nearest-neighbour stretch of all of src onto dst's rectangle x0..x1, y0..y1
// (ends exclusive), in 16.16 steps. Clipped to dst; an empty rectangle draws
// nothing.
void endpart_scale(pixmap* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const pixmap* src);
// One step of the final picture towards dark blue, shown on the frame.
void endpart_fade();

// Where the scene is: 0 slide show, 1 fade-out, 2 end screen; and the scroll.
int32_t endpart_phase();
float endpart_scroll();
// True once the end screen has stopped scrolling: the scene's last image.
bool endpart_finished();

// The end part as the shell runs it.
inline constexpr effect_export ENDPART_EFFECT = {
    .name = "end part",
    .load = [](const effect_context* c) { return endpart_load(c->clock, c->frame, c->motion); },
    .load_failure = "Unable to load endp files\n",
    .step = [](int32_t) { return endpart_step(); },
};
