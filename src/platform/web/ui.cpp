// The Windows UI services over a browser page. Keys and clicks arrive as DOM
// events, which become window messages for the one queue (ui_queue.cpp), on
// the page's one thread. A page never blocks: a modal loop has to be driven a
// frame at a time by its caller.
#include "platform/ui.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

#include "platform/ui_queue.h"
#include "platform/ui_testing.h"
#include "platform/web/page.h"

// clang-format off
// Fullscreen is the whole page. Where the browser lets a page keep Escape in
// fullscreen (the keyboard lock), it is kept: Escape then ends the demo as on
// the desktop, rather than only leaving the fullscreen. Asking outside a key
// or click is refused unless one came a moment before; the answer arrives
// later and is not waited for.
EM_JS(void, page_set_fullscreen, (int on), {
    var d = document;
    if (on && !d.fullscreenElement && d.documentElement.requestFullscreen) {
        d.documentElement.requestFullscreen().then(function() {
            if (navigator.keyboard && navigator.keyboard.lock)
                navigator.keyboard.lock(["Escape"]).catch(function() {});
        }).catch(function() {});
    }
    if (!on && d.fullscreenElement && d.exitFullscreen) d.exitFullscreen().catch(function() {});
});

EM_JS(int, page_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });

EM_JS(void, page_cursor, (int show), {
    var c = document.getElementById('screen');
    if (c) c.style.cursor = show ? 'default' : 'none';
});

EM_JS(int, page_width, (), { return window.innerWidth | 0; });
EM_JS(int, page_height, (), { return window.innerHeight | 0; });

// The text goes where the page shows messages (an element with the id
// "message"), and to the console.
EM_JS(int, page_message, (const char* text, const char* title), {
    var t = UTF8ToString(title), m = UTF8ToString(text);
    console.error(t + ": " + m);
    var e = document.getElementById('message');
    if (!e) return 0;
    e.textContent = (t ? t + ": " : "") + m;
    e.hidden = false;
    return 1;
});
// clang-format on

namespace {

bool listening = false;
bool caps_lock = false;
// A page cannot move the pointer: the position set last is the one read back.
int32_t cursor_x = 0, cursor_y = 0;

// The browsers' key codes are the Windows virtual-key codes, apart from three
// punctuation keys one browser numbers its own way. Only the keys the desktop
// passes on pass here (no Alt: Windows sends it as a system key).
uint32_t virtual_key_of(unsigned long code) {
    switch (code) {
    case 59:
        return 0xBA; // ;
    case 61:
        return 0xBB; // =
    case 173:
        return 0xBD; // -
    default:
        break;
    }
    const bool passed =
        (code >= 0x41 && code <= 0x5A) || (code >= 0x30 && code <= 0x39) ||
        (code >= 0x70 && code <= 0x7B) || (code >= 0x60 && code <= 0x6F && code != 0x6C) ||
        (code >= 0x20 && code <= 0x28) || code == 0x08 || code == 0x09 || code == 0x0D ||
        code == 0x10 || code == 0x11 || code == 0x13 || code == 0x14 || code == 0x1B ||
        code == 0x2C || code == 0x2D || code == 0x2E || (code >= 0x5B && code <= 0x5D) ||
        code == 0x90 || code == 0x91 || (code >= 0xBA && code <= 0xC0) ||
        (code >= 0xDB && code <= 0xDE);
    return passed ? uint32_t(code) : 0;
}

// The browser keeps its own keys: reload, fullscreen, the developer tools and
// anything with Control, Alt or Meta.
bool browser_key(const EmscriptenKeyboardEvent* e) {
    return e->ctrlKey || e->altKey || e->metaKey || e->keyCode == 0x74 || e->keyCode == 0x7A ||
           e->keyCode == 0x7B;
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
    // A letter tells the state of Caps Lock: upper case without Shift, or
    // lower case with it.
    const unsigned char k = static_cast<unsigned char>(e->key[0]);
    if (k && !e->key[1] && ((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z')))
        caps_lock = (k <= 'Z') != bool(e->shiftKey);
    // F is the page's own key, as a window manager's would be: it goes
    // fullscreen and back while the key event still counts as the user's.
    if (e->keyCode == 0x46 && !e->ctrlKey && !e->altKey && !e->metaKey) {
        if (type == EMSCRIPTEN_EVENT_KEYDOWN && !e->repeat) page_set_fullscreen(!page_fullscreen());
        return EM_TRUE;
    }
    const uint32_t vk = virtual_key_of(e->keyCode);
    if (vk == 0) return EM_FALSE;
    ui_window* w = page_window();
    if (type == EMSCRIPTEN_EVENT_KEYDOWN)
        ui_enqueue(w, UI_KEYDOWN, vk, e->repeat ? (intptr_t(1) << 30) | 1 : 1);
    else
        ui_enqueue(w, UI_KEYUP, vk, intptr_t((1u << 31) | (1u << 30) | 1u));
    return browser_key(e) ? EM_FALSE : EM_TRUE;
}

uintptr_t button_flags(const EmscriptenMouseEvent* e) {
    return (e->buttons & 1 ? 1u : 0u) | (e->buttons & 2 ? 2u : 0u);
}

// Positions on the screen element are window pixels: the window is the
// element, at the size it takes on the page.
EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    ui_window* w = page_window();
    if (!w) return EM_FALSE;
    const intptr_t at = ui_pack_point(int32_t(e->targetX), int32_t(e->targetY));
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        // As on Windows, every move over a window asks it for its cursor.
        ui_enqueue(w, UI_SETCURSOR, 0, 0);
        ui_enqueue(w, UI_MOUSEMOVE, button_flags(e), at);
        return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP: {
        const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
        if (e->button == 0)
            ui_enqueue(w, down ? UI_LBUTTONDOWN : UI_LBUTTONUP, button_flags(e), at);
        else if (e->button == 2)
            ui_enqueue(w, down ? UI_RBUTTONDOWN : UI_RBUTTONUP, button_flags(e), at);
        return EM_FALSE;
    }
    case EMSCRIPTEN_EVENT_DBLCLICK:
        page_set_fullscreen(!page_fullscreen());
        return EM_TRUE;
    default:
        return EM_FALSE;
    }
}

// A page hidden behind another tab is an inactive application.
EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    for (ui_window* w : ui_windows())
        if (!(w->style & UI_HIDDEN)) ui_set_active(w, !e->hidden);
    return EM_FALSE;
}

void listen() {
    if (listening) return;
    listening = true;
    const char* doc = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    emscripten_set_keydown_callback(doc, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(doc, nullptr, EM_TRUE, on_key);
    emscripten_set_mousedown_callback("#screen", nullptr, EM_TRUE, on_mouse);
    emscripten_set_mouseup_callback("#screen", nullptr, EM_TRUE, on_mouse);
    emscripten_set_mousemove_callback("#screen", nullptr, EM_TRUE, on_mouse);
    emscripten_set_dblclick_callback("#screen", nullptr, EM_TRUE, on_mouse);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on_visibility);
}

} // namespace

