// The SDL platform's view of a window record (platform/ui_queue.h): its
// system window is an SDL window.
#pragma once

#include <SDL.h>

#include "platform/ui_queue.h"

// The window's SDL window; null for hidden host windows.
inline SDL_Window* sdl_window(const ui_window* w) {
    return static_cast<SDL_Window*>(w->system);
}
// Takes an X window off the screen at once, with no word to the window
// manager; nothing elsewhere.
void ui_x11_unmap(SDL_Window* sdl);
// Gives a new window the program's icon (ui_identity.cpp).
void ui_identify_window(SDL_Window* sdl);
// Keeps the system's words for a failure, for ui_error_text.
void ui_note_failure(const char* why);
// On X, a broken connection or a refused request nobody was ready for ends
// through ui_display_failed rather than Xlib's exit(); nothing elsewhere.
void ui_x11_watch();
// Alt+Enter and F11: a resizable window covers the desktop of its display (no
// mode change), or goes back to its own size and place.
void ui_toggle_fullscreen(ui_window* w);
// Called as events are read: a window not in the state last asked for (a
// window manager that answered an older request last, a screen whose mode
// changed under a window covering it) is asked again.
void ui_keep_fullscreen();
// On X, the screen's size as it is now; false elsewhere.
bool ui_x11_root_size(SDL_Window* sdl, int* width, int* height);
// On X, moves and sizes the window itself, past SDL (which leaves a
// fullscreen window's size alone); nothing elsewhere.
void ui_x11_place(SDL_Window* sdl, int x, int y, int width, int height);
