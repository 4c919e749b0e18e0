// GIF files with our own LZW encoder. The colour table can go either in the
// screen descriptor (global) or with the image (local); both are read by the
// demo, and its two GIF pictures use one each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

struct gif_options {
    bool local_table = false; // the table with the image instead of a global one
    bool version_89a = true;  // "89a" (needed for the comment) or "87a"
    std::string comment;      // a comment extension before the image, when not empty
};

// The whole file: header, one image, trailer. Empty when the picture has no
// pixels, more than 256 colours or a side above 65535.
std::vector<uint8_t> gif_encode(const indexed_image& img, const gif_options& opt = {});

// The LZW data of one image as it follows the image descriptor: the minimum
// code size byte, the sub-blocks and the zero terminator. Codes are packed
// least-significant bit first; the table is cleared when it fills.
std::vector<uint8_t> gif_lzw_encode(const std::vector<uint8_t>& indices, int min_code_size);
