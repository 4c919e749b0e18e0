// Our own "Error" box, for a display where the system's message box cannot
// show (an X server without core fonts, for one): drawn like the setup dialog,
// the message wrapped inside, one OK button. Return, Space, Escape, a click on
// OK and the close box dismiss it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixmap.h"
#include "platform/ui.h"
#include "shell/dialog_face.h"

// Where everything sits in a box for a given message, in face pixels.
struct error_box_layout {
    int32_t width, height;
    std::vector<std::string> lines; // the message, wrapped; a very long one cut with "..."
    int32_t text_x, text_y;         // the first line's top left
    dialog_rect ok;                 // the OK button
};
error_box_layout error_box_layout_of(const char* text);

// The face: the message and OK (the default button, focused), held down when
// pressed. pm should be at least layout.width x layout.height.
void error_box_draw(pixmap* pm, const error_box_layout& layout, bool pressed);

// Opens the box, centred and on top; null when no window can be had. Only one
// box is open at a time: opening another closes the first.
ui_window* error_box_open(const char* text, const char* title);
// 1 while the box is open, 0 once it was dismissed.
int error_box_showing();
// Opens the box and waits until it is dismissed. 1 when it was shown, 0 when
// no window could be made.
int error_box_run(const char* text, const char* title);
