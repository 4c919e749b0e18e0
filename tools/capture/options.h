// What a capture run is asked to do, read from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

// A key pressed at a time of the demo: a virtual-key code as the window
// would queue it.
struct capture_key {
    double time;
    uint32_t vk;
    std::string name;
};

struct capture_options {
    uint32_t fps = 60;
    double seconds = 0.0; // 0: not given
    bool until_end = false;
    std::string png_dir;
    std::vector<double> frames_at;
    std::string wav_file;
    std::string mp4_file;
    uint32_t video_height = 1080;        // the MP4's lines; its width makes it 4:3
    uint32_t scaling = UI_SCALING_SHARP; // how the frame is brought to that size
    std::vector<capture_key> keys;
    std::string data_dir; // empty: look where the demo looks
    // The song's position track for the browser's player; the run then ends
    // where the song first repeats, unless --seconds ends it sooner.
    std::string song_table;
    // The original's whole-tick motion in place of the song's exact time.
    bool motion_ticks = false;
};

// What the command line asks for.
enum class capture_request { RUN, HELP, VERSION, MISTAKE };

// Reads argv (GNU style: "--opt=value" or "--opt value") into options. On a
// mistake, a one-line message in error.
capture_request capture_parse(int argc, char** argv, capture_options* options, std::string* error);

extern const char CAPTURE_USAGE[];

// The MP4's lines: even (as H.264's 4:2:0 needs), from 240 to 4320.
constexpr uint32_t VIDEO_HEIGHT_MIN = 240, VIDEO_HEIGHT_MAX = 4320;
