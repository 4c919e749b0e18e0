// What the content and the writer tests share: little-endian fields of a
// file's bytes, and a pixmap as the assets tool's RGB picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"
#include "image/pixmap.h"
#include "keep.h"

inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

// The pixmap (kept) as red, green, blue; empty for null.
inline rgb_image from_pixmap(const pixmap* pm) {
    rgb_image out;
    if (!pm) return out;
    keep(pm);
    out = rgb_image(pm->width, pm->height);
    for (int y = 0; y < pm->height; ++y)
        for (int x = 0; x < pm->width; ++x) {
            const uint32_t w = pm->pixels[pm->rows[y] + x];
            out.at(x, y) = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16)};
        }
    return out;
}
