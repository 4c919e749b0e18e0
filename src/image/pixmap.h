// 32-bit pixel surfaces. Pixel word 0xAABBGGRR: byte 0 red, 1 green, 2 blue,
// 3 alpha. Every pixel is addressed as pixels[rows[y] + x]. Pixmaps live until
// the process ends; there is no destroy.
#pragma once

#include <cstdint>

enum : uint32_t {
    PIXMAP_ALPHA = 1,   // as a blit source: blend by byte 3 instead of copying
    PIXMAP_ZBUFFER = 2, // allocate a depth buffer
    PIXMAP_CLEAR = 4,   // start opaque black (depth 0x7FFFFFFF)
};

enum : int32_t {
    PIXMAP_OK = 0,
    PIXMAP_ERR_NO_MEMORY = 1,
    PIXMAP_ERR_BAD_MATCH = 2,
    PIXMAP_ERR_NO_FILE = 4,
    PIXMAP_ERR_BAD_FILE = 5,
};

struct pixmap {
    int32_t width;
    int32_t height;
    uint32_t flags;
    int32_t* rows;    // rows[y] = y * width
    int32_t* zbuffer; // width * height, or null
    uint32_t* pixels; // width * height, no padding
    void* spare;
};

// Counts pixmap_put_pixel calls that fell outside their pixmap.
extern uint32_t pixmap_put_misses;

pixmap* pixmap_create(int32_t width, int32_t height, uint32_t flags);
void pixmap_put_pixel(pixmap* pm, int32_t x, int32_t y, uint32_t colour);
void pixmap_fill_rect(pixmap* pm, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void pixmap_blit(pixmap* dst, int32_t dx, int32_t dy, const pixmap* src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h);
// The message for the last error; reading it resets the code to 0.
const char* pixmap_error_text();

// The rectangle pixmap_blit would move after its clipping, for callers that
// clip the same way against another target (the display drivers).
struct blit_rect {
    int32_t dx, dy, sx, sy, w, h; // w or h <= 0: nothing to move
};
blit_rect pixmap_clip_blit(int32_t dst_width, int32_t dst_height, int32_t dx, int32_t dy,
                           int32_t src_width, int32_t src_height, int32_t sx, int32_t sy, int32_t w,
                           int32_t h);
