// The display driver contract: one constant record per driver, a name and a
// fixed row of operations. The shell picks a record after the setup dialog and
// from then on calls only through it. Drivers keep their state in module
// statics; the record carries none.
#pragma once

#include <cstdint>

#include "image/pixmap.h"

struct display_mode {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
};

struct display_driver {
    // Which driver this is, as its authors named it ("Win32GDI Driver v0.1 for ZEV").
    const char* name;
    // Lists the modes the driver can open, once (count -1 the first time, 0
    // after); the shell probes the fullscreen driver before the dialog. Null on failure.
    display_mode* (*probe)(int32_t* count);
    // Takes the output at a mode size, 1 or 0; the shell retries at 640x480.
    // format's low four bits pick the depth of a screen mode.
    int (*open)(int32_t width, int32_t height, const char* title, int32_t format);
    // Gives the output back (window gone, desktop mode restored) and posts the quit message.
    void (*close)();
    // The frame's one way out: a pixmap rectangle onto the output, clipped like pixmap_blit.
    void (*blit)(int32_t dx, int32_t dy, const pixmap* pm, int32_t sx, int32_t sy, int32_t w,
                 int32_t h);
    // Once a pass: services pending window messages (and waits for vblank where there is one).
    void (*update)();
    // What input the open output offers (0x40 a pointer, 0x0A keys), so a caller need not guess.
    int32_t (*input_caps)();
    // Whether a key (by translated code) is held now, for input read by polling.
    int32_t (*key_state)(int32_t key);
    // Oldest queued key-down, translated; 0 when none. The shell's Escape, pause and skip keys.
    int32_t (*get_key)();
    // The pointer's place on the output, where the driver tracks it; the demo reads none.
    int32_t (*mouse_x)();
    int32_t (*mouse_y)();
    // Motion summed since open, where the pointer is held at the centre (fullscreen).
    int32_t (*mouse_total_x)();
    int32_t (*mouse_total_y)();
    // Buttons held: bit 1 left, bit 2 right.
    int32_t (*mouse_buttons)();
    // Room left in the record for later operations, so drivers keep its layout; 0.
    int32_t (*spare0)();
    int32_t (*spare1)();
    int32_t (*spare2)();
    // The message for the last failed call, for whoever reports it; reading it resets the code.
    const char* (*error_text)();
};

// Both drivers translate Windows virtual-key codes through this one table.
extern const uint8_t DISPLAY_KEY_TABLE[256];

// The key queue and key states every driver keeps: up to 256 pending
// key-downs (as virtual-key codes) and 512 states by translated code.
struct key_input {
    uint32_t queue[256];
    int32_t count;
    int32_t state[512];
};

void key_input_clear_states(key_input* in);
void key_input_down(key_input* in, uint32_t vk); // queue (if room) and set the state
void key_input_up(key_input* in, uint32_t vk);
// Takes the oldest key-down; letters come upper-case while Shift is held or
// Caps Lock is on.
int32_t key_input_get(key_input* in, bool caps_lock);

// What a driver is told: keys, pointer, buttons and whether the demo has the
// focus. Each driver keeps one; the windowed drivers fill it from their
// window's messages (display/window_messages.h), the headless one from its script.
struct driver_input {
    key_input keys;
    bool app_active;
    int32_t pointer_flag; // set by a successful open
    int32_t input_flag;   // the second input flag, likewise
    int32_t x, y;         // pointer position
    int32_t total_x, total_y;
    int32_t buttons; // bit 1 left, bit 2 right
};

// The record's input slots over one driver's state. They read only; a driver
// with a window services its messages first, as the contract asks of
// key_state, mouse_x, mouse_y and mouse_buttons.
int32_t driver_input_caps(const driver_input* in);
int32_t driver_key_state(const driver_input* in, int32_t key);
int32_t driver_get_key(driver_input* in, bool caps_lock);
int32_t driver_mouse_x(const driver_input* in);
int32_t driver_mouse_y(const driver_input* in);
int32_t driver_mouse_total_x(const driver_input* in);
int32_t driver_mouse_total_y(const driver_input* in);
int32_t driver_mouse_buttons(const driver_input* in);

// The record's input slots over one driver's input, written once for every
// driver: a record takes them from driver_input_slots<its input, its service,
// its Caps Lock>. service runs first in the slots that read what is held now
// (keys, pointer, buttons), so a driver with a window answers from its
// pending messages.
template <driver_input& in, void (*service)(), bool (*caps_lock)()> struct driver_input_slots {
    static int32_t input_caps() { return driver_input_caps(&in); }
    static int32_t key_state(int32_t key) {
        service();
        return driver_key_state(&in, key);
    }
    static int32_t get_key() { return driver_get_key(&in, caps_lock()); }
    static int32_t mouse_x() {
        service();
        return driver_mouse_x(&in);
    }
    static int32_t mouse_y() {
        service();
        return driver_mouse_y(&in);
    }
    static int32_t mouse_total_x() { return driver_mouse_total_x(&in); }
    static int32_t mouse_total_y() { return driver_mouse_total_y(&in); }
    static int32_t mouse_buttons() {
        service();
        return driver_mouse_buttons(&in);
    }
};
