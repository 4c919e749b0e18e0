// The fullscreen display driver: an exact screen mode taken over through
// DirectDraw (our stand-in, platform/ddraw.h), the frame converted into
// the locked primary surface through tables built from its colour masks, the
// loop paced by the vertical-blank wait, and relative pointer input from a
// 20 ms timer that keeps the cursor at the centre.
#pragma once

#include <cstdint>

#include "display/display_driver.h"

struct ui_window;

// Name "DirectX 3+ Driver v 0.1 for ZEV".
extern const display_driver FULLSCREEN_DRIVER;

// The driver's error codes; error_text gives their messages.
enum : int32_t {
    FULLSCREEN_ERR_MEMORY = 1,
    FULLSCREEN_ERR_LIBRARY = 2,
    FULLSCREEN_ERR_ENTRY = 3,
    FULLSCREEN_ERR_WINDOW = 4,
    FULLSCREEN_ERR_OBJECT = 5,
    FULLSCREEN_ERR_COOPERATIVE = 6,
    FULLSCREEN_ERR_MODES = 7,
    FULLSCREEN_ERR_MODE = 8,
    FULLSCREEN_ERR_SURFACE = 9,
    FULLSCREEN_ERR_PIXEL_FORMAT = 10,
};

// For tests: the driver's window while open.
ui_window* fullscreen_driver_window();
