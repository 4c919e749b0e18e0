// Interrupts: SIGINT, SIGTERM and SIGHUP ask the program to end, and a thread
// of ours wakes the main thread's wait when one comes. A program that has not
// ended a moment later (its main thread stuck in a call to a frozen display
// server) is ended there and then.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/sdl/ui_system_box.h"
#include "platform/ui.h"

namespace {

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
constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// How long the program has to end on its own after an interrupt. A pass and
// the shutdown take a fraction of it; a call blocked on a display server that
// no longer answers (SIGSTOPped, or its machine gone) takes for ever, and the
// call resumes after the handler, so the interrupt alone would not end it.
constexpr auto GRACE = std::chrono::milliseconds(1500);
// Each catch starts afresh: an interrupt caught before it no longer ends the
// program.
std::atomic<unsigned> catches{0};
std::atomic<bool> timed{false};

void on_interrupt(int sig) {
    const int saved = errno;
    interrupt_signal.store(sig, std::memory_order_relaxed);
    const char byte = 1;
    // A full pipe needs no more: a wake-up is on its way already.
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void wake_on_interrupts(int fd, uint32_t type) {
    for (;;) {
        char byte;
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The clock starts before anything that could block: the program
        // ends with the status the signal gives, as it would have uncaught,
        // and none of what is open gets a word in (its server may be frozen).
        const int sig = interrupt_signal.load(std::memory_order_relaxed);
        if (sig != 0 && !timed.exchange(true)) {
            const unsigned caught = catches.load();
            try {
                std::thread([sig, caught] {
                    std::this_thread::sleep_for(GRACE);
                    if (catches.load() == caught) _exit(128 + sig);
                }).detach();
            } catch (const std::system_error&) {
                // No thread to be had: the second interrupt is the system's.
            }
        }
        SDL_Event e{};
        e.type = type; // not translated: it only ends the wait
        SDL_PushEvent(&e);
        ui_end_system_box();
    }
}

} // namespace

void ui_catch_interrupts() {
    catches.fetch_add(1);
    timed.store(false);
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
    for (int sig : INTERRUPT_SIGNALS) {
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
