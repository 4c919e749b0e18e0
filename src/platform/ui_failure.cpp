// What every build does when its display fails under it: one way out, the
// same for a lost connection, a refused request and a renderer that stops.
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/ui.h"

namespace {
void (*failure_handler)(const char*) = nullptr;
std::atomic<bool> lost{false};
std::atomic<bool> ending{false};
} // namespace

void ui_on_display_failure(void (*handler)(const char* message)) {
    failure_handler = handler;
}

int ui_display_lost() {
    return lost.load() ? 1 : 0;
}

void ui_display_failed(const char* message) {
    lost.store(true);
    // The way out may itself touch the broken display (a library's clean-up
    // at exit): a second failure ends at once rather than go round again.
    if (ending.exchange(true)) _exit(1);
    if (failure_handler) failure_handler(message);
    std::fprintf(stderr, "%s", message ? message : "The display failed\n");
    std::fflush(stderr);
    _exit(1);
}
