// Our own scaler: a canvas drawn into 32-bit window memory as a layout says
// (platform/canvas_memory.h), converted from its own format in the same pass,
// black outside the picture. Sharp scaling gives what linear sampling of the
// whole-factor blocks gives, nearest and integer what nearest sampling of
// the canvas gives, so a window drawn this way and one drawn by a GPU match.
// Touches no system: where a system hands us the window's memory, this fills it.
#pragma once

#include <cstdint>

#include "platform/canvas_memory.h"

// 32-bit window memory: each pixel one word, its 8-bit red, green and blue
// at the given shifts, the rest 0.
struct ui_scale_target {
    void* pixels;
    int32_t pitch; // bytes from one row to the next
    int32_t width, height;
    uint32_t red_shift, green_shift, blue_shift;
    bool bars_black; // the memory round the picture is black already: left alone
};

// Draws canvas c (bottom_up: its first memory row is the bottom line) into
// the whole target at the layout for the target's size and the scaling.
// 1, or 0 for a canvas format it does not know.
int ui_canvas_scale(const ui_canvas_memory& c, bool bottom_up, uint32_t scaling,
                    const ui_scale_target& target);
