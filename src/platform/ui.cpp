// The Windows UI services the demo relies on, rebuilt over SDL2. SDL events
// become window messages in one queue; procedures are called only from
// ui_dispatch_message (and for create/destroy, from the call that causes them),
// so every procedure runs on the main thread as on Windows.
#include "platform/ui.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <thread>
#include <vector>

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
    // canvas
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::vector<uint8_t> pixels;
    int32_t canvas_w, canvas_h, pitch;
};

namespace {

struct ui_timer {
    uint32_t serial; // 0: a timer without a window
    ui_window* window;
    uint32_t id;
    uint32_t period;
    uint64_t due;
};

std::vector<ui_window*> windows;
std::deque<ui_msg> queue;
std::vector<ui_timer> timers;
bool quit_posted = false;
int32_t quit_code = 0;
uint32_t next_serial = 1;
uint32_t presents = 0;
uint32_t windows_made = 0;
// The pointer as last set, where the system cannot move the real one.
bool virtual_cursor = false;
int32_t cursor_x = 0, cursor_y = 0;
std::chrono::steady_clock::time_point last_present{};

ui_window* find_serial(uint32_t serial) {
    for (ui_window* w : windows)
        if (w->serial == serial) return w;
    return nullptr;
}

bool alive(ui_window* w) {
    return w && std::find(windows.begin(), windows.end(), w) != windows.end();
}

// Keyboard input goes to the focused window; events that name no window
// (pushed by tests, or under drivers that track no focus) go to the newest
// visible one.
ui_window* event_window(uint32_t sdl_id) {
    if (sdl_id == 0) {
        if (SDL_Window* f = SDL_GetKeyboardFocus()) sdl_id = SDL_GetWindowID(f);
    }
    if (sdl_id != 0) {
        for (ui_window* w : windows)
            if (w->sdl_id == sdl_id) return w;
        return nullptr;
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->sdl) return *it;
    return nullptr;
}

void enqueue(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    if (!w) return;
    queue.push_back({w, msg, p1, p2, w->serial});
}

void set_active(ui_window* w, bool active) {
    if (!w || w->active == active) return;
    w->active = active;
    enqueue(w, UI_ACTIVATEAPP, active ? 1 : 0, 0);
}

uintptr_t button_flags() {
    const uint32_t b = SDL_GetMouseState(nullptr, nullptr);
    return (b & SDL_BUTTON_LMASK ? 1u : 0u) | (b & SDL_BUTTON_RMASK ? 2u : 0u);
}

void translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint32_t vk = ui_virtual_key(e.key.keysym.sym);
        if (vk == 0) return;
        ui_window* w = event_window(e.key.windowID);
        if (e.type == SDL_KEYDOWN)
            enqueue(w, UI_KEYDOWN, vk, e.key.repeat ? (intptr_t(1) << 30) | 1 : 1);
        else
            enqueue(w, UI_KEYUP, vk, intptr_t((1u << 31) | (1u << 30) | 1u));
        return;
    }
    case SDL_MOUSEMOTION: {
        // As on Windows, every move over a window asks it for its cursor.
        ui_window* w = event_window(e.motion.windowID);
        enqueue(w, UI_SETCURSOR, 0, 0);
        enqueue(w, UI_MOUSEMOVE, button_flags(), ui_pack_point(e.motion.x, e.motion.y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t msg;
        if (e.button.button == SDL_BUTTON_LEFT)
            msg = down ? UI_LBUTTONDOWN : UI_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            msg = down ? UI_RBUTTONDOWN : UI_RBUTTONUP;
        else
            return;
        enqueue(event_window(e.button.windowID), msg, button_flags(),
                ui_pack_point(e.button.x, e.button.y));
        return;
    }
    case SDL_WINDOWEVENT: {
        ui_window* w = event_window(e.window.windowID);
        if (!w) return;
        switch (e.window.event) {
        // Without a window manager no focus event may ever come, so being
        // shown counts as becoming active.
        case SDL_WINDOWEVENT_SHOWN:
            set_active(w, true);
            enqueue(w, UI_PAINT, 0, 0);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            set_active(w, true);
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            set_active(w, false);
            return;
        case SDL_WINDOWEVENT_ENTER:
            enqueue(w, UI_SETCURSOR, 0, 0);
            return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            enqueue(w, UI_PAINT, 0, 0);
            return;
        case SDL_WINDOWEVENT_CLOSE:
            enqueue(w, UI_CLOSE, 0, 0);
            return;
        default:
            return;
        }
    }
    case SDL_QUIT:
        // An interrupt or the desktop asking us to end: every visible window
        // is asked to close, as its close box would.
        for (ui_window* w : windows)
            if (w->sdl) enqueue(w, UI_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

void poll_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e);
}

void free_canvas(ui_window* w) {
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    w->texture = nullptr;
    w->renderer = nullptr;
    w->pixels.clear();
}

// Where the canvas lands inside an area of the given size: as large as fits,
// aspect kept, centred; the rest stays black.
SDL_Rect fit(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch) {
    if (cw <= 0 || ch <= 0 || area_w <= 0 || area_h <= 0) return {0, 0, 0, 0};
    int32_t w = area_w, h = int32_t(int64_t(area_w) * ch / cw);
    if (h > area_h) {
        h = area_h;
        w = int32_t(int64_t(area_h) * cw / ch);
    }
    return {(area_w - w) / 2, (area_h - h) / 2, w, h};
}

bool no_display() {
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int ui_init() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    // Windows end on our say, not when the last one closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 0;
    SDL_StopTextInput(); // keys only; no text composition
    return 1;
}

ui_window* ui_create_window(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t style, ui_procedure proc, void* user) {
    if (!proc || !ui_init()) return nullptr;
    ui_window* w = new ui_window{};
    w->serial = next_serial++;
    w->style = style;
    w->proc = proc;
    w->user = user;
    w->width = width;
    w->height = height;
    if (!(style & UI_HIDDEN)) {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (style & UI_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (style & UI_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
        if (style & UI_FULLSCREEN_DESKTOP) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        const int sx = x == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : x;
        const int sy = y == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : y;
        w->sdl = SDL_CreateWindow(title ? title : "", sx, sy, width, height, flags);
        if (!w->sdl) {
            delete w;
            return nullptr;
        }
        w->sdl_id = SDL_GetWindowID(w->sdl);
    }
    windows.push_back(w);
    ++windows_made;
    if (proc(w, UI_CREATE, 0, 0) == -1 || !alive(w)) {
        ui_destroy_window(w);
        return nullptr;
    }
    if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        // Take the focus so the window is the active one even where no window
        // manager hands it out.
        SDL_RaiseWindow(w->sdl);
        SDL_SetWindowInputFocus(w->sdl);
    }
    return w;
}

void ui_destroy_window(ui_window* w) {
    if (!alive(w) || w->destroying) return;
    w->destroying = true;
    w->proc(w, UI_DESTROY, 0, 0);
    const uint32_t serial = w->serial;
    std::erase_if(timers, [serial](const ui_timer& t) { return t.serial == serial; });
    std::erase_if(queue, [serial](const ui_msg& m) { return m.serial == serial; });
    windows.erase(std::find(windows.begin(), windows.end(), w));
    free_canvas(w);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    delete w;
}

int ui_set_fullscreen(ui_window* w, int on) {
    if (!alive(w) || !w->sdl) return 0;
    if (on) {
        // Where no window manager takes the fullscreen request (a bare X
        // server), the window covers the desktop by its own size and place.
        SDL_Rect desk;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w->sdl), &desk) == 0) {
            SDL_SetWindowBordered(w->sdl, SDL_FALSE);
            SDL_SetWindowPosition(w->sdl, desk.x, desk.y);
            SDL_SetWindowSize(w->sdl, desk.w, desk.h);
        }
    }
    return SDL_SetWindowFullscreen(w->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? 1 : 0;
}

