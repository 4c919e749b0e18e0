// The Windows UI services the demo relies on, rebuilt over SDL2: SDL's windows
// under the window table (ui_queue.cpp), the waits for messages, key state,
// cursor and desktop. SDL's events become messages in ui_events.cpp, the
// interrupts are caught in ui_interrupts.cpp and the message box is
// ui_system_box.cpp's.
#include "platform/ui.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/sdl/ui_events.h"
#include "platform/sdl/ui_window.h"
#include "platform/ui_testing.h"

namespace {

// The pointer as last set, where the system cannot move the real one.
bool virtual_cursor = false;
int32_t cursor_x = 0, cursor_y = 0;

// Why the display would not open: each later try fails for the same reason.
char no_display_reason[256];

bool no_display() {
    if (ui_display_lost()) return true;
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int ui_init() {
    // A display does not come within a run: one failed start answers for
    // the rest of it, without trying (and the system's libraries
    // complaining) again at every call.
    static bool failed = false;
    if (ui_display_lost()) return 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    if (failed) {
        ui_note_failure(no_display_reason);
        return 0;
    }
    failed = true;
    // Windows end on our say, not when the last one closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::snprintf(no_display_reason, sizeof no_display_reason, "%s", SDL_GetError());
        ui_note_failure(no_display_reason);
        return 0;
    }
    // SDL falls back to a driver that shows nothing when it finds no display;
    // a window there would reach nobody. Only when asked for is it used.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        std::snprintf(no_display_reason, sizeof no_display_reason,
                      "no display to show a window on (SDL found only its %s driver)", driver);
        ui_note_failure(no_display_reason);
        return 0;
    }
    failed = false;
    ui_x11_watch();
    SDL_StopTextInput(); // keys only; no text composition
    return 1;
}

double ui_system_ms() {
    return double(SDL_GetTicks64());
}

void ui_system_poll() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) ui_poll_events();
}

bool ui_system_make(ui_window* w, const char* title, int32_t x, int32_t y) {
    if (w->style & UI_HIDDEN) return true;
    // High-density aware: the canvas draws at the output's own pixels.
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (w->style & UI_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (w->style & UI_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
    if (w->style & UI_FULLSCREEN_DESKTOP) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int sx = x == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : x;
    const int sy = y == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : y;
    SDL_Window* sdl = ui_test.no_shown_window ? nullptr
                                              : SDL_CreateWindow(title ? title : "", sx, sy,
                                                                 w->width, w->height, flags);
    if (!sdl) {
        ui_note_failure(ui_test.no_shown_window ? "no window (test)" : SDL_GetError());
        return false;
    }
    ui_identify_window(sdl);
    w->system = sdl;
    w->system_id = SDL_GetWindowID(sdl);
    w->fullscreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    return true;
}

void ui_system_show(ui_window* w) {
    if (!sdl_window(w)) return;
    SDL_ShowWindow(sdl_window(w));
    // Take the focus so the window is the active one even where no window
    // manager hands it out.
    SDL_RaiseWindow(sdl_window(w));
    SDL_SetWindowInputFocus(sdl_window(w));
}

void ui_system_destroy(ui_window* w) {
    // SDL gives a fullscreen window its old size back before it destroys it,
    // and on X waits up to 100 ms for the window manager to agree, for
    // nothing when there is none. A window off the screen needs no answer.
    if (sdl_window(w) && (SDL_GetWindowFlags(sdl_window(w)) & SDL_WINDOW_FULLSCREEN))
        ui_x11_unmap(sdl_window(w));
    if (!sdl_window(w)) return;
    // On Wayland, libdecor can still hand a destroyed window's frame a
    // configure event, which SDL 2.26 then reads from the freed window (the
    // demo crashed so after the setup dialog, a time in three). Hidden, the
    // window has no frame and no surface on the screen, and its memory lasts
    // until the program ends.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "wayland") == 0) {
        SDL_HideWindow(sdl_window(w));
        return;
    }
    SDL_DestroyWindow(sdl_window(w));
}

namespace {

// Where each window was before it covered the desktop, by serial.
std::map<uint32_t, SDL_Rect> windowed_rects;
// When each window was last told its state, by serial.
std::map<uint32_t, uint64_t> fullscreen_applied_ms;
// Windows toggled since the events were last read, by serial.
std::map<uint32_t, bool> fullscreen_pending;
// How long the system has to carry out a change before it is made again.
constexpr uint64_t FULLSCREEN_ANSWER_MS = 300;

// The desktop the window covers: its display's bounds, within the X screen
// as it is now (SDL keeps the mode it saw at start, while xrandr may since
// have made the screen smaller).
bool desktop_of(SDL_Window* sdl, SDL_Rect* desk) {
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl), desk) != 0) return false;
    int root_w = 0, root_h = 0;
    if (ui_x11_root_size(sdl, &root_w, &root_h)) {
        desk->w = std::max(1, std::min(desk->w, root_w - desk->x));
        desk->h = std::max(1, std::min(desk->h, root_h - desk->y));
    }
    return true;
}

