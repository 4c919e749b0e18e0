// The window record as the platform's own modules see it: the message system
// (ui_queue.cpp, with ui.cpp for SDL's part) makes and ends windows, the canvas
// (canvas.cpp) hangs its renderer on them. Outside src/platform a window is
// only a name.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/ui.h"

struct ui_canvas;

struct ui_window {
    SDL_Window* sdl; // null for hidden host windows
    uint32_t sdl_id;
    uint32_t serial;
    uint32_t style;
    ui_procedure proc;
    void* user;
    int32_t width, height; // for windows without an SDL window
    bool active;           // the last UI_ACTIVATEAPP flag sent to it
    bool destroying;
    ui_canvas* canvas; // null until ui_canvas_create
};

// True while w is a window that has been made and not yet destroyed.
bool ui_window_alive(const ui_window* w);
// Frees the window's canvas, if it has one; called as the window goes.
void ui_canvas_free(ui_window* w);
// Takes an X window off the screen at once, with no word to the window
// manager; nothing elsewhere.
void ui_x11_unmap(SDL_Window* sdl);
// Keeps the system's words for a failure, for ui_error_text.
void ui_note_failure(const char* why);
// On X, a broken connection or a refused request nobody was ready for ends
// through ui_display_failed rather than Xlib's exit(); nothing elsewhere.
void ui_x11_watch();
