// The Windows UI services over a browser page. Keys and clicks arrive as DOM
// events, which become window messages in one queue; procedures run only from
// ui_dispatch_message (and for create/destroy, from the call that causes
// them), on the page's one thread, as on Windows. A page never blocks: a
// modal loop has to be driven a frame at a time by its caller.
#include "platform/ui.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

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

struct ui_timer {
    uint32_t serial; // 0: a timer without a window
    ui_window* window;
    uint32_t id;
    uint32_t period;
    double due; // ms, emscripten_get_now
};

std::vector<ui_window*> windows;
std::list<ui_msg> queue;
std::vector<ui_timer> timers;
bool quit_posted = false;
int32_t quit_code = 0;
uint32_t next_serial = 1;
uint32_t windows_made = 0;
bool listening = false;
bool caps_lock = false;
// A page cannot move the pointer: the position set last is the one read back.
int32_t cursor_x = 0, cursor_y = 0;

ui_window* find_serial(uint32_t serial) {
    for (ui_window* w : windows)
        if (w->serial == serial) return w;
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
        enqueue(w, UI_KEYDOWN, vk, e->repeat ? (intptr_t(1) << 30) | 1 : 1);
    else
        enqueue(w, UI_KEYUP, vk, intptr_t((1u << 31) | (1u << 30) | 1u));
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
        enqueue(w, UI_SETCURSOR, 0, 0);
        enqueue(w, UI_MOUSEMOVE, button_flags(e), at);
        return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP: {
        const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
        if (e->button == 0)
            enqueue(w, down ? UI_LBUTTONDOWN : UI_LBUTTONUP, button_flags(e), at);
        else if (e->button == 2)
            enqueue(w, down ? UI_RBUTTONDOWN : UI_RBUTTONUP, button_flags(e), at);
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
    for (ui_window* w : windows)
        if (!(w->style & UI_HIDDEN)) set_active(w, !e->hidden);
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

ui_test_switches ui_test{};

bool ui_window_alive(const ui_window* w) {
    return w && std::find(windows.begin(), windows.end(), w) != windows.end();
}

ui_window* page_window() {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!((*it)->style & UI_HIDDEN) && !(*it)->destroying) return *it;
    return nullptr;
}

int ui_init() {
    listen();
    return 1;
}

ui_window* ui_create_window(const char*, int32_t, int32_t, int32_t width, int32_t height,
                            uint32_t style, ui_procedure proc, void* user) {
    if (!proc || !ui_init()) return nullptr;
    if ((style & UI_HIDDEN) ? ui_test.no_hidden_window : ui_test.no_shown_window) return nullptr;
    ui_window* w = new ui_window{};
    w->serial = next_serial++;
    w->style = style;
    w->proc = proc;
    w->user = user;
    w->width = width;
    w->height = height;
    w->fullscreen = (style & UI_FULLSCREEN_DESKTOP) != 0;
    windows.push_back(w);
    ++windows_made;
    if (proc(w, UI_CREATE, 0, 0) == -1 || !ui_window_alive(w)) {
        ui_destroy_window(w);
        return nullptr;
    }
    // Shown at once and, with no other application to share the page
    // with, active at once.
    if (!(style & UI_HIDDEN)) {
        set_active(w, true);
        enqueue(w, UI_PAINT, 0, 0);
    }
    return w;
}

void ui_destroy_window(ui_window* w) {
    if (!ui_window_alive(w) || w->destroying) return;
    w->destroying = true;
    w->proc(w, UI_DESTROY, 0, 0);
    const uint32_t serial = w->serial;
    std::erase_if(timers, [serial](const ui_timer& t) { return t.serial == serial; });
    std::erase_if(queue, [serial](const ui_msg& m) { return m.serial == serial; });
    windows.erase(std::find(windows.begin(), windows.end(), w));
    ui_canvas_free(w);
    delete w;
    // The window below, if any, shows again.
    if (ui_window* next = page_window()) enqueue(next, UI_PAINT, 0, 0);
}

int ui_set_fullscreen(ui_window* w, int on) {
    if (!ui_window_alive(w) || (w->style & UI_HIDDEN)) return 0;
    w->fullscreen = on != 0;
    page_set_fullscreen(on);
    enqueue(w, UI_PAINT, 0, 0);
    return 1;
}

uint32_t ui_windows_made() {
    return windows_made;
}

uint32_t ui_window_count() {
    return uint32_t(windows.size());
}

void* ui_window_user(ui_window* w) {
    return ui_window_alive(w) ? w->user : nullptr;
}

uint32_t ui_window_id(ui_window* w) {
    return ui_window_alive(w) ? w->serial : 0;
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
        const double now = emscripten_get_now();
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
    return quit_posted || std::any_of(queue.begin(), queue.end(), [](const ui_msg& m) {
               return m.message != UI_MOUSEMOVE && m.message != UI_SETCURSOR;
           });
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
    if (w && !ui_window_alive(w)) return;
    queue.push_back({w, msg, p1, p2, w ? w->serial : 0});
}

void ui_post_quit_message(int32_t code) {
    quit_posted = true;
    quit_code = code;
}

uint32_t ui_set_timer(ui_window* w, uint32_t id, uint32_t period_ms) {
    if (id == 0 || (w && !ui_window_alive(w))) return 0;
    const uint32_t serial = w ? w->serial : 0;
    ui_kill_timer(w, id);
    timers.push_back({serial, w, id, period_ms, emscripten_get_now() + period_ms});
    return id;
}

int ui_kill_timer(ui_window* w, uint32_t id) {
    const uint32_t serial = ui_window_alive(w) ? w->serial : 0;
    if (w && serial == 0) return 0;
    const size_t n =
        std::erase_if(timers, [&](const ui_timer& t) { return t.serial == serial && t.id == id; });
    return n ? 1 : 0;
}

int ui_caps_lock() {
    return caps_lock ? 1 : 0;
}

void ui_set_caps_lock(int on) {
    caps_lock = on != 0;
}

// SDL's key codes are the ASCII codes for the keys that have one; the page's
// own keys come by their browser code, above.
uint32_t ui_virtual_key(int32_t k) {
    if (k >= 'a' && k <= 'z') return uint32_t(k - 'a' + 0x41);
    if (k >= '0' && k <= '9') return uint32_t(k);
    switch (k) {
    case 8:
    case 9:
    case 13:
    case 27:
    case 32:
        return uint32_t(k);
    default:
        return 0;
    }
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
