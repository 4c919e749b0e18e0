// Our stand-in for the Windows user-interface services, the same on every
// platform: windows with a procedure, one message queue on the main thread,
// window timers, key state, cursor and a message box. Keys arrive as Windows
// virtual-key codes so the drivers' translation table works unchanged, and a
// window is only a name: each platform's folder (sdl/, web/) answers these
// calls over its own system. Everything here runs on the main thread.
#pragma once

#include <cstdint>

struct ui_window;

// Message numbers are the Windows ones, to keep the callers recognisable.
enum : uint32_t {
    UI_CREATE = 0x0001,
    UI_DESTROY = 0x0002,
    UI_PAINT = 0x000F,       // shown, uncovered or resized: redraw if you keep no canvas up to date
    UI_CLOSE = 0x0010,       // the close box; default: destroy
    UI_QUIT = 0x0012,        // never dispatched to a window; p1 = exit code
    UI_ACTIVATEAPP = 0x001C, // p1 = 1 when the application becomes active, 0 when not
    UI_SETCURSOR = 0x0020,   // pointer entered; default shows the arrow
    UI_KEYDOWN = 0x0100,     // p1 = virtual-key code; p2 bit 30 = key was already down
    UI_KEYUP = 0x0101,       // p1 = virtual-key code
    UI_TIMER = 0x0113,       // p1 = timer identifier
    UI_MOUSEMOVE = 0x0200,   // p2 = ui_pack_point(x, y) in window pixels
    UI_LBUTTONDOWN = 0x0201,
    UI_LBUTTONUP = 0x0202,
    UI_RBUTTONDOWN = 0x0204,
    UI_RBUTTONUP = 0x0205,
};

// Window styles.
enum : uint32_t {
    UI_TOPMOST = 1,
    UI_RESIZABLE = 2,
    UI_HIDDEN = 4,             // never shown (a host for other windows)
    UI_FULLSCREEN_DESKTOP = 8, // covers the desktop, no frame
};

// Window position meaning "centre on the desktop".
constexpr int32_t UI_CENTERED = 0x2FFF0000;

using ui_procedure = intptr_t (*)(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2);

struct ui_msg {
    ui_window* window; // null for UI_QUIT and for posts without a window
    uint32_t message;
    uintptr_t p1;
    intptr_t p2;
    uint32_t serial; // which window, even if an address is reused
};

// Mouse positions travel as x in the low 16 bits and y in the high 16 bits.
constexpr intptr_t ui_pack_point(int32_t x, int32_t y) {
    return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}
constexpr int32_t ui_point_x(intptr_t p2) {
    return int16_t(uint16_t(uint32_t(p2) & 0xFFFF));
}
constexpr int32_t ui_point_y(intptr_t p2) {
    return int16_t(uint16_t(uint32_t(p2) >> 16));
}

// Starts the system's windows on first use; 1 or 0. Every call below that
// needs it calls it itself. With no display it fails, for the rest of the
// run: a system driver that shows nothing counts only when the user asked for
// it by name.
int ui_init();

// Windows. The procedure gets UI_CREATE before this returns; null on failure.
// width and height are the inner (client) size.
ui_window* ui_create_window(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t style, ui_procedure proc, void* user);
// Sends UI_DESTROY, then the window is gone. A null window is harmless.
void ui_destroy_window(ui_window* w);
// Covers the whole desktop without a frame (1), or back to the window's own
// size (0). 1 or 0.
int ui_set_fullscreen(ui_window* w, int on);
void* ui_window_user(ui_window* w);
intptr_t ui_default_procedure(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2);

// The message queue. Peek removes and returns 1, or returns 0 at once when
// nothing waits. Get blocks until a message comes and returns 0 for UI_QUIT;
// after an interrupt it returns 0 at once, every time, so no loop outlives one.
int ui_peek_message(ui_msg* out);
int ui_get_message(ui_msg* out);
// Waits up to timeout_ms for a message to answer: 1 as soon as the queue holds
// one (or the quit message is posted), 0 when the time is up. Pointer motion
// that comes meanwhile is queued but does not end the wait. Takes nothing out.
// Without a display (ui_has_display) it looks only before and after a sleep.
int ui_wait_message(uint32_t timeout_ms);
intptr_t ui_dispatch_message(const ui_msg* m);
// Peek and dispatch until nothing is left.
void ui_pump();
void ui_post_message(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2);
void ui_post_quit_message(int32_t code);

// Window timers arrive as UI_TIMER through the queue, on the main thread, and
// never pile up: a late timer is delivered once. Returns the identifier, or 0.
uint32_t ui_set_timer(ui_window* w, uint32_t id, uint32_t period_ms);
int ui_kill_timer(ui_window* w, uint32_t id);

// Key state and keys.
int ui_caps_lock(); // the toggled state of Caps Lock

// Cursor and desktop.
void ui_show_cursor(int show);
// Desktop coordinates; 1 or 0. Where the system cannot move the pointer (no
// display), the position set last is the position read back.
int ui_get_cursor_pos(int32_t* x, int32_t* y);
int ui_set_cursor_pos(int32_t x, int32_t y);
int ui_desktop_size(int32_t* width, int32_t* height); // the primary display; 1 or 0
int ui_window_size(ui_window* w, int32_t* width, int32_t* height);
// The inner width a window whose content is width pixels wide needs for its
// frame to show the title whole: width itself where the frame takes nothing
// from the title (a window manager's frame on X, a page), more where the
// program draws the frame itself and its buttons cover the end of a long
// title (Wayland's client-side decorations).
int32_t ui_frame_width(const char* title, int32_t width);

// The system's words for the last thing it refused us (a display that would
// not open, a window or canvas it would not make), for a message; "" when
// nothing was refused since the last call. Reading it forgets it, as the
// drivers' error_text does.
const char* ui_error_text();

// 1 when windows reach a screen a person sees (not a system driver that shows
// nothing, and on a desktop, DISPLAY or WAYLAND_DISPLAY is set).
int ui_has_display();
// The system's blocking message box with one OK button: 1 once it was shown
// and dismissed. The text goes to standard error first, always ("title:
// text"). Where the box cannot show (no display, or an X server without the
// core fonts it needs) the result is 0, so the caller may show a box of its
// own. An interrupt closes the box, or keeps it from showing.
int ui_message_box(const char* text, const char* title);

// The display failing under a running program: its connection broken (the X
// server gone), a request of ours it refused that nothing was ready for, or
// the system's graphics failing after start-up. The handler gets a message
// that names what happened, with the system's reason, and ends the program
// (it should not return). From the failure on, ui_has_display is 0, so a
// message box goes to standard error and nothing asks the lost display for
// more. Without a handler, or if it returns, the message goes to standard
// error and the process ends with status 1.
void ui_on_display_failure(void (*handler)(const char* message));
[[noreturn]] void ui_display_failed(const char* message);
// 1 once the display has failed.
int ui_display_lost();

// Interrupts: from this call on, SIGINT, SIGTERM and SIGHUP ask the program
// to end, each unless it is ignored when this is called (as under nohup, or
// SIGINT in a script's background job). A second one of the same kind ends
// the process the system's way, should the first not be heeded. Calling it
// again forgets an interrupt that came (tests).
void ui_catch_interrupts();
// The signal that asked the program to end, or 0.
int ui_interrupted();
