#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

const char capture_usage[] =
    "usage: vellumine-capture (--seconds S | --until-end) [--fps N] [--png DIR]\n"
    "                         [--frames-at T1,T2,...] [--wav FILE] [--mp4 FILE]\n"
    "                         [--keys T:space,T:p,T:escape] [--data DIR]\n"
    "                         [--song-table FILE]\n"
    "Runs the demo in simulated time. data.dat and kt_ba.xm are found as the demo\n"
    "finds them: the working folder, beside the program, ../share/vellumine.\n"
    "  --fps N          passes (output frames) per second of demo, default 60\n"
    "  --seconds S      stop after S seconds of demo\n"
    "  --until-end      stop 5 s after the end screen has stopped scrolling\n"
    "  --png DIR        write every frame as DIR/frame_NNNNNN.png\n"
    "  --frames-at LIST write only the frames showing these times (into the --png DIR\n"
    "                   or the working folder); alone, the run ends after the last\n"
    "  --wav FILE       write the song as heard, 16-bit stereo at 48000 Hz\n"
    "  --mp4 FILE       encode H.264 + AAC with ffmpeg, the frame scaled 3x\n"
    "  --keys LIST      press keys at times: space, p, escape\n"
    "  --data DIR       read data.dat and kt_ba.xm from DIR\n"
    "  --song-table FILE\n"
    "                   write the song's order, pattern and row after every 14 ms\n"
    "                   tick, for the browser's player; the run ends where the song\n"
    "                   first repeats, and --wav holds that one pass\n";

namespace {

bool parse_number(const char* text, double* out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*end || errno || !std::isfinite(value) || value < 0.0) return false;
    *out = value;
    return true;
}

// Splits on commas; an empty item is a mistake.
bool split(const std::string& text, std::vector<std::string>* items) {
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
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
constexpr key_name key_names[] = {
    {"space", 0x20},
    {"p", 0x50},
    {"escape", 0x1B},
};

} // namespace

bool capture_parse(int argc, char** argv, capture_options* options, std::string* error) {
    *options = {};
    error->clear();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return false;
        if (arg == "--until-end") {
            options->until_end = true;
            continue;
        }
        static const char* const with_value[] = {"--fps",       "--seconds", "--png",
                                                 "--frames-at", "--wav",     "--mp4",
                                                 "--keys",      "--data",    "--song-table"};
        if (std::find(std::begin(with_value), std::end(with_value), arg) == std::end(with_value)) {
            *error = "unknown argument " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        double number = 0.0;
        if (arg == "--fps") {
            if (!parse_number(value, &number) || number < 1.0 || number > 1000.0 ||
                number != std::floor(number)) {
                *error = "--fps takes a whole number from 1 to 1000";
                return false;
            }
            options->fps = uint32_t(number);
        } else if (arg == "--seconds") {
            if (!parse_number(value, &number) || number <= 0.0 || number > 86400.0) {
                *error = "--seconds takes a positive number of seconds";
                return false;
            }
            options->seconds = number;
        } else if (arg == "--png") {
            if (!*value) {
                *error = "--png takes a folder name";
                return false;
            }
            options->png_dir = value;
        } else if (arg == "--frames-at") {
            std::vector<std::string> items;
            if (!split(value, &items)) {
                *error = "--frames-at takes times in seconds separated by commas";
                return false;
            }
            for (const std::string& item : items) {
                if (!parse_number(item.c_str(), &number) || number > 86400.0) {
                    *error = "--frames-at: bad time " + item;
                    return false;
                }
                options->frames_at.push_back(number);
            }
        } else if (arg == "--wav" || arg == "--mp4") {
            if (!*value) {
                *error = arg + " takes a file name";
                return false;
            }
            (arg == "--wav" ? options->wav_file : options->mp4_file) = value;
        } else if (arg == "--song-table") {
            if (!*value) {
                *error = "--song-table takes a file name";
                return false;
            }
            options->song_table = value;
        } else if (arg == "--data") {
            if (!*value) {
                *error = "--data takes a folder name";
                return false;
            }
            options->data_dir = value;
        } else if (arg == "--keys") {
            std::vector<std::string> items;
            if (!split(value, &items)) {
                *error = "--keys takes TIME:KEY items separated by commas";
                return false;
            }
            for (const std::string& item : items) {
                const size_t colon = item.find(':');
                const std::string name = colon == std::string::npos ? "" : item.substr(colon + 1);
                if (colon == std::string::npos ||
                    !parse_number(item.substr(0, colon).c_str(), &number) || number > 86400.0) {
                    *error = "--keys: bad item " + item + " (want TIME:KEY)";
                    return false;
                }
                const key_name* found = nullptr;
                for (const key_name& k : key_names)
                    if (name == k.name) found = &k;
                if (!found) {
                    *error = "--keys: unknown key " + name + " (space, p or escape)";
                    return false;
                }
                options->keys.push_back({number, found->vk, name});
            }
        }
    }
    if (options->until_end && options->seconds > 0.0) {
        *error = "give --seconds or --until-end, not both";
        return false;
    }
    if (!options->until_end && options->seconds == 0.0 && options->frames_at.empty() &&
        options->song_table.empty()) {
        *error = "give --seconds S or --until-end";
        return false;
    }
    return true;
}
