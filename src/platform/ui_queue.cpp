// Windows, their procedures, one message queue and window timers, the same on
// every platform: procedures are called only from ui_dispatch_message (and for
// create/destroy, from the call that causes them), so every one runs on the
// main thread, as on Windows.
#include "platform/ui_queue.h"
#include "platform/ui_testing.h"

#include <algorithm>
#include <list>

namespace {

// A timer is identified by its window's serial together with its id, so two windows may use the
// same id without clashing.
struct ui_timer {
    uint32_t serial; // 0: a timer without a window
    ui_window* window;
    uint32_t id;
    uint32_t period;
    double due; // ms, ui_system_ms
};

// Windows that exist now; being in this list is what ui_window_alive means by alive.
std::vector<ui_window*> windows;
// A list, not a deque: a deque allocates when made, before main, where a
// process short of memory could only abort.
std::list<ui_msg> queue;
std::vector<ui_timer> timers;
bool quit_posted = false;
int32_t quit_code = 0;
// Starts at 1 because serial 0 marks messages and timers that have no window.
uint32_t next_serial = 1;
uint32_t windows_made = 0;

ui_window* find_serial(uint32_t serial) {
    for (ui_window* w : windows)
        if (w->serial == serial) return w;
    return nullptr;
}

} // namespace

ui_test_switches ui_test{};

const std::vector<ui_window*>& ui_windows() {
    return windows;
}

// Compares addresses only and never reads through w, so a pointer to a deleted window may be
// passed.
bool ui_window_alive(const ui_window* w) {
    return w && std::find(windows.begin(), windows.end(), w) != windows.end();
}

// Reads w->serial without a liveness check, so the caller must pass an existing window or null.
void ui_enqueue(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    if (!w) return;
    queue.push_back({w, msg, p1, p2, w->serial});
}

void ui_set_active(ui_window* w, bool active) {
    if (!w || w->active == active) return;
    w->active = active;
    ui_enqueue(w, UI_ACTIVATEAPP, active ? 1 : 0, 0);
}

bool ui_message_waiting() {
    // The pointer moving over a window in the background must not wake a
    // loop that waits for its next frame.
    return quit_posted || std::any_of(queue.begin(), queue.end(), [](const ui_msg& m) {
               return m.message != UI_MOUSEMOVE && m.message != UI_SETCURSOR;
           });
}

// Returns -1 without timers, 0 when one is due, otherwise whole milliseconds to the earliest, at
// most 1000. A timer due in 2500 ms gives 1000, so the caller has to ask again after waiting.
int ui_timer_wait_ms() {
    if (timers.empty()) return -1;
    const double now = ui_system_ms();
    double next = timers.front().due;
    for (const ui_timer& t : timers) next = std::min(next, t.due);
    return next <= now ? 0 : int(std::min(next - now, 1000.0));
}

ui_window* ui_create_window(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t style, ui_procedure proc, void* user) {
    if (!proc || !ui_init()) return nullptr;
    if ((style & UI_HIDDEN) && ui_test.no_hidden_window) return nullptr;
    ui_window* w = new ui_window{};
    w->serial = next_serial++;
    w->style = style;
    w->proc = proc;
    w->user = user;
    w->width = width;
    w->height = height;
    if (!ui_system_make(w, title, x, y)) {
        delete w;
        return nullptr;
    }
    windows.push_back(w);
    ++windows_made;
    // The window is already registered here, so its UI_CREATE handler can set timers and post
    // messages. The handler may refuse with -1 or destroy the window itself; in the second case
    // the destroy call below finds it gone and does nothing.
    if (proc(w, UI_CREATE, 0, 0) == -1 || !ui_window_alive(w)) {
        ui_destroy_window(w);
        return nullptr;
    }
    ui_system_show(w);
    return w;
}

void ui_destroy_window(ui_window* w) {
    if (!ui_window_alive(w) || w->destroying) return;
    // Keeps a UI_DESTROY handler that calls ui_destroy_window again from recursing.
    w->destroying = true;
    w->proc(w, UI_DESTROY, 0, 0);
    // The clean-up follows the handler, so timers and messages it added for this window go too,
    // and the list is searched only after the handler may have changed it.
    const uint32_t serial = w->serial;
    std::erase_if(timers, [serial](const ui_timer& t) { return t.serial == serial; });
    std::erase_if(queue, [serial](const ui_msg& m) { return m.serial == serial; });
    windows.erase(std::find(windows.begin(), windows.end(), w));
    ui_canvas_free(w);
    ui_system_destroy(w);
    delete w;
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

intptr_t ui_default_procedure(ui_window* w, uint32_t msg, uintptr_t, intptr_t) {
    switch (msg) {
    case UI_CLOSE:
        // w may be deleted once this returns, so a procedure that passes UI_CLOSE here must not
        // use it afterwards.
        ui_destroy_window(w);
        return 0;
    case UI_SETCURSOR:
        ui_show_cursor(1);
        return 1;
    default:
        return 0;
    }
}

// Serves queued messages first, then the quit message, then the earliest due timer. The system is
// polled only when the queue is empty.
int ui_peek_message(ui_msg* out) {
    if (queue.empty()) ui_system_poll();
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
        const double now = ui_system_ms();
        auto due =
            std::min_element(timers.begin(), timers.end(),
                             [](const ui_timer& a, const ui_timer& b) { return a.due < b.due; });
        if (due->due <= now) {
            // Counted from now, not from the missed time: with period 100 and due 1000, a look at
            // 1350 delivers one tick and sets the next for 1450.
            due->due = now + due->period; // late ticks do not pile up
            *out = {due->window, UI_TIMER, due->id, 0, due->serial};
            return 1;
        }
    }
    return 0;
}

intptr_t ui_dispatch_message(const ui_msg* m) {
    // Messages without a window, including ticks of windowless timers, reach no procedure; a loop
    // that wants them must inspect what ui_peek_message returned.
    if (!m || m->message == UI_QUIT || m->serial == 0) return 0;
    // Looked up by serial because a new window may have the address of a deleted one.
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

// Kept outside the queue, so messages already waiting are delivered first; a second call before
// delivery replaces the code.
void ui_post_quit_message(int32_t code) {
    quit_posted = true;
    quit_code = code;
}

uint32_t ui_set_timer(ui_window* w, uint32_t id, uint32_t period_ms) {
    if (id == 0 || (w && !ui_window_alive(w))) return 0;
    const uint32_t serial = w ? w->serial : 0;
    // Setting an existing id again replaces that timer and restarts its period.
    ui_kill_timer(w, id);
    timers.push_back({serial, w, id, period_ms, ui_system_ms() + period_ms});
    return id;
}

int ui_kill_timer(ui_window* w, uint32_t id) {
    const uint32_t serial = ui_window_alive(w) ? w->serial : 0;
    // Without this a dead window would yield serial 0 and remove a windowless timer with the same
    // id.
    if (w && serial == 0) return 0;
    const size_t n =
        std::erase_if(timers, [&](const ui_timer& t) { return t.serial == serial && t.id == id; });
    return n ? 1 : 0;
}
