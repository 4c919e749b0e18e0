// The windowed display driver: the frame shown in an always-on-top window,
// through a 32-bit bottom-up bitmap in memory (the DIB) that is uploaded and
// presented once per blit.
#pragma once

#include <cstdint>

#include "display/display_driver.h"

struct ui_window;

// Name "Win32GDI Driver v0.1 for ZEV".
extern const display_driver WINDOW_DRIVER;

enum : int32_t { WINDOW_ERR_CREATE = 4, WINDOW_ERR_BITMAP = 5 };

// The window's size as a whole multiple of the mode, for the next open; 0
// (the default) takes the largest that fits three quarters of the desktop.
void window_driver_set_scale(int32_t scale);

// For tests: the DIB memory while open (null otherwise), mode-sized, 4 bytes
// a pixel (blue, green, red, unused), rows of width * 4 bytes, the first row
// in memory being the bottom line of the picture.
const uint8_t* window_driver_dib(int32_t* width, int32_t* height);
// For tests: the driver's window while open.
ui_window* window_driver_window();
