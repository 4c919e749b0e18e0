// A blit rectangle for the drivers' clipping tables, and the output it must
// give: each source pixel inside the pixmap whose target lies inside the
// output is copied (as convert makes it), and nothing else changes.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "image/pixmap.h"

struct clip_case {
    int32_t dx, dy, sx, sy, w, h;
    friend std::ostream& operator<<(std::ostream& o, const clip_case& c) {
        return o << "dst (" << c.dx << "," << c.dy << ") src (" << c.sx << "," << c.sy << ") "
                 << c.w << "x" << c.h;
    }
};

// Blits into an 8x6 output from a 4x4 pixmap: inside, over each edge of the
// output and of the source, too large, off the output and empty.
inline const clip_case clip_cases[] = {
    {2, 1, 0, 0, 4, 4}, {-2, -3, 0, 0, 4, 4}, {6, 4, 0, 0, 4, 4},  {0, 0, -1, -2, 4, 4},
    {1, 1, 2, 1, 9, 9}, {8, 0, 0, 0, 4, 4},   {0, 0, 0, 0, -1, 4},
};

template <class F>
std::vector<uint32_t> clip_expected(const clip_case& c, const pixmap* src, int32_t ow, int32_t oh,
                                    uint32_t background, F convert) {
    std::vector<uint32_t> out(size_t(ow * oh), background);
    for (int32_t j = 0; j < c.h; ++j)
        for (int32_t i = 0; i < c.w; ++i) {
            const int32_t x = c.sx + i, y = c.sy + j, X = c.dx + i, Y = c.dy + j;
            if (x < 0 || y < 0 || x >= src->width || y >= src->height || X < 0 || Y < 0 ||
                X >= ow || Y >= oh)
                continue;
            out[size_t(Y * ow + X)] = convert(src->pixels[src->rows[y] + x]);
        }
    return out;
}