bool covers(SDL_Window* sdl, const SDL_Rect& desk) {
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    return width == desk.w && height == desk.h;
}

// Brings the system's window to the state the record asks for. Where no
// window manager takes the fullscreen request (a bare X server), the window
// covers the desktop by its own size and place, and takes its own back.
bool apply_fullscreen(ui_window* w) {
    SDL_Window* sdl = sdl_window(w);
    fullscreen_applied_ms[w->serial] = SDL_GetTicks64();
    fullscreen_pending.erase(w->serial);
    SDL_Rect desk;
    const bool has_desk = desktop_of(sdl, &desk);
    if (w->fullscreen && has_desk && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) &&
        (!covers(sdl, desk) || !windowed_rects.count(w->serial))) {
        // Its own size and place, for the way back; a window caught covering
        // the desktop on its way back from an earlier switch keeps the ones
        // it had.
        SDL_Rect& r = windowed_rects[w->serial];
        SDL_GetWindowPosition(sdl, &r.x, &r.y);
        SDL_GetWindowSize(sdl, &r.w, &r.h);
    }
    if (w->fullscreen) {
        if (has_desk) {
            SDL_SetWindowBordered(sdl, SDL_FALSE);
            if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) {
                // SDL leaves a fullscreen window's size alone.
                ui_x11_place(sdl, desk.x, desk.y, desk.w, desk.h);
            } else {
                SDL_SetWindowPosition(sdl, desk.x, desk.y);
                SDL_SetWindowSize(sdl, desk.w, desk.h);
            }
        }
        return SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    if (SDL_SetWindowFullscreen(sdl, 0) != 0) return false;
    const auto kept = windowed_rects.find(w->serial);
    if (kept != windowed_rects.end()) {
        const SDL_Rect r = kept->second;
        SDL_SetWindowBordered(sdl, SDL_TRUE);
        SDL_SetWindowSize(sdl, r.w, r.h);
        SDL_SetWindowPosition(sdl, r.x, r.y);
    }
    return true;
}

} // namespace

// The window's state is its record's, not SDL's: SDL's follows what the
// window manager last said, and in a quick run of presses that lags behind
// the requests, so a toggle read from it loses presses or repeats them.
int ui_set_fullscreen(ui_window* w, int on) {
    if (!ui_window_alive(w) || !sdl_window(w)) return 0;
    w->fullscreen = on != 0;
    return apply_fullscreen(w) ? 1 : 0;
}

// Each press turns the asked-for state over at once; the window is switched
// once the events read with it are done (ui_keep_fullscreen), since a switch
// waits on the system and a quick run of presses would queue up behind it.
void ui_toggle_fullscreen(ui_window* w) {
    if (!ui_window_alive(w) || !sdl_window(w) || !(w->style & UI_RESIZABLE)) return;
    w->fullscreen = !w->fullscreen;
    fullscreen_pending[w->serial] = true;
}

void ui_keep_fullscreen() {
    if (!fullscreen_pending.empty()) {
        for (ui_window* w : ui_windows())
            if (fullscreen_pending.count(w->serial) && sdl_window(w) && !w->destroying)
                apply_fullscreen(w);
        fullscreen_pending.clear();
    }
    static uint64_t looked_ms = 0;
    const uint64_t now = SDL_GetTicks64();
    if (now - looked_ms < 100) return;
    looked_ms = now;
    for (ui_window* w : ui_windows()) {
        SDL_Window* sdl = sdl_window(w);
        if (!sdl || w->destroying) continue;
        // Only windows that were switched, or made covering the screen.
        const auto applied = fullscreen_applied_ms.find(w->serial);
        if (applied == fullscreen_applied_ms.end() && !w->fullscreen) continue;
        SDL_Rect desk;
        if (!desktop_of(sdl, &desk)) continue;
        const bool sdl_full = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
        const bool full = sdl_full && covers(sdl, desk);
        const auto kept = windowed_rects.find(w->serial);
        int width = 0, height = 0;
        SDL_GetWindowSize(sdl, &width, &height);
        const bool own_size =
            kept != windowed_rects.end() && kept->second.w == width && kept->second.h == height;
        const bool windowed = !sdl_full && (!covers(sdl, desk) || own_size);
        if (w->fullscreen ? full : windowed) continue;
        if (applied != fullscreen_applied_ms.end() && now - applied->second < FULLSCREEN_ANSWER_MS)
            continue;
        // SDL takes a request for the state it believes in for done: it is
        // asked the other way first, so that the request goes out again.
        if (sdl_full == w->fullscreen && !w->fullscreen)
            SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        else if (sdl_full == w->fullscreen && !covers(sdl, desk) &&
                 applied != fullscreen_applied_ms.end() &&
                 now - applied->second > 3 * FULLSCREEN_ANSWER_MS)
            SDL_SetWindowFullscreen(sdl, 0);
        apply_fullscreen(w);
    }
}

