// Picture viewer: a full-screen picture glides up from below, rests, and
// glides back down over the dark-blue background.
#pragma once

#include "image/pixmap.h"
#include "sound/clock.h"

int picview_load(demo_clock* clock, pixmap* target);
// 1 while the picture is on screen; 0 once it has left.
int picview_step();
