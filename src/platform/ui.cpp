// The Windows UI services the demo relies on, rebuilt over SDL2: SDL's windows
// under the window table, SDL events turned into messages for the one queue
// (both in ui_queue.cpp), key state, cursor, message box and interrupts.
#include "platform/ui.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ui_queue.h"
#include "platform/ui_window.h"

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
constexpr key_run key_runs[] = {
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

// The pointer as last set, where the system cannot move the real one.
bool virtual_cursor = false;
int32_t cursor_x = 0, cursor_y = 0;

// Interrupts. A signal handler may only do what is safe there: it notes the
// signal in a lock-free atomic and writes a byte to a pipe. Waking the main
// thread from inside the handler is not possible (SDL_PushEvent takes locks,
// and the signal may land on any of our threads, so an interrupted poll on
// the main thread cannot be relied on). A thread of ours reads the pipe and
// pushes an event into SDL's queue, which wakes the main thread's wait
// wherever it waits; the event stays queued, so a wait begun just after the
// signal returns at once as well.
std::atomic<int> interrupt_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wake_pipe[2] = {-1, -1};
uint32_t wake_event = 0;
constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Keyboard input goes to the focused window; events that name no window
// (pushed by tests, or under drivers that track no focus) go to the newest
// visible one.
ui_window* event_window(uint32_t sdl_id) {
    if (sdl_id == 0) {
        if (SDL_Window* f = SDL_GetKeyboardFocus()) sdl_id = SDL_GetWindowID(f);
    }
    if (sdl_id != 0) {
        for (ui_window* w : ui_windows())
            if (w->sdl_id == sdl_id) return w;
        return nullptr;
    }
    for (auto it = ui_windows().rbegin(); it != ui_windows().rend(); ++it)
        if ((*it)->sdl) return *it;
    return nullptr;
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
            ui_enqueue(w, UI_KEYDOWN, vk, e.key.repeat ? (intptr_t(1) << 30) | 1 : 1);
        else
            ui_enqueue(w, UI_KEYUP, vk, intptr_t((1u << 31) | (1u << 30) | 1u));
        return;
    }
    case SDL_MOUSEMOTION: {
        // As on Windows, every move over a window asks it for its cursor.
        ui_window* w = event_window(e.motion.windowID);
        ui_enqueue(w, UI_SETCURSOR, 0, 0);
        ui_enqueue(w, UI_MOUSEMOVE, button_flags(), ui_pack_point(e.motion.x, e.motion.y));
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
        ui_enqueue(event_window(e.button.windowID), msg, button_flags(),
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
    case SDL_QUIT:
        // SDL asking us to end (signals come through ui_catch_interrupts
        // instead): every visible window is asked to close, as its close box
        // would.
        for (ui_window* w : ui_windows())
            if (w->sdl) ui_enqueue(w, UI_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

void poll_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e);
}

void on_interrupt(int sig) {
    const int saved = errno;
    interrupt_signal.store(sig, std::memory_order_relaxed);
    const char byte = 1;
    // A full pipe needs no more: a wake-up is on its way already.
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved;
}

// The system's words for the last thing it refused us.
char init_failure[256];
// Why the display would not open: each later try fails for the same reason.
char no_display_reason[256];

// Set while the system's message box shows. SDL shows it from a child
// process and waits for that child, deaf to our wake-ups.
std::atomic<bool> system_box_up{false};

// Ends the system's box: its process is the main thread's child (the program
// starts no other while the box shows). A copy of ours, it would take SIGTERM
// as we do, so it gets SIGKILL. Tried until the box is down, as the interrupt
// may come between the flag and the fork.
void end_system_box() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(getpid()), int(getpid()));
    while (system_box_up.load()) {
        if (std::FILE* f = std::fopen(path, "r")) {
            int child;
            while (std::fscanf(f, "%d", &child) == 1) kill(pid_t(child), SIGKILL);
            std::fclose(f);
        }
        SDL_Delay(20);
    }
}

void wake_on_interrupts(int fd, uint32_t type) {
    for (;;) {
        char byte;
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        SDL_Event e{};
        e.type = type; // not translated: it only ends the wait
        SDL_PushEvent(&e);
        end_system_box();
    }
}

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
    if (SDL_WasInit(SDL_INIT_EVENTS)) poll_events();
}

