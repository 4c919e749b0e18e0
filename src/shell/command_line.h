// The demo's command line, read the GNU way (getopt_long): long options,
// "--opt=value" or "--opt value", "--" ends the options. Reading it opens
// nothing, so every case can be checked on its own; the entry point then acts
// on the record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/canvas.h"

// Which output the user picked on the command line.
enum class shell_output {
    SETUP,      // ask with the setup dialog (no choice given, or --setup)
    WINDOW,     // --window: the windowed driver, no dialog
    FULLSCREEN, // --fullscreen: the fullscreen driver, no dialog
};

// What the shell is asked to do.
struct command_line {
    bool run = true;  // false: print message and exit with status
    int status = 0;   // 0 after --help or --version, 2 after a mistake
    std::string text; // what to print: to stdout with status 0, to stderr otherwise
    shell_output output = shell_output::SETUP;
    int32_t scale = 0;                   // the window's scale; 0: the largest that fits the desktop
    uint32_t scaling = UI_SCALING_SHARP; // how the picture is brought to the window's size
    bool mute = false;                   // open no sound device
    std::string data_dir;                // where data.dat and kt_ba.xm are; empty: look for them
    bool motion_ticks = false;           // --motion=ticks: the original's whole-tick motion
};

enum : int32_t { COMMAND_LINE_SCALE_MAX = 16 };

// The UI_SCALING_* mode a --scaling name gives (sharp, integer or nearest);
// false for any other name. The capture tool reads the same names.
bool command_line_scaling(const char* name, uint32_t* mode);

// Reads argv (argv[0] is the program and is not read). Never prints and never
// exits; argv is left as it was.
command_line command_line_parse(int argc, const char* const* argv);

// Prints what a command line that does not run asks for: the text on out
// with status 0, on err otherwise. Gives the status to exit with, or 1 with
// a message on err when out could not take the text (a full disk, a closed
// pipe).
int command_line_answer(const command_line& c, std::FILE* out, std::FILE* err);

// The program's version, from the build ("1.0.0").
extern const char COMMAND_LINE_VERSION[];
