// The intro's mask file: a signature word, the width and height, 770 bytes of
// palette block, then one byte per pixel, row after row. The demo reads only
// the size and the pixels; the palette block (a colour count and a grey ramp)
// lets a viewer show the mask.
#pragma once

#include <cstdint>
#include <vector>

struct scx_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data; // 0 shows the picture there, anything else hides it
};

inline constexpr uint8_t SCX_SIGNATURE[4] = {'S', 'C', 'X', 0x1A};
inline constexpr int SCX_HEADER_SIZE = 778;

// Empty when a side is 0 or above 65535 or the data does not match the size.
std::vector<uint8_t> scx_encode(const scx_image& img);