uint32_t ui_windows_made() {
    return windows_made;
}

uint32_t ui_window_count() {
    return uint32_t(windows.size());
}

void* ui_window_user(ui_window* w) {
    return alive(w) ? w->user : nullptr;
}

uint32_t ui_window_id(ui_window* w) {
    return alive(w) ? w->sdl_id : 0;
}

intptr_t ui_default_procedure(ui_window* w, uint32_t msg, uintptr_t, intptr_t) {
    switch (msg) {
    case UI_CLOSE:
        ui_destroy_window(w);
        return 0;
    case UI_SETCURSOR:
        ui_show_cursor(1);
        return 1;
    default:
        return 0;
    }
}

int ui_peek_message(ui_msg* out) {
    if (queue.empty() && SDL_WasInit(SDL_INIT_EVENTS)) poll_events();
    if (!queue.empty()) {
        *out = queue.front();
        queue.pop_front();
        return 1;
    }
    if (quit_posted) {
        quit_posted = false;
        *out = {nullptr, UI_QUIT, uintptr_t(quit_code), 0, 0};
        return 1;
    }
    if (!timers.empty()) {
        const uint64_t now = SDL_GetTicks64();
        auto due =
            std::min_element(timers.begin(), timers.end(),
                             [](const ui_timer& a, const ui_timer& b) { return a.due < b.due; });
        if (due->due <= now) {
            due->due = now + due->period; // late ticks do not pile up
            *out = {due->window, UI_TIMER, due->id, 0, due->serial};
            return 1;
        }
    }
    return 0;
}

