// The window record as the browser platform's own modules see it. A page has
// one drawing surface, the <canvas id="screen"> element: the newest shown
// window owns it, as the topmost window owns the screen on a desktop. Outside
// src/platform a window is only a name.
#pragma once

#include <cstdint>

#include "platform/ui.h"

struct ui_canvas;

struct ui_window {
    uint32_t serial;
    uint32_t style;
    ui_procedure proc;
    void* user;
    int32_t width, height; // the size it was made with
    bool active;           // the last UI_ACTIVATEAPP flag sent to it
    bool destroying;
    bool fullscreen;   // covers the page, as asked by ui_set_fullscreen
    ui_canvas* canvas; // null until ui_canvas_create
};

// True while w is a window that has been made and not yet destroyed.
bool ui_window_alive(const ui_window* w);
// Frees the window's canvas, if it has one; called as the window goes.
void ui_canvas_free(ui_window* w);
// The window the page shows (the newest one not hidden), or null.
ui_window* page_window();
// The size the screen element takes on the page, in CSS pixels; 0 x 0 before
// anything was shown.
void page_element_size(int32_t* width, int32_t* height);
