// The window record, the window table, the message queue and the window
// timers: the part of the UI services that is the same on every platform, in
// ui_queue.cpp, which every build compiles. A platform's own ui.cpp turns its
// system's events into messages through ui_enqueue and supplies the few calls
// at the end, which only its system can answer. Outside src/platform none of
// this is seen: there a window is only a name.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"

struct ui_canvas;

struct ui_window {
    void* system;       // the system's own window, as its platform keeps it; null for hidden hosts
    uint32_t system_id; // the system's name for it, where it has one
    uint32_t serial;
    uint32_t style;
    ui_procedure proc;
    void* user;
    int32_t width, height; // the size it was made with
    bool active;           // the last UI_ACTIVATEAPP flag sent to it
    bool destroying;
    bool fullscreen;   // covers the screen, as asked by ui_set_fullscreen (where the system
                       // does not keep that itself)
    ui_canvas* canvas; // null until ui_canvas_create
};

// True while w is a window that has been made and not yet destroyed.
bool ui_window_alive(const ui_window* w);
// Frees the window's canvas, if it has one; each platform's canvas supplies it,
// and the window table calls it as the window goes.
void ui_canvas_free(ui_window* w);

// The windows made and not yet destroyed, oldest first.
const std::vector<ui_window*>& ui_windows();
// Queues a message from the system for w; nothing when w is null.
void ui_enqueue(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2);
// Tells w it became active or not (UI_ACTIVATEAPP), once per change.
void ui_set_active(ui_window* w, bool active);
// True while a loop has a message to answer: the quit message, or anything
// queued but pointer motion.
bool ui_message_waiting();
// Milliseconds until the next window timer is due (0 when one is), at most a
// second; -1 when no timer is set.
int ui_timer_wait_ms();

// --- What each platform supplies -------------------------------------------

// The clock window timers run on, in milliseconds.
double ui_system_ms();
// Turns what the system has delivered into messages, when the queue is empty.
void ui_system_poll();
// The system's part of a new window, before its procedure gets UI_CREATE;
// false when the system makes none (the record is then deleted).
bool ui_system_make(ui_window* w, const char* title, int32_t x, int32_t y);
// Shows a window whose procedure took UI_CREATE.
void ui_system_show(ui_window* w);
// The system's part of a window on its way out: it has left the table and its
// canvas is freed; the record is deleted next.
void ui_system_destroy(ui_window* w);