int ui_get_message(ui_msg* out) {
    for (;;) {
        if (ui_peek_message(out)) return out->message != UI_QUIT;
        int timeout = -1;
        if (!timers.empty()) {
            const uint64_t now = SDL_GetTicks64();
            uint64_t next = UINT64_MAX;
            for (const ui_timer& t : timers) next = std::min(next, t.due);
            timeout = next <= now ? 0 : int(std::min<uint64_t>(next - now, 1000));
        }
        if (!ui_init()) return 0;
        SDL_WaitEventTimeout(nullptr, timeout);
    }
}

intptr_t ui_dispatch_message(const ui_msg* m) {
    if (!m || m->message == UI_QUIT || m->serial == 0) return 0;
    ui_window* w = find_serial(m->serial);
    if (!w) return 0;
    return w->proc(w, m->message, m->p1, m->p2);
}

void ui_pump() {
    ui_msg m;
    while (ui_peek_message(&m)) ui_dispatch_message(&m);
}

void ui_post_message(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    if (w && !alive(w)) return;
    queue.push_back({w, msg, p1, p2, w ? w->serial : 0});
}

void ui_post_quit_message(int32_t code) {
    quit_posted = true;
    quit_code = code;
}

uint32_t ui_set_timer(ui_window* w, uint32_t id, uint32_t period_ms) {
    if (id == 0 || (w && !alive(w))) return 0;
    const uint32_t serial = w ? w->serial : 0;
    ui_kill_timer(w, id);
    timers.push_back({serial, w, id, period_ms, SDL_GetTicks64() + period_ms});
    return id;
}

int ui_kill_timer(ui_window* w, uint32_t id) {
    const uint32_t serial = alive(w) ? w->serial : 0;
    if (w && serial == 0) return 0;
    const size_t n =
        std::erase_if(timers, [&](const ui_timer& t) { return t.serial == serial && t.id == id; });
    return n ? 1 : 0;
}

int ui_caps_lock() {
    return (SDL_GetModState() & KMOD_CAPS) ? 1 : 0;
}

void ui_set_caps_lock(int on) {
    const SDL_Keymod m = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? (m | KMOD_CAPS) : (m & ~KMOD_CAPS)));
}

uint32_t ui_virtual_key(int32_t k) {
    if (k >= SDLK_a && k <= SDLK_z) return uint32_t(k - SDLK_a + 0x41);
    if (k >= SDLK_0 && k <= SDLK_9) return uint32_t(k - SDLK_0 + 0x30);
    if (k >= SDLK_F1 && k <= SDLK_F12) return uint32_t(k - SDLK_F1 + 0x70);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return uint32_t(k - SDLK_KP_1 + 0x61);
    switch (k) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_PRINTSCREEN:
        return 0x2C;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_LGUI:
        return 0x5B;
    case SDLK_RGUI:
        return 0x5C;
    case SDLK_APPLICATION:
        return 0x5D;
    case SDLK_KP_0:
        return 0x60;
    case SDLK_KP_MULTIPLY:
        return 0x6A;
    case SDLK_KP_PLUS:
        return 0x6B;
    case SDLK_KP_MINUS:
        return 0x6D;
    case SDLK_KP_PERIOD:
        return 0x6E;
    case SDLK_KP_DIVIDE:
        return 0x6F;
    case SDLK_NUMLOCKCLEAR:
        return 0x90;
    case SDLK_SCROLLLOCK:
        return 0x91;
    case SDLK_SEMICOLON:
        return 0xBA;
    case SDLK_EQUALS:
        return 0xBB;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_SLASH:
        return 0xBF;
    case SDLK_BACKQUOTE:
        return 0xC0;
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    default:
        return 0; // Alt and the rest arrive as system keys on Windows: not passed on
    }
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
    if (!alive(w)) return 0;
    int ww = w->width, wh = w->height;
    if (w->sdl) SDL_GetWindowSize(w->sdl, &ww, &wh);
    if (width) *width = ww;
    if (height) *height = wh;
    return 1;
}

