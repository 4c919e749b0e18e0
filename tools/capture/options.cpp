/*
 * Turns the command line into a capture_options. capture_parse takes the options one at a time
 * from getopt_long, and the number that comes back picks a reader out of READERS, which checks the
 * text and stores the value. The first refusal ends the scan with that reader's message in error.
 * Once everything is read, check_together judges the options as a set. LONG_OPTIONS and READERS
 * are tied only by position, so they have to change together.
 */
#include "options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "output.h"
#include "shell/command_line.h"
#include "tool_io.h"

// The limits in this text are written by hand: 86400 is LONGEST_SECONDS, 1000 stands in read_fps,
// and 240 and 4320 are VIDEO_HEIGHT_MIN and VIDEO_HEIGHT_MAX. Change them in both places.
const char CAPTURE_USAGE[] =
    "Usage: vellumine-capture (--seconds=S | --until-end) [OPTION]...\n"
    "Runs the demo in simulated time and records it. data.dat and kt_ba.xm are\n"
    "found as the demo finds them: the working folder, beside the program,\n"
    "../share/vellumine.\n"
    "\n"
    "      --seconds=S        stop after S seconds of demo: more than 0, at most 86400\n"
    "      --until-end        stop 5 s after the end screen has stopped scrolling\n"
    "                           (gives up after 1800 s)\n"
    "      --fps=N            passes (output frames) per second of demo, a whole\n"
    "                           number from 1 to 1000; 60 by default\n"
    "      --png=DIR          write every frame as DIR/frame_NNNNNN.png\n"
    "      --frames-at=LIST   write only the frames showing these times, 0 to 86400 s\n"
    "                           apart by commas (into the --png DIR or the working\n"
    "                           folder); alone, the run ends after the last\n"
    "      --wav=FILE         write the song as heard, 16-bit stereo at 48000 Hz; a\n"
    "                           WAV holds at most 22369 s (4 GiB)\n"
    "      --mp4=FILE         encode H.264 + AAC with ffmpeg, 4:3 at --video-height\n"
    "      --video-height=H   the MP4's lines, an even number from 240 to 4320;\n"
    "                           1080 by default (1440x1080)\n"
    "      --scaling=MODE     how the frame fills the MP4's picture: sharp (equal\n"
    "                           blocks at the largest whole factor, then smoothed to\n"
    "                           the full size; the default), integer (the whole\n"
    "                           factor, black all round) or nearest\n"
    "      --motion=MODE      smooth (the default): frame N shows the song at N/fps\n"
    "                           exactly; ticks: the scenes move by whole 14 ms ticks\n"
    "                           as the original did, its intro a step a frame\n"
    "      --keys=LIST        press keys at times, TIME:KEY apart by commas; TIME 0 to\n"
    "                           86400 s, KEY space, p or escape\n"
    "      --data=DIR         read data.dat and kt_ba.xm from DIR\n"
    "      --song-table=FILE  write the song's order, pattern and row after every\n"
    "                           14 ms tick, for the browser's player; the run ends\n"
    "                           where the song first repeats, and --wav holds that\n"
    "                           one pass\n"
    "  -h, --help             print this help and exit\n"
    "  -V, --version          print the version and exit\n"
    "\n"
    "Numbers are decimal: digits, with a point for a fraction.\n"
    "While a run lasts, a terminal on standard error shows how far it has got.\n"
    "Every file is written whole or not at all: a temporary beside it is renamed\n"
    "into place once complete.\n"
    "\n"
    "Exit status: 0 when the recording is complete, 1 when the demo could not\n"
    "start or an output could not be written, 2 after a mistake on the command line.\n";

namespace {

// One day, 24 * 3600. It bounds --seconds and each time in --frames-at and --keys.
constexpr double LONGEST_SECONDS = 86400.0;

// Digits with at most one point: no sign, exponent, hex, "inf" or spaces,
// whatever strtod would take.
bool read_decimal(const char* text, double max, double* out) {
    bool digits = false, point = false;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digits = true;
        else if (*p == '.' && !point)
            point = true;
        else
            return false;
    }
    // An empty text or a lone "." gets through the loop, and strtod would make 0 of it. ".5" and
    // "5." are both taken.
    if (!digits) return false;
    // strtod looks for the decimal point of the current numeric locale; that is "." as long as the
    // program stays in the "C" locale.
    const double value = std::strtod(text, nullptr);
    // max itself is allowed. A run of digits too long for a double comes back as infinity and is
    // refused here too. On refusal *out keeps its old value.
    if (value > max) return false;
    *out = value;
    return true;
}

