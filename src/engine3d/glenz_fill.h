// Translucent "glenz" faces: the FAST-CORRECT flat fill's pixels, with the
// polygon's colour added to each instead of stored. Red, green and blue
// saturate at 255 each on their own; byte 3 is kept.
#pragma once

#include "engine3d/renderer.h"

// Has the signature of poly::hook; set it with POLY_HOOK | POLY_SOLID.
void glenz_fill(poly* p, pixmap* target);
