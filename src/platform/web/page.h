// What the browser platform's canvas tells its UI services. A page has one
// drawing surface, the <canvas id="screen"> element: the newest shown window
// owns it, as the topmost window owns the screen on a desktop.
#pragma once

#include <cstdint>

#include "platform/ui_queue.h"

// The window the page shows (the newest one not hidden), or null.
ui_window* page_window();
// The size the screen element takes on the page, in CSS pixels; 0 x 0 before
// anything was shown.
void page_element_size(int32_t* width, int32_t* height);
