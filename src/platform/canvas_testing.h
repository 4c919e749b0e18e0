// What the tests of the canvas, and of the drivers that present through it,
// count. No production file includes this but the canvas's own.
#pragma once

#include <cstdint>

// Deadlines kept since start.
uint32_t ui_pace_count();
// Presents made since start.
uint32_t ui_present_count();
