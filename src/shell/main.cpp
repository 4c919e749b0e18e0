// The demo: the setup dialog, then the scenes until Escape.
#include "shell/demo.h"

int main() {
    const demo_options options = {
        .driver = nullptr,
        .setup_dialog = true,
        .start_timer = true,
        .clock = nullptr,
    };
    demo_loop loop;
    // 0 here is Quit in the setup dialog: nothing is open yet.
    if (!demo_start(&options, &loop)) return 0;
    while (demo_pass(&loop)) {
    }
    demo_shutdown();
    return 0;
}