uint32_t ui_window_id(ui_window* w) {
    return ui_window_alive(w) ? w->system_id : 0;
}

int ui_get_message(ui_msg* out) {
    const ui_msg quit = {nullptr, UI_QUIT, 0, 0, 0};
    for (;;) {
        if (ui_interrupted()) {
            *out = quit;
            return 0;
        }
        if (ui_peek_message(out)) return out->message != UI_QUIT;
        const int timeout = ui_timer_wait_ms();
        if (!ui_init()) {
            *out = quit;
            return 0;
        }
        // Looked at again: the peek may have taken the wake-up of an
        // interrupt that came after the first look. One that comes later
        // leaves its wake-up in SDL's queue and the wait returns at once.
        if (!ui_interrupted()) SDL_WaitEventTimeout(nullptr, timeout);
    }
}

int ui_wait_message(uint32_t timeout_ms) {
    const bool events = SDL_WasInit(SDL_INIT_EVENTS);
    if (events) ui_poll_events();
    if (ui_message_waiting()) return 1;
    if (!events || no_display()) {
        // Nothing comes from outside to wake us, and SDL would look every
        // millisecond: one sleep costs less.
        SDL_Delay(timeout_ms);
        if (events) ui_poll_events();
        return ui_message_waiting() ? 1 : 0;
    }
    const uint64_t end = SDL_GetTicks64() + timeout_ms;
    for (;;) {
        ui_poll_events();
        if (ui_message_waiting()) return 1;
        const uint64_t now = SDL_GetTicks64();
        if (now >= end) return 0;
        SDL_WaitEventTimeout(nullptr, int(end - now));
    }
}

int ui_caps_lock() {
    return (SDL_GetModState() & KMOD_CAPS) ? 1 : 0;
}

void ui_set_caps_lock(int on) {
    const SDL_Keymod m = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? (m | KMOD_CAPS) : (m & ~KMOD_CAPS)));
}

void ui_show_cursor(int show) {
    if (ui_init()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

int ui_get_cursor_pos(int32_t* x, int32_t* y) {
    if (!ui_init()) return 0;
    if (virtual_cursor) {
        if (x) *x = cursor_x;
        if (y) *y = cursor_y;
        return 1;
    }
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    if (x) *x = gx;
    if (y) *y = gy;
    return 1;
}

int ui_set_cursor_pos(int32_t x, int32_t y) {
    if (!ui_init()) return 0;
    virtual_cursor = SDL_WarpMouseGlobal(x, y) != 0;
    cursor_x = x;
    cursor_y = y;
    return 1;
}

int ui_desktop_size(int32_t* width, int32_t* height) {
    SDL_DisplayMode m;
    if (!ui_init() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    if (width) *width = m.w;
    if (height) *height = m.h;
    return 1;
}

int ui_window_size(ui_window* w, int32_t* width, int32_t* height) {
    if (!ui_window_alive(w)) return 0;
    int ww = w->width, wh = w->height;
    if (sdl_window(w)) SDL_GetWindowSize(sdl_window(w), &ww, &wh);
    if (width) *width = ww;
    if (height) *height = wh;
    return 1;
}

namespace {
// The system's words for the last thing it refused us.
char init_failure[256];
} // namespace

const char* ui_error_text() {
    static char given[sizeof init_failure];
    std::memcpy(given, init_failure, sizeof given);
    init_failure[0] = 0;
    return given;
}

void ui_note_failure(const char* why) {
    std::snprintf(init_failure, sizeof init_failure, "%s", why && *why ? why : "no reason given");
}

int ui_has_display() {
    return !no_display();
}
