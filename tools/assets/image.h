// Pictures as the art code makes them (24-bit) and as the file writers take
// them (indexed), plus the reduction from one to the other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct rgb {
    uint8_t r, g, b;
    bool operator==(const rgb&) const = default;
};

static_assert(sizeof(rgb) == 3, "rgb pixels are packed: the writers walk them as bytes");

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<rgb> px; // row after row

    rgb_image() = default;
    rgb_image(int w, int h, rgb fill = {0, 0, 0}) : width(w), height(h), px(size_t(w) * h, fill) {}
    rgb& at(int x, int y) { return px[size_t(y) * width + x]; }
    const rgb& at(int x, int y) const { return px[size_t(y) * width + x]; }
};

struct indexed_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> index; // row after row
    std::vector<rgb> palette;   // at most 256 entries
};

// Reduces a picture to at most max_colours entries by median cut. Colours in
// keep come first in the palette, in that order, and pixels of exactly those
// colours always map to them (a picture's background must survive exactly).
// With dither, the rest is error-diffused (Floyd-Steinberg, serpentine).
indexed_image quantize(const rgb_image& img, int max_colours, const std::vector<rgb>& keep = {},
                       bool dither = false);

// The picture an indexed image stands for.
rgb_image expand(const indexed_image& img);

// Writes bytes to path, creating nothing else. 1, or 0 with a message on stderr.
int write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// 8-bit RGB, rounded and clamped, from floats in 0..1.
rgb rgb_from_float(float r, float g, float b);
