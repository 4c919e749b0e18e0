// The intro's reveal mask: one byte per pixel, 0 where the picture shows
// through, anything else where the frame stays as it is.
#pragma once

#include <cstdint>

struct scx_mask {
    int32_t width;
    int32_t height;
    uint8_t* data; // width * height
};

// A mask file: a signature word, the 16-bit width and height, 770 bytes the
// reader skips, then width * height bytes. Null when the file does not open,
// is cut short, has no pixels or a block cannot be allocated. The record and
// its data come from mem_alloc.
scx_mask* scx_load(const char* name);
