// The demo: the setup dialog (unless the command line chose the output),
// then the scenes until Escape or an interrupt.
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/fullscreen_driver.h"
#include "display/window_driver.h"
#include "platform/canvas.h"
#include "platform/ui.h"
#include "platform/ui_identity.h"
#include "shell/command_line.h"
#include "shell/data_files.h"
#include "shell/demo.h"
#include "shell/desktop_identity.h"
#include "sound/player.h"

namespace {

// A thread's stack is the process's stack limit unless it is given one:
// `ulimit -s 32` would leave the song's loader, SDL's audio thread and the
// sound server's own threads 32 KiB, too little for any of them. Every
// thread started from here on, ours and the libraries', gets this size.
constexpr size_t THREAD_STACK_BYTES = 8u << 20;

// The main thread's stack grows up to the soft limit as it stands when it
// grows, and software GL compiles its shaders on it: the limit is raised to
// the threads' size as far as the hard limit lets it. 1 when that is enough.
int own_thread_stacks() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, THREAD_STACK_BYTES) == 0)
            pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY ||
        stack.rlim_cur >= THREAD_STACK_BYTES)
        return 1;
    stack.rlim_cur = std::min<rlim_t>(THREAD_STACK_BYTES, stack.rlim_max);
    return setrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur >= THREAD_STACK_BYTES;
}

int demo_main(int argc, char** argv);

struct main_call {
    int argc;
    char** argv;
    int status;
};

void* demo_thread(void* arg) {
    main_call* call = static_cast<main_call*>(arg);
    call->status = demo_main(call->argc, call->argv);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Where the hard limit keeps the main thread's stack small, the demo runs
    // on a thread of the threads' size, and the main thread only waits.
    if (!own_thread_stacks()) {
        main_call call{argc, argv, 1};
        pthread_t thread;
        if (pthread_create(&thread, nullptr, demo_thread, &call) == 0) {
            pthread_join(thread, nullptr);
            return call.status;
        }
    }
    return demo_main(argc, argv);
}

namespace {

int demo_main(int argc, char** argv) {
    // Mistakes end here, before any window or sound opens.
    const command_line args = command_line_parse(argc, argv);
    if (!args.run) {
        return command_line_answer(args, stdout, stderr);
    }

    // The desktop entry's class and icon on every window, the dialog's too.
    ui_set_identity(DESKTOP_APP_ID, DESKTOP_ICON_RGBA, DESKTOP_ICON_SIZE);
    // Ctrl-C, a hang-up or a request to end from the session: Quit in the
    // dialog, Escape in the demo.
    ui_catch_interrupts();
    // A display that goes away under the dialog or the demo ends the program
    // as one that never opened does: sound stopped, the reason said, status 1.
    ui_on_display_failure(fatal_error);

    std::string data_dir, error;
    if (!data_find(args.data_dir, data_executable_path(), &data_dir, &error))
        fatal_error(error.c_str());

    window_driver_set_scale(args.scale);
    ui_canvas_set_scaling(args.scaling);
    player_set_mute(args.mute);
    const demo_options options = {
        .driver = args.output == shell_output::WINDOW       ? &WINDOW_DRIVER
                  : args.output == shell_output::FULLSCREEN ? &FULLSCREEN_DRIVER
                                                            : nullptr,
        .setup_dialog = args.output == shell_output::SETUP,
        .start_timer = true,
        .clock = nullptr,
        .data_dir = data_dir.c_str(),
        .motion = args.motion_ticks ? MOTION_TICKS : MOTION_SMOOTH,
    };
    demo_loop loop;
    // 0 here is Quit in the setup dialog: nothing is open yet.
    if (!demo_start(&options, &loop)) return 0;
    while (!ui_interrupted() && demo_pass(&loop)) {
    }
    demo_shutdown();
    return 0;
}

} // namespace
