// A display driver with no screen: it keeps the last presented frame in
// memory and takes its keys from a script. The tests and the capture tool
// run the demo through it exactly as the real drivers are run.
#pragma once

#include <cstdint>

#include "display/display_driver.h"

// Name "Headless Driver v0.1 for ZEV".
extern const display_driver HEADLESS_DRIVER;

// The output as it stands: a pixmap of the open mode's size in the pixmap
// word layout (byte 0 red, 1 green, 2 blue) with byte 3 always 0xFF, so a row
// is ready-made RGBA. Opaque black where nothing was presented; null before
// the first open. Kept after close.
const pixmap* headless_frame();
// Blits that reached the output since the last open.
uint32_t headless_present_count();

// The key script: each call stands for one key message of the window
// (virtual-key codes, as the windowed driver's queue receives them).
void headless_key_down(uint32_t vk);
void headless_key_up(uint32_t vk);
void headless_set_caps_lock(int on);
