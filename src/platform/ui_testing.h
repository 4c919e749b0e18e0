// What the tests of the UI services, and of what stands on them, reach past
// the contract for: failures to provoke and counts to read. No production
// file includes this.
#pragma once

#include <cstdint>

#include "platform/ui.h"

// Failures to provoke. All false: the platform as the demo runs on it.
struct ui_test_switches {
    bool no_hidden_window; // ui_create_window of a UI_HIDDEN window fails
    bool no_shown_window;  // the system makes no window to show
    bool no_canvas;        // ui_canvas_create fails
    // Frames as Wayland's client-side decorations draw them, whatever the
    // display (ui_frame_width).
    bool client_decorations;
};
extern ui_test_switches ui_test;

// Windows made since start, and windows alive now.
uint32_t ui_windows_made();
uint32_t ui_window_count();
// The system's name for a window (SDL's window id on the desktop, the serial
// in a page), for tests that hand system events to it; 0 for none.
uint32_t ui_window_id(ui_window* w);
// The keyboard itself never toggles Caps Lock where no one types.
void ui_set_caps_lock(int on);
