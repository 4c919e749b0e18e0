// Sphere: 256 white dots on a turning ball over the picture the intro left,
// growing from nothing, pulsing with the music and shrinking away again.
#pragma once

#include "image/pixmap.h"
#include "sound/clock.h"

// 1 when the backdrop could be made, else 0.
int sphere_load(demo_clock* clock, pixmap* target);
// 1 while the sphere shows; 0 once it has shrunk to nothing.
int sphere_step();
