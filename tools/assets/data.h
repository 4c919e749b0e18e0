// The pack entries in memory: what data_write puts on disk, for the tests and
// the contact sheet.
#pragma once

#include <string>
#include <vector>

#include "image.h"

struct data_entry {
    std::string name;           // as in the pack: "intro/logo.gif"
    std::vector<uint8_t> bytes; // the file
    rgb_image picture;          // what a reader must decode, for pictures; else empty
};

// Every entry the scenes open. Empty (with a message on stderr) on failure.
std::vector<data_entry> data_build();

// The scroller text from the source tree, checked: printable ASCII (32 to 127)
// and line feeds only. Empty with a message when missing or not clean.
std::vector<uint8_t> scroll_text_load(const char* path);

// The icon's sizes in pixels, the hicolor theme's usual ones.
inline constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
// The icon as a PNG at size pixels square, and as an SVG drawn from the
// same outlines; empty on failure.
std::vector<uint8_t> icon_png(int size);
std::vector<uint8_t> icon_svg();
