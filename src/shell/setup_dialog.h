// "Vellumine Setup": the small modal dialog that asks for window or
// fullscreen output before anything else is shown. It is owned by an
// invisible host window and returns the user's choice. We draw it ourselves
// (a grey dialog of the late nineties, in the built-in font) and show it,
// and read its keys and clicks, through the platform's windows and canvas.
#pragma once

#include <cstdint>

#include "image/pixmap.h"
#include "platform/ui.h"

// The dialog's messages, numbered as Windows numbers them.
enum : uint32_t {
    UI_INITDIALOG = 0x0110,
    UI_COMMAND = 0x0111, // p1 low 16 bits = control identifier
};

// Control identifiers of dialog 101.
enum : int32_t {
    SETUP_CANCEL = 2, // the close box and Escape
    SETUP_RUN = 1000,
    SETUP_FULLSCREEN = 1001,
    SETUP_WINDOW = 1002,
    SETUP_QUIT = 1003,
};

// Runs the dialog to its end: SETUP_FULLSCREEN or SETUP_WINDOW after Run
// (whichever button is checked), SETUP_QUIT after Quit or an interrupt. If
// the dialog cannot be shown, the outcome is as if Run: SETUP_WINDOW.
int32_t setup_run();

// The same dialog for a caller whose loop cannot wait (the browser's): shows
// it and returns at once, 1 when it is up. Its keys and clicks then arrive
// through the caller's own message pump, and setup_ended says when Run or
// Quit has closed it; setup_outcome says which. 0 when no window could be
// made: the dialog counts as ended, as if Run.
int setup_open();
int setup_ended();

// The dialog procedure: messages in, the outcome out through setup_outcome.
// The window may be null (tests); Run and Quit destroy it and post the quit
// message.
intptr_t setup_dialog_procedure(ui_window* dialog, uint32_t msg, uintptr_t p1, intptr_t p2);
// What setup_run would return now: SETUP_QUIT once Quit was chosen, else the
// output checked.
int32_t setup_outcome();

// The dialog's face: which radio button is checked, which control has the
// focus and which is held down (0 for none). Drawn at the top left of pm,
// which should be at least SETUP_WIDTH x SETUP_HEIGHT.
void setup_draw(pixmap* pm, int32_t checked, int32_t focus, int32_t pressed);

// The size of the dialog's face in pixels.
enum : int32_t { SETUP_WIDTH = 284, SETUP_HEIGHT = 303 };
