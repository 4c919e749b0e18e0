// The GIF flavour of LZW: variable-width codes (up to 12 bits), packed
// least-significant bit first into length-prefixed sub-blocks.
#pragma once

#include <cstdint>

#include "vfs/vfs.h"

enum : int {
    LZW_OK = 0,
    LZW_FAILED = 0x8000, // set in every failure result
    LZW_BAD_CODE_SIZE = 0x8001,
    LZW_UNDEFINED_CODE = 0x8002, // a code beyond the one being defined
    LZW_BAD_LITERAL = 0x8003,    // a value the translation table does not hold
    LZW_DATA_TOO_SHORT = 0x8004, // data ended before width * height values
};

// Decodes the image data that starts at the minimum-code-size byte into out
// (width * height bytes, each value through the 256-entry table). Values past
// the block are decoded but dropped. LZW_OK at the end code, or when the data
// ends once the block is full; otherwise a value with LZW_FAILED set.
int lzw_decode(vfs_file* f, uint8_t* out, const uint8_t* table, int width, int height);
