// PCX version 5 files, run-length encoded, in the two layouts the demo reads:
// one plane of palette indices with a 256-colour palette, or three planes of
// red, green and blue. Each plane row is encoded on its own (runs never cross
// a row), so readers that decode row by row and readers that decode one
// continuous stream agree.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

// One plane, 8 bits per pixel, palette after the pixel data. The width must be
// even (bytes per line equal the width); an odd width gives an empty result.
std::vector<uint8_t> pcx_encode_indexed(const indexed_image& img);
// Three planes of 8 bits, no palette. Same width rule.
std::vector<uint8_t> pcx_encode_rgb(const rgb_image& img);
