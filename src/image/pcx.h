// PCX pictures (version 5: 8-bit paletted and 24-bit three-plane) into pixmaps.
#pragma once

#include <cstdint>

#include "image/pixmap.h"
#include "vfs/vfs.h"

enum : int32_t {
    PCX_ERR_NO_FILE = 1,
    PCX_ERR_NO_MEMORY = 2,
    PCX_ERR_SHORT_READ = 3, // header, palette or pixel data cut short
    PCX_ERR_UNSUPPORTED = 4,
    PCX_ERR_MANUFACTURER = 5,
    PCX_ERR_BAD_KIND = 255,
};

enum : int32_t { PCX_PALETTED = 1, PCX_RGB = 2 };

// A decoded file before it becomes a pixmap.
struct pcx_image {
    int32_t kind; // PCX_PALETTED or PCX_RGB
    int32_t width;
    int32_t height;
    uint8_t* header;       // the file's 128 header bytes
    uint32_t palette[256]; // red | green << 8 | blue << 16, alpha 0; paletted only
    uint8_t* data; // paletted: one index per pixel; RGB: red, green, blue per pixel; row by row
};

// Last failure (PCX_ERR_*); kept for a debugger, nothing in the demo reads it.
extern int32_t pcx_last_error;
// Prints the "[PCX] " lines when set (always 1 in the demo).
extern int32_t pcx_verbose;

// Reads a PCX file through the file API; null (with a "[PCX] " line) on failure.
pixmap* pcx_load(const char* name);
// Decodes an open file positioned at its first byte; null on failure. The
// file is read a block at a time, so its position afterwards may lie past
// the picture.
pcx_image* pcx_decode(vfs_file* f);
// Releases a decoded image with its header copy and data.
void pcx_image_free(pcx_image* img);