int ui_init() {
    listen();
    return 1;
}

double ui_system_ms() {
    return emscripten_get_now();
}

// The browser delivers events between frames, through the callbacks above.
void ui_system_poll() {}

bool ui_system_make(ui_window* w, const char*, int32_t, int32_t) {
    if (!(w->style & UI_HIDDEN) && ui_test.no_shown_window) return false;
    w->fullscreen = (w->style & UI_FULLSCREEN_DESKTOP) != 0;
    return true;
}

// Shown at once and, with no other application to share the page with,
// active at once.
void ui_system_show(ui_window* w) {
    if (w->style & UI_HIDDEN) return;
    ui_set_active(w, true);
    ui_enqueue(w, UI_PAINT, 0, 0);
}

// The window below, if any, shows again.
void ui_system_destroy(ui_window*) {
    if (ui_window* next = page_window()) ui_enqueue(next, UI_PAINT, 0, 0);
}

int ui_set_fullscreen(ui_window* w, int on) {
    if (!ui_window_alive(w) || (w->style & UI_HIDDEN)) return 0;
    w->fullscreen = on != 0;
    page_set_fullscreen(on);
    ui_enqueue(w, UI_PAINT, 0, 0);
    return 1;
}

uint32_t ui_window_id(ui_window* w) {
    return ui_window_alive(w) ? w->serial : 0;
}

// Events arrive only between frames, so there is nothing to wait for: with
// the queue empty the answer is the quit message, which ends a modal loop
// rather than hanging the page.
int ui_get_message(ui_msg* out) {
    if (ui_peek_message(out)) return out->message != UI_QUIT;
    *out = {nullptr, UI_QUIT, 0, 0, 0};
    return 0;
}

int ui_wait_message(uint32_t) {
    // A page never blocks: what the browser delivered is all there is.
    return ui_message_waiting() ? 1 : 0;
}

int ui_caps_lock() {
    return caps_lock ? 1 : 0;
}

void ui_set_caps_lock(int on) {
    caps_lock = on != 0;
}

void ui_show_cursor(int show) {
    page_cursor(show);
}

int ui_get_cursor_pos(int32_t* x, int32_t* y) {
    if (x) *x = cursor_x;
    if (y) *y = cursor_y;
    return 1;
}

int ui_set_cursor_pos(int32_t x, int32_t y) {
    cursor_x = x;
    cursor_y = y;
    return 1;
}

// The desktop is the page's visible area.
int ui_desktop_size(int32_t* width, int32_t* height) {
    if (width) *width = page_width();
    if (height) *height = page_height();
    return 1;
}

int ui_window_size(ui_window* w, int32_t* width, int32_t* height) {
    if (!ui_window_alive(w)) return 0;
    int32_t ww = w->width, wh = w->height;
    if (w == page_window()) {
        int32_t ew = 0, eh = 0;
        page_element_size(&ew, &eh);
        if (ew > 0 && eh > 0) ww = ew, wh = eh;
    }
    if (width) *width = ww;
    if (height) *height = wh;
    return 1;
}

// The page has no frame of its own round the canvas.
int32_t ui_frame_width(const char*, int32_t width) {
    return width;
}

const char* ui_error_text() {
    return "";
}

int ui_has_display() {
    return 1;
}

// A page gets no signals: closing its tab ends it, with nothing to tidy.
void ui_catch_interrupts() {}

int ui_interrupted() {
    return 0;
}

int ui_message_box(const char* text, const char* title) {
    if (!text) text = "";
    if (!title) title = "";
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s: %s%s", title, text, n && text[n - 1] == '\n' ? "" : "\n");
    return page_message(text, title);
}
