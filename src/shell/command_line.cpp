#include "shell/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "shell/version_text.h"

#ifndef VELLUMINE_VERSION
#error "the build gives VELLUMINE_VERSION"
#endif
const char COMMAND_LINE_VERSION[] = VELLUMINE_VERSION;

namespace {

const char USAGE[] =
    "Usage: vellumine [OPTION]...\n"
    "Plays the Vellumine demo: software-rendered scenes in step with a tracker song.\n"
    "With no option a small setup dialog first asks for a window or the fullscreen\n"
    "output.\n"
    "\n"
    "      --window       play in a window, without the setup dialog\n"
    "      --fullscreen   play fullscreen, without the setup dialog\n"
    "      --setup        ask with the setup dialog (the default)\n"
    "      --scale=N      show the window at N times the picture's size, 1 to 16;\n"
    "                       by default the largest that fits three quarters of\n"
    "                       the desktop\n"
    "      --scaling=MODE how the picture fills the window or the screen:\n"
    "                       sharp    equal blocks at the largest whole factor,\n"
    "                                then smoothed to the full size (the default)\n"
    "                       integer  the largest whole factor, black all round\n"
    "                       nearest  the full size, blocks of unequal widths\n"
    "      --mute         open no sound device; the scenes keep in step all the same\n"
    "      --motion=MODE  how the scenes move:\n"
    "                       smooth  a new picture every refresh of the display, at\n"
    "                               the song's exact time (the default)\n"
    "                       ticks   in whole 14 ms ticks at 60 pictures a second at\n"
    "                               most, as the original moved\n"
    "      --data=DIR     read data.dat and kt_ba.xm from DIR\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "\n"
    "Keys while the demo runs:\n"
    "  Escape   end the demo\n"
    "  Space    skip to the next scene (from the end part, back to the intro)\n"
    "  p        pause or resume the scenes; the music and the scroller go on\n"
    "  F11, Alt+Enter  switch the window to the whole screen and back\n"
    "\n"
    "Without --data, data.dat and kt_ba.xm are looked for in the working folder,\n"
    "beside the program, then in ../share/vellumine from the program's folder.\n"
    "\n"
    "Exit status:\n"
    "  0  the demo was ended with Escape, or Quit was chosen in the setup dialog;\n"
    "     an interrupt (Ctrl-C, SIGTERM, SIGHUP) ends either way\n"
    "  1  the demo could not start (a message says why), or this text could not be\n"
    "     written\n"
    "  2  a mistake on the command line\n";

// Long-only options take values past any character.
enum : int {
    OPT_WINDOW = 256,
    OPT_FULLSCREEN,
    OPT_SETUP,
    OPT_SCALE,
    OPT_SCALING,
    OPT_MUTE,
    OPT_DATA,
    OPT_MOTION,
};

const option LONG_OPTIONS[] = {
    {"window", no_argument, nullptr, OPT_WINDOW},
    {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
    {"setup", no_argument, nullptr, OPT_SETUP},
    {"scale", required_argument, nullptr, OPT_SCALE},
    {"scaling", required_argument, nullptr, OPT_SCALING},
    {"mute", no_argument, nullptr, OPT_MUTE},
    {"data", required_argument, nullptr, OPT_DATA},
    {"motion", required_argument, nullptr, OPT_MOTION},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes a missing value return ':' rather than '?'.
const char SHORT_OPTIONS[] = ":hV";

const char* long_name(int val) {
    for (const option* o = LONG_OPTIONS; o->name; ++o)
        if (o->val == val) return o->name;
    return "";
}

command_line mistake(const std::string& what) {
    command_line c;
    c.run = false;
    c.status = 2;
    c.text = "vellumine: " + what + "\nTry 'vellumine --help' for more information.\n";
    return c;
}

// How getopt_long named a failing element: --name or -c as the user wrote it.
std::string written(const char* element, int short_option) {
    if (short_option && std::strncmp(element, "--", 2) != 0)
        return std::string("-") + char(short_option);
    const char* eq = std::strchr(element, '=');
    return eq ? std::string(element, eq) : std::string(element);
}

// The long options a prefix such as "--sc" could stand for.
int prefix_matches(const std::string& name) {
    if (name.size() < 3 || name.compare(0, 2, "--") != 0) return 0;
    const std::string stem = name.substr(2);
    int n = 0;
    for (const option* o = LONG_OPTIONS; o->name; ++o) {
        if (stem == o->name) return 1;
        if (std::strncmp(o->name, stem.c_str(), stem.size()) == 0) ++n;
    }
    return n;
}

// A whole number from 1 to COMMAND_LINE_SCALE_MAX, digits only.
bool read_scale(const char* text, int32_t* out) {
    if (!*text || std::strlen(text) > 2) return false;
    int32_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v < 1 || v > COMMAND_LINE_SCALE_MAX) return false;
    *out = v;
    return true;
}

const char* output_option(shell_output o) {
    switch (o) {
    case shell_output::WINDOW:
        return "--window";
    case shell_output::FULLSCREEN:
        return "--fullscreen";
    case shell_output::SETUP:
        break;
    }
    return "--setup";
}

} // namespace

bool command_line_scaling(const char* text, uint32_t* out) {
    static const struct {
        const char* name;
        uint32_t mode;
    } modes[] = {
        {"sharp", UI_SCALING_SHARP},
        {"integer", UI_SCALING_INTEGER},
        {"nearest", UI_SCALING_NEAREST},
    };
    for (const auto& m : modes)
        if (std::strcmp(text, m.name) == 0) {
            *out = m.mode;
            return true;
        }
    return false;
}

command_line command_line_parse(int argc, const char* const* argv) {
    // getopt_long reorders the pointers it is given: it gets a copy.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);

    command_line c;
    bool output_given = false;
    const char* output_seen = nullptr; // the first output option, for the conflict message
    bool scale_given = false;
    opterr = 0; // the messages are ours
    optind = 0; // 0 starts glibc's scan afresh, whatever ran before
    for (;;) {
        const int opt = getopt_long(argc, args.data(), SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (opt == -1) break;
        const char* element = args[optind - 1];
        switch (opt) {
        case 'h':
            c = {};
            c.run = false;
            c.text = USAGE;
            return c;
        case 'V':
            c = {};
            c.run = false;
            c.text = version_text("vellumine");
            return c;
        case OPT_WINDOW:
        case OPT_FULLSCREEN:
        case OPT_SETUP: {
            const shell_output o = opt == OPT_WINDOW       ? shell_output::WINDOW
                                   : opt == OPT_FULLSCREEN ? shell_output::FULLSCREEN
                                                           : shell_output::SETUP;
            if (output_given && o != c.output)
                return mistake(std::string(output_seen) + " and " + output_option(o) +
                               " cannot be used together");
            if (!output_given) output_seen = output_option(o);
            output_given = true;
            c.output = o;
            break;
        }
        case OPT_SCALE:
            if (!read_scale(optarg, &c.scale))
                return mistake(std::string("invalid argument '") + optarg +
                               "' for '--scale' (a whole number from 1 to 16)");
            scale_given = true;
            break;
        case OPT_SCALING:
            if (!command_line_scaling(optarg, &c.scaling))
                return mistake(std::string("invalid argument '") + optarg +
                               "' for '--scaling' (sharp, integer or nearest)");
            break;
        case OPT_MUTE:
            c.mute = true;
            break;
        case OPT_DATA:
            if (!*optarg) return mistake("invalid argument '' for '--data' (a folder)");
            c.data_dir = optarg;
            break;
        case OPT_MOTION:
            if (std::strcmp(optarg, "smooth") != 0 && std::strcmp(optarg, "ticks") != 0)
                return mistake(std::string("invalid argument '") + optarg +
                               "' for '--motion' (smooth or ticks)");
            c.motion_ticks = optarg[0] == 't';
            break;
        case ':': // only long options take a value
            return mistake("option '--" + std::string(long_name(optopt)) +
                           "' requires an argument");
        default: { // '?'
            const std::string name = written(element, optopt);
            if (optopt && name.compare(0, 2, "--") == 0)
                return mistake("option '--" + std::string(long_name(optopt)) +
                               "' doesn't allow an argument");
            if (optopt) return mistake(std::string("invalid option -- '") + char(optopt) + "'");
            if (prefix_matches(name) > 1) return mistake("option '" + name + "' is ambiguous");
            return mistake("unrecognized option '" + name + "'");
        }
        }
    }
    if (optind < argc) return mistake(std::string("extra operand '") + args[optind] + "'");
    if (scale_given && c.output == shell_output::FULLSCREEN)
        return mistake("--scale sizes the window; it cannot be used with --fullscreen");
    return c;
}

int command_line_answer(const command_line& c, std::FILE* out, std::FILE* err) {
    std::FILE* to = c.status ? err : out;
    errno = 0;
    if (std::fputs(c.text.c_str(), to) >= 0 && std::fflush(to) == 0 && !std::ferror(to))
        return c.status;
    if (to == out)
        std::fprintf(err, "vellumine: write error on standard output: %s\n",
                     std::strerror(errno ? errno : EIO));
    return 1;
}
