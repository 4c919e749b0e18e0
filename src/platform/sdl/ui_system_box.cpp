// The system's message box over SDL's, and the end of it on an interrupt.
#include "platform/sdl/ui_system_box.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/ui.h"

namespace {

// Set while the system's message box shows. SDL shows it from a child
// process and waits for that child, deaf to our wake-ups.
std::atomic<bool> system_box_up{false};

// Ends the system's box: its process is the main thread's child (the program
// starts no other while the box shows). A copy of ours, it would take SIGTERM
// as we do, so it gets SIGKILL. Tried until the box is down, as the interrupt
// may come between the flag and the fork.
} // namespace

void ui_end_system_box() {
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

int ui_message_box(const char* text, const char* title) {
    if (!text) text = "";
    if (!title) title = "";
    // Standard error first, whatever the box does: a user who started us from
    // a terminal has the text to copy once the box is gone.
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s: %s%s", title, text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    if (!ui_has_display()) return 0;
    // Up before the look at the interrupt: one that comes after the look
    // finds it up.
    system_box_up.store(true);
    const bool shown = !ui_interrupted() && SDL_ShowSimpleMessageBox(0, title, text, nullptr) == 0;
    system_box_up.store(false);
    return shown && !ui_interrupted() ? 1 : 0;
}
