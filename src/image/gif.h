// GIF pictures (first image, LZW) into pixmaps.
#pragma once

#include <cstdint>

#include "image/pixmap.h"
#include "vfs/vfs.h"

enum : int32_t {
    GIF_ERR_NO_FILE = 1,
    GIF_ERR_NO_MEMORY = 2,
    GIF_ERR_LZW = 3, // bad minimum code size or damaged LZW data
    GIF_ERR_SIGNATURE = 4,
    GIF_ERR_NO_PALETTE = 6,
    GIF_ERR_NO_IMAGE = 7,
    GIF_ERR_TRUNCATED = 8, // the file ends inside a block
};

struct gif_image {
    int32_t left; // position on the logical screen (not used)
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t colour_count; // local table entries, 0 when there is none
    uint8_t image_flags;
    uint32_t palette[256]; // red | green << 8 | blue << 16 | 0xFF << 24
    uint8_t* pixels;       // width * height indices, rows in display order
};

struct gif_file {
    char version[4]; // "87a", "89a", ...
    int32_t width;   // logical screen
    int32_t height;
    int32_t colour_count; // global table entries, 0 when there is none
    int32_t background;
    uint8_t screen_flags;
    uint32_t palette[256]; // global table, same layout as gif_image::palette
    int32_t image_count;
    gif_image** images;
};

// Last failure (GIF_ERR_*); kept for a debugger, nothing in the demo reads it.
extern int32_t gif_last_error;

// Reads a GIF file through the file API; null (with a "[GIF] " line) on failure.
pixmap* gif_load(const char* name);
// Parses a whole file (every image) from its first byte; null on failure.
gif_file* gif_read(vfs_file* f);
// Reads one image; the file is positioned just after its ',' separator.
gif_image* gif_read_image(vfs_file* f);
void gif_free(gif_file* gif);