// Splits on commas; an empty item is a mistake.
bool split(const std::string& text, std::vector<std::string>* items) {
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // On the last item comma is npos, and npos - start is still longer than what remains, so
        // substr stops at the end of the text.
        const std::string item = text.substr(start, comma - start);
        // This also catches a trailing comma: for "1," the second turn has start = 2, the length
        // of the text, where substr gives an empty string.
        if (item.empty()) return false;
        items->push_back(item);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

struct key_name {
    const char* name;
    uint32_t vk;
};
// read_key finds a new entry here by itself, but its error message and CAPTURE_USAGE list the
// names by hand.
constexpr key_name KEY_NAMES[] = {
    {"space", 0x20},
    {"p", 0x50},
    {"escape", 0x1B},
};

// Each option with a value is read by one of these; false with the message.
using option_reader = bool (*)(const char* value, capture_options* o, std::string* error);

bool read_fps(const char* value, capture_options* o, std::string* error) {
    double n = 0.0;
    // The floor test is what makes it a whole number: "60.0" passes, "59.94" does not, and "0"
    // falls to n < 1. After it the conversion to uint32_t is exact.
    if (!read_decimal(value, 1000.0, &n) || n < 1.0 || n != std::floor(n)) {
        *error = "--fps takes a whole number from 1 to 1000";
        return false;
    }
    o->fps = uint32_t(n);
    return true;
}

bool read_seconds(const char* value, capture_options* o, std::string* error) {
    // Zero has to be refused, since check_together takes seconds == 0 to mean that --seconds was
    // not given.
    if (!read_decimal(value, LONGEST_SECONDS, &o->seconds) || o->seconds <= 0.0) {
        *error = "--seconds takes a number of seconds, more than 0 and at most 86400";
        return false;
    }
    return true;
}

bool read_frames_at(const char* value, capture_options* o, std::string* error) {
    std::vector<std::string> items;
    if (!split(value, &items)) {
        *error = "--frames-at takes times in seconds separated by commas";
        return false;
    }
    for (const std::string& item : items) {
        double t = 0.0;
        if (!read_decimal(item.c_str(), LONGEST_SECONDS, &t)) {
            *error = "--frames-at: bad time " + item + " (0 to 86400 s)";
            return false;
        }
        // Times stay in the order given, repeats included, and a second --frames-at adds to the
        // first.
        o->frames_at.push_back(t);
    }
    return true;
}

bool read_key(const std::string& item, capture_options* o, std::string* error) {
    // The first colon divides the item: "2.5:space" gives time 2.5 and name "space", stored with
    // code 0x20. A further colon stays in the name, which then matches no key. Names are compared
    // exactly, so "Space" is unknown.
    const size_t colon = item.find(':');
    double t = 0.0;
    if (colon == std::string::npos ||
        !read_decimal(item.substr(0, colon).c_str(), LONGEST_SECONDS, &t)) {
        *error = "--keys: bad item " + item + " (want TIME:KEY, TIME 0 to 86400 s)";
        return false;
    }
    const std::string name = item.substr(colon + 1);
    for (const key_name& k : KEY_NAMES)
        if (name == k.name) {
            o->keys.push_back({t, k.vk, name});
            return true;
        }
    *error = "--keys: unknown key " + name + " (space, p or escape)";
    return false;
}

bool read_keys(const char* value, capture_options* o, std::string* error) {
    std::vector<std::string> items;
    if (!split(value, &items)) {
        *error = "--keys takes TIME:KEY items separated by commas";
        return false;
    }
    for (const std::string& item : items)
        if (!read_key(item, o, error)) return false;
    return true;
}

// A name that must not be empty, into one of the options' strings.
template <std::string capture_options::*field, const char* what>
bool read_name(const char* value, capture_options* o, std::string* error) {
    // An empty string in the options means "not given", as check_together reads wav_file and
    // song_table, so "--wav=" would otherwise pass for no option at all.
    if (!*value) {
        *error = what;
        return false;
    }
    // The field and its message are template arguments, so every use is a separate function with
    // the plain signature option_reader needs.
    o->*field = value;
    return true;
}
bool read_video_height(const char* value, capture_options* o, std::string* error) {
    // The height must be even as well as whole: 1080 passes, 721 leaves 1 from fmod and is
    // refused.
    double n = 0.0;
    if (!read_decimal(value, VIDEO_HEIGHT_MAX, &n) || n < VIDEO_HEIGHT_MIN || n != std::floor(n) ||
        std::fmod(n, 2.0) != 0.0) {
        *error = "--video-height takes an even number of lines from 240 to 4320";
        return false;
    }
    o->video_height = uint32_t(n);
    return true;
}

bool read_motion(const char* value, capture_options* o, std::string* error) {
    if (std::strcmp(value, "smooth") == 0 || std::strcmp(value, "ticks") == 0) {
        // Only the two accepted words get this far, so the first letter tells them apart.
        o->motion_ticks = value[0] == 't';
        return true;
    }
    *error = "--motion takes smooth or ticks";
    return false;
}

bool read_scaling(const char* value, capture_options* o, std::string* error) {
    if (command_line_scaling(value, &o->scaling)) return true;
    *error = "--scaling takes sharp, integer or nearest";
    return false;
}

// These are named arrays because a string literal cannot be a template argument of read_name.
constexpr char PNG_WHAT[] = "--png takes a folder name";
constexpr char WAV_WHAT[] = "--wav takes a file name";
constexpr char MP4_WHAT[] = "--mp4 takes a file name";
constexpr char DATA_WHAT[] = "--data takes a folder name";
constexpr char TABLE_WHAT[] = "--song-table takes a file name";

// Long-only options take values past any character; their reader is
// readers[val - OPT_FIRST].
enum : int { OPT_FIRST = 256, OPT_UNTIL_END = OPT_FIRST };
// The offset after OPT_FIRST is the option's place in READERS: "wav" is 5, and READERS[5] stores
// wav_file. A new option with a value needs the next offset here and its reader at the end of that
// table. The row of nulls tells getopt_long where the list stops.
const option LONG_OPTIONS[] = {
    {"until-end", no_argument, nullptr, OPT_FIRST + 0},
    {"fps", required_argument, nullptr, OPT_FIRST + 1},
    {"seconds", required_argument, nullptr, OPT_FIRST + 2},
    {"png", required_argument, nullptr, OPT_FIRST + 3},
    {"frames-at", required_argument, nullptr, OPT_FIRST + 4},
    {"wav", required_argument, nullptr, OPT_FIRST + 5},
    {"mp4", required_argument, nullptr, OPT_FIRST + 6},
    {"keys", required_argument, nullptr, OPT_FIRST + 7},
    {"data", required_argument, nullptr, OPT_FIRST + 8},
    {"song-table", required_argument, nullptr, OPT_FIRST + 9},
    {"video-height", required_argument, nullptr, OPT_FIRST + 10},
    {"scaling", required_argument, nullptr, OPT_FIRST + 11},
    {"motion", required_argument, nullptr, OPT_FIRST + 12},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// Slot 0 belongs to --until-end, which has no value to read; capture_parse deals with it before it
// looks in this table, so the null is not called.
const option_reader READERS[] = {
    nullptr,
    read_fps,
    read_seconds,
    read_name<&capture_options::png_dir, PNG_WHAT>,
    read_frames_at,
    read_name<&capture_options::wav_file, WAV_WHAT>,
    read_name<&capture_options::mp4_file, MP4_WHAT>,
    read_keys,
    read_name<&capture_options::data_dir, DATA_WHAT>,
    read_name<&capture_options::song_table, TABLE_WHAT>,
    read_video_height,
    read_scaling,
    read_motion,
};

// What the options ask for together.
bool check_together(const capture_options* o, std::string* error) {
    // --frames-at or --song-table may stand without a length, as each gives the run an end of its
    // own. The WAV limit can be checked here only for a length given with --seconds; under
    // --until-end seconds is 0, and wav_append enforces the limit as the sound arrives.
    if (o->until_end && o->seconds > 0.0)
        *error = "give --seconds or --until-end, not both";
    else if (!o->until_end && o->seconds == 0.0 && o->frames_at.empty() && o->song_table.empty())
        *error = "give --seconds S or --until-end";
    else if (!o->wav_file.empty() && o->seconds > WAV_MAX_SECONDS)
        *error = "--wav holds at most " + std::to_string(WAV_MAX_SECONDS) +
                 " s of sound (a WAV file's 4 GiB); give a shorter --seconds";
    return error->empty();
}

} // namespace

// Options count in the order they stand: "--help --fps=0" is HELP, while "--fps=0 --help" is
// MISTAKE. Except on RUN, options may be only partly filled and should not be used.
capture_request capture_parse(int argc, char** argv, capture_options* options, std::string* error) {
    *options = {};
    // An empty error means success in check_together and in the final return, so text left from
    // before would turn a good command line into a mistake.
    error->clear();
    opterr = 0; // the messages are ours
    optind = 0; // 0 starts glibc's scan afresh
    for (;;) {
        // The leading ":" makes getopt_long return ':' for a missing value and '?' for an unknown
        // option, so the two can be told apart.
        const int opt = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr);
        if (opt == -1) break;
        if (opt == 'h') return capture_request::HELP;
        if (opt == 'V') return capture_request::VERSION;
        if (opt == OPT_UNTIL_END) {
            options->until_end = true;
        } else if (opt >= OPT_FIRST + 1 && opt < OPT_FIRST + int(std::size(READERS))) {
            // optarg is not null here: each entry from OPT_FIRST + 1 up is declared
            // required_argument.
            if (!READERS[opt - OPT_FIRST](optarg, options, error)) return capture_request::MISTAKE;
        } else {
            *error = tool_option_mistake(opt, argv, LONG_OPTIONS);
            return capture_request::MISTAKE;
        }
    }
    // getopt_long moves operands behind the options as it scans, so argv[optind] is the first of
    // them wherever it stood.
    if (optind < argc) *error = std::string("extra operand '") + argv[optind] + "'";
    if (error->empty()) check_together(options, error);
    return error->empty() ? capture_request::RUN : capture_request::MISTAKE;
}