bool ui_system_make(ui_window* w, const char* title, int32_t x, int32_t y) {
    if (w->style & UI_HIDDEN) return true;
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (w->style & UI_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (w->style & UI_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
    if (w->style & UI_FULLSCREEN_DESKTOP) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int sx = x == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : x;
    const int sy = y == UI_CENTERED ? int(SDL_WINDOWPOS_CENTERED) : y;
    w->sdl = ui_test.no_shown_window
                 ? nullptr
                 : SDL_CreateWindow(title ? title : "", sx, sy, w->width, w->height, flags);
    if (!w->sdl) {
        ui_note_failure(ui_test.no_shown_window ? "no window (test)" : SDL_GetError());
        return false;
    }
    w->sdl_id = SDL_GetWindowID(w->sdl);
    return true;
}

void ui_system_show(ui_window* w) {
    if (!w->sdl) return;
    SDL_ShowWindow(w->sdl);
    // Take the focus so the window is the active one even where no window
    // manager hands it out.
    SDL_RaiseWindow(w->sdl);
    SDL_SetWindowInputFocus(w->sdl);
}

void ui_system_destroy(ui_window* w) {
    // SDL gives a fullscreen window its old size back before it destroys it,
    // and on X waits up to 100 ms for the window manager to agree, for
    // nothing when there is none. A window off the screen needs no answer.
    if (w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN)) ui_x11_unmap(w->sdl);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
}

int ui_set_fullscreen(ui_window* w, int on) {
    if (!ui_window_alive(w) || !w->sdl) return 0;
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

uint32_t ui_window_id(ui_window* w) {
    return ui_window_alive(w) ? w->sdl_id : 0;
}

int ui_get_message(ui_msg* out) {
    const ui_msg quit = {nullptr, UI_QUIT, 0, 0, 0};
    for (;;) {
        if (interrupt_signal.load(std::memory_order_relaxed)) {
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
        if (!interrupt_signal.load(std::memory_order_relaxed))
            SDL_WaitEventTimeout(nullptr, timeout);
    }
}

int ui_wait_message(uint32_t timeout_ms) {
    const bool events = SDL_WasInit(SDL_INIT_EVENTS);
    if (events) poll_events();
    if (ui_message_waiting()) return 1;
    if (!events || no_display()) {
        // Nothing comes from outside to wake us, and SDL would look every
        // millisecond: one sleep costs less.
        SDL_Delay(timeout_ms);
        if (events) poll_events();
        return ui_message_waiting() ? 1 : 0;
    }
    const uint64_t end = SDL_GetTicks64() + timeout_ms;
    for (;;) {
        poll_events();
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

uint32_t ui_virtual_key(int32_t k) {
    for (const key_run& r : key_runs)
        if (k >= r.first && k <= r.last) return uint32_t(r.vk + (k - r.first));
    return 0; // Alt and the rest arrive as system keys on Windows: not passed on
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
    if (w->sdl) SDL_GetWindowSize(w->sdl, &ww, &wh);
    if (width) *width = ww;
    if (height) *height = wh;
    return 1;
}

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

int ui_message_box(const char* text, const char* title) {
    if (!text) text = "";
    if (!title) title = "";
    // Standard error first, whatever the box does: a user who started us from
    // a terminal has the text to copy once the box is gone.
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s: %s%s", title, text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    if (no_display()) return 0;
    // Up before the look at the interrupt: one that comes after the look
    // finds it up.
    system_box_up.store(true);
    const bool shown = !ui_interrupted() && SDL_ShowSimpleMessageBox(0, title, text, nullptr) == 0;
    system_box_up.store(false);
    return shown && !ui_interrupted() ? 1 : 0;
}

void ui_catch_interrupts() {
    interrupt_signal.store(0, std::memory_order_relaxed);
    if (wake_pipe[0] < 0) {
        // Ours, not SDL's: SDL's own handler would turn SIGINT and SIGTERM
        // into the same request as the close box, which the setup dialog
        // rightly ignores, and it knows nothing of SIGHUP.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The queue is there before the first wake-up can be pushed.
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return;
        if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
        fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK); // the handler never blocks
        wake_event = SDL_RegisterEvents(1);
        if (wake_event == uint32_t(-1)) wake_event = SDL_USEREVENT;
        std::thread(wake_on_interrupts, wake_pipe[0], wake_event).detach();
    }
    for (int sig : interrupt_signals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = on_interrupt;
        sigemptyset(&act.sa_mask);
        // The second one is the system's; calls it breaks into on other
        // threads carry on.
        act.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(sig, &act, nullptr);
    }
}

int ui_interrupted() {
    return interrupt_signal.load(std::memory_order_relaxed);
}
