// SDL's events turned into window messages for the one queue: keys through
// the table of virtual-key codes, the pointer, the buttons and what happens to
// a window.
#include "platform/sdl/ui_events.h"

#include <SDL.h>

#include "platform/sdl/ui_window.h"

namespace {

// SDL keys to Windows virtual-key codes: runs of keys whose codes follow in
// order (letters, digits, function keys, keypad digits), and single keys.
struct key_run {
    int32_t first, last; // SDL keycodes, both included
    uint8_t vk;          // the virtual-key code of first
};
constexpr key_run one(int32_t key, uint8_t vk) {
    return {key, key, vk};
}
// clang-format off
constexpr key_run KEY_RUNS[] = {
    {SDLK_a, SDLK_z, 0x41},         {SDLK_0, SDLK_9, 0x30},
    {SDLK_F1, SDLK_F12, 0x70},      {SDLK_KP_1, SDLK_KP_9, 0x61},
    one(SDLK_BACKSPACE, 0x08),      one(SDLK_TAB, 0x09),
    one(SDLK_RETURN, 0x0D),         one(SDLK_KP_ENTER, 0x0D),
    one(SDLK_LSHIFT, 0x10),         one(SDLK_RSHIFT, 0x10),
    one(SDLK_LCTRL, 0x11),          one(SDLK_RCTRL, 0x11),
    one(SDLK_PAUSE, 0x13),          one(SDLK_CAPSLOCK, 0x14),
    one(SDLK_ESCAPE, 0x1B),         one(SDLK_SPACE, 0x20),
    one(SDLK_PAGEUP, 0x21),         one(SDLK_PAGEDOWN, 0x22),
    one(SDLK_END, 0x23),            one(SDLK_HOME, 0x24),
    one(SDLK_LEFT, 0x25),           one(SDLK_UP, 0x26),
    one(SDLK_RIGHT, 0x27),          one(SDLK_DOWN, 0x28),
    one(SDLK_PRINTSCREEN, 0x2C),    one(SDLK_INSERT, 0x2D),
    one(SDLK_DELETE, 0x2E),         one(SDLK_LGUI, 0x5B),
    one(SDLK_RGUI, 0x5C),           one(SDLK_APPLICATION, 0x5D),
    one(SDLK_KP_0, 0x60),           one(SDLK_KP_MULTIPLY, 0x6A),
    one(SDLK_KP_PLUS, 0x6B),        one(SDLK_KP_MINUS, 0x6D),
    one(SDLK_KP_PERIOD, 0x6E),      one(SDLK_KP_DIVIDE, 0x6F),
    one(SDLK_NUMLOCKCLEAR, 0x90),   one(SDLK_SCROLLLOCK, 0x91),
    one(SDLK_SEMICOLON, 0xBA),      one(SDLK_EQUALS, 0xBB),
    one(SDLK_COMMA, 0xBC),          one(SDLK_MINUS, 0xBD),
    one(SDLK_PERIOD, 0xBE),         one(SDLK_SLASH, 0xBF),
    one(SDLK_BACKQUOTE, 0xC0),      one(SDLK_LEFTBRACKET, 0xDB),
    one(SDLK_BACKSLASH, 0xDC),      one(SDLK_RIGHTBRACKET, 0xDD),
    one(SDLK_QUOTE, 0xDE),
};
// clang-format on

// Keyboard input goes to the focused window; events that name no window
// (pushed by tests, or under drivers that track no focus) go to the newest
// visible one.
ui_window* event_window(uint32_t sdl_id) {
    if (sdl_id == 0) {
        if (SDL_Window* f = SDL_GetKeyboardFocus()) sdl_id = SDL_GetWindowID(f);
    }
    if (sdl_id != 0) {
        for (ui_window* w : ui_windows())
            if (w->system_id == sdl_id) return w;
        return nullptr;
    }
    for (auto it = ui_windows().rbegin(); it != ui_windows().rend(); ++it)
        if ((*it)->system) return *it;
    return nullptr;
}

uintptr_t button_flags() {
    const uint32_t b = SDL_GetMouseState(nullptr, nullptr);
    return (b & SDL_BUTTON_LMASK ? 1u : 0u) | (b & SDL_BUTTON_RMASK ? 2u : 0u);
}

// Alt+Enter and F11 are the platform's own: they switch the window to the
// whole screen and back, and the demo sees neither press nor release.
bool fullscreen_key(const SDL_KeyboardEvent& e) {
    const bool alt_enter =
        (e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER) && (e.keysym.mod & KMOD_ALT);
    return alt_enter || e.keysym.sym == SDLK_F11;
}

void translate_key(const SDL_KeyboardEvent& e) {
    if (fullscreen_key(e)) {
        if (e.type == SDL_KEYDOWN && !e.repeat) ui_toggle_fullscreen(event_window(e.windowID));
        return;
    }
    const uint32_t vk = ui_virtual_key(e.keysym.sym);
    if (vk == 0) return;
    ui_window* w = event_window(e.windowID);
    if (e.type == SDL_KEYDOWN)
        ui_enqueue(w, UI_KEYDOWN, vk, e.repeat ? (intptr_t(1) << 30) | 1 : 1);
    else
        ui_enqueue(w, UI_KEYUP, vk, intptr_t((1u << 31) | (1u << 30) | 1u));
}

void translate_button(const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    uint32_t msg;
    if (e.button == SDL_BUTTON_LEFT)
        msg = down ? UI_LBUTTONDOWN : UI_LBUTTONUP;
    else if (e.button == SDL_BUTTON_RIGHT)
        msg = down ? UI_RBUTTONDOWN : UI_RBUTTONUP;
    else
        return;
    ui_enqueue(event_window(e.windowID), msg, button_flags(), ui_pack_point(e.x, e.y));
}

void translate_window(const SDL_WindowEvent& e) {
    ui_window* w = event_window(e.windowID);
    if (!w) return;
    switch (e.event) {
    // Without a window manager no focus event may ever come, so being
    // shown counts as becoming active.
    case SDL_WINDOWEVENT_SHOWN:
        ui_set_active(w, true);
        ui_enqueue(w, UI_PAINT, 0, 0);
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        ui_set_active(w, true);
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        ui_set_active(w, false);
        return;
    case SDL_WINDOWEVENT_ENTER:
        ui_enqueue(w, UI_SETCURSOR, 0, 0);
        return;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        ui_enqueue(w, UI_PAINT, 0, 0);
        return;
    case SDL_WINDOWEVENT_CLOSE:
        ui_enqueue(w, UI_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(e.key);
        return;
    case SDL_MOUSEMOTION: {
        // As on Windows, every move over a window asks it for its cursor.
        ui_window* w = event_window(e.motion.windowID);
        ui_enqueue(w, UI_SETCURSOR, 0, 0);
        ui_enqueue(w, UI_MOUSEMOVE, button_flags(), ui_pack_point(e.motion.x, e.motion.y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(e.button);
        return;
    case SDL_WINDOWEVENT:
        translate_window(e.window);
        return;
    case SDL_QUIT:
        // SDL asking us to end (signals come through ui_catch_interrupts
        // instead): every visible window is asked to close, as its close box
        // would.
        for (ui_window* w : ui_windows())
            if (w->system) ui_enqueue(w, UI_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

} // namespace

void ui_poll_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e);
    // After the whole queue: a run of presses comes to one switch.
    ui_keep_fullscreen();
}

uint32_t ui_virtual_key(int32_t k) {
    for (const key_run& r : KEY_RUNS)
        if (k >= r.first && k <= r.last) return uint32_t(r.vk + (k - r.first));
    return 0; // Alt and the rest arrive as system keys on Windows: not passed on
}
