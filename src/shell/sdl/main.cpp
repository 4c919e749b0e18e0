// The demo: the setup dialog (unless the command line chose the output),
// then the scenes until Escape or an interrupt.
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

int main(int argc, char** argv) {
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
    };
    demo_loop loop;
    // 0 here is Quit in the setup dialog: nothing is open yet.
    if (!demo_start(&options, &loop)) return 0;
    while (!ui_interrupted() && demo_pass(&loop)) {
    }
    demo_shutdown();
    return 0;
}