int ui_canvas_create(ui_window* w, int32_t width, int32_t height, uint32_t format) {
    if (!alive(w) || !w->sdl || width <= 0 || height <= 0) return 0;
    uint32_t sdl_format;
    int32_t bytes;
    switch (format) {
    // The byte-order names: on little-endian machines these are ARGB8888 and
    // ABGR8888.
    case UI_PIXELS_ARGB8888:
        sdl_format = SDL_PIXELFORMAT_BGRA32, bytes = 4;
        break;
    case UI_PIXELS_PIXMAP:
        sdl_format = SDL_PIXELFORMAT_RGBA32, bytes = 4;
        break;
    case UI_PIXELS_RGB565:
        sdl_format = SDL_PIXELFORMAT_RGB565, bytes = 2;
        break;
    case UI_PIXELS_RGB555:
        sdl_format = SDL_PIXELFORMAT_RGB555, bytes = 2;
        break;
    default:
        return 0;
    }
    if (w->texture) SDL_DestroyTexture(w->texture);
    w->texture = nullptr;
    if (!w->renderer) {
        w->renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!w->renderer) w->renderer = SDL_CreateRenderer(w->sdl, -1, 0);
        if (!w->renderer) return 0;
    }
    w->texture =
        SDL_CreateTexture(w->renderer, sdl_format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!w->texture) return 0;
    SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE); // the unused byte stays unused
    SDL_SetTextureScaleMode(w->texture, SDL_ScaleModeNearest);
    w->canvas_w = width;
    w->canvas_h = height;
    w->pitch = width * bytes;
    try {
        w->pixels.assign(size_t(w->pitch) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        free_canvas(w);
        return 0;
    }
    return 1;
}

void* ui_canvas_pixels(ui_window* w, int32_t* pitch) {
    if (!alive(w) || !w->texture) return nullptr;
    if (pitch) *pitch = w->pitch;
    return w->pixels.data();
}

int ui_canvas_present(ui_window* w, uint32_t flags) {
    if (!alive(w) || !w->texture) return 0;
    if (flags & UI_PRESENT_BOTTOM_UP) {
        // Turned over on upload: a flipped copy at draw time is far slower in
        // SDL's software renderer.
        void* tex = nullptr;
        int tex_pitch = 0;
        if (SDL_LockTexture(w->texture, nullptr, &tex, &tex_pitch) != 0) return 0;
        for (int32_t y = 0; y < w->canvas_h; ++y)
            std::memcpy(static_cast<uint8_t*>(tex) + size_t(y) * size_t(tex_pitch),
                        w->pixels.data() + size_t(w->canvas_h - 1 - y) * size_t(w->pitch),
                        size_t(w->pitch));
        SDL_UnlockTexture(w->texture);
    } else if (SDL_UpdateTexture(w->texture, nullptr, w->pixels.data(), w->pitch) != 0) {
        return 0;
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
    const SDL_Rect dst = fit(ow, oh, w->canvas_w, w->canvas_h);
    SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
    SDL_RenderClear(w->renderer);
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &dst);
    // No present starts sooner than a 60 Hz period after the one before. With
    // vsync at 60 Hz the wait is already over when we get here; without it
    // (Xvfb, dummy) this keeps per-frame motion at its speed and spares a core.
    using namespace std::chrono;
    const auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / 60.0));
    const auto now = steady_clock::now();
    if (now < last_present + period) std::this_thread::sleep_until(last_present + period);
    last_present = steady_clock::now();
    SDL_RenderPresent(w->renderer);
    ++presents;
    return 1;
}

int ui_canvas_point(ui_window* w, int32_t wx, int32_t wy, int32_t* cx, int32_t* cy) {
    int32_t ww = 0, wh = 0;
    if (!alive(w) || !w->texture || !ui_window_size(w, &ww, &wh)) return 0;
    const SDL_Rect r = fit(ww, wh, w->canvas_w, w->canvas_h);
    if (r.w <= 0 || r.h <= 0) return 0;
    // Floor division, so points in the left and top bars come out negative.
    auto floor_div = [](int64_t a, int64_t b) {
        return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b));
    };
    if (cx) *cx = floor_div(int64_t(wx - r.x) * w->canvas_w, r.w);
    if (cy) *cy = floor_div(int64_t(wy - r.y) * w->canvas_h, r.h);
    return 1;
}

uint32_t ui_present_count() {
    return presents;
}

int ui_has_display() {
    return !no_display();
}

int ui_message_box(const char* text, const char* title) {
    if (!text) text = "";
    if (!title) title = "";
    if (!no_display() && SDL_ShowSimpleMessageBox(0, title, text, nullptr) == 0) return 1;
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s: %s%s", title, text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    return 0;
}
