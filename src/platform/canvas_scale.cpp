/*
 * Draws a canvas into 32-bit window memory, one axis at a time. A list of taps per axis says which
 * canvas pixels each output pixel reads. The row scaler chosen for the canvas format applies the
 * column taps to a whole canvas row, the row taps then blend two such rows, and the result is
 * packed into the target's channel order. The tap lists, row cache and blend buffer are static,
 * reused from call to call, so two calls must not overlap.
 */
#include "platform/canvas_scale.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/canvas.h"

namespace {

// Where an output pixel takes its colour from along one axis: canvas pixel a,
// blended with w/256 of canvas pixel b.
struct tap {
    int32_t a, b;
    uint32_t w;
};

// Nearest sampling takes the pixel under each output pixel's centre; linear
// sampling of the k-times blocks blends the two texels either side of it,
// clamped at the edges, as a GPU's linear filter does.
void fill_taps(std::vector<tap>& taps, int32_t out, int32_t in, int32_t k, bool smooth) {
    taps.resize(size_t(out));
    const int64_t texels = int64_t(in) * k;
    for (int32_t x = 0; x < out; ++x) {
        tap t{};
        if (!smooth) {
            // The centre of output pixel x is (2x + 1) / 2, scaled by in / out in whole numbers.
            // With in = 2 and out = 5, x = 1 gives 6 / 10 = 0 and x = 2 gives 10 / 10 = 1.
            t.a = t.b =
                int32_t(std::min<int64_t>((2 * int64_t(x) + 1) * in / (2 * int64_t(out)), in - 1));
        } else {
            // Position in 1/256 texel, less half a texel so that 0 is the first texel's centre.
            // With in = 2, k = 2 and out = 5, x = 2 gives 512 - 128 = 384: texels 1 and 2, canvas
            // pixels 0 and 1, weight 128, an even blend.
            const int64_t u = (2 * int64_t(x) + 1) * texels * 256 / (2 * int64_t(out)) - 128;
            const int64_t i0 = u < 0 ? 0 : std::min(u >> 8, texels - 1);
            const int64_t i1 = std::min(i0 + 1, texels - 1);
            t.a = int32_t(i0 / k);
            t.b = int32_t(i1 / k);
            // Two texels of one block have the same colour, and a negative u lies before the first
            // centre, where its low bits would be a false weight. Both become plain copies with
            // weight 0, which the drawing code tests to skip blending.
            t.w = t.a == t.b || u < 0 ? 0 : uint32_t(u & 255);
            if (!t.w) t.b = t.a;
        }
        taps[size_t(x)] = t;
    }
}

uint32_t lerp(uint32_t p, uint32_t q, uint32_t w) {
    // Red and blue share one multiplication. The weights sum to 256, so a channel's product is at
    // most 255 * 256 = 0xFF00 and cannot carry into the next channel or past 32 bits.
    const uint32_t rb = (((p & 0xFF00FF) * (256 - w) + (q & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const uint32_t g = (((p & 0x00FF00) * (256 - w) + (q & 0x00FF00) * w) >> 8) & 0x00FF00;
    return rb | g;
}

// One canvas pixel as 0x00RRGGBB.
template <uint32_t FORMAT> uint32_t canonical(const uint8_t* row, int32_t i) {
    if constexpr (FORMAT == UI_PIXELS_ARGB8888 || FORMAT == UI_PIXELS_PIXMAP) {
        uint32_t p;
        std::memcpy(&p, row + size_t(i) * 4, 4);
        // The formats are defined by byte order in memory, so a big-endian load is swapped to put
        // the first byte lowest.
        if constexpr (std::endian::native == std::endian::big) p = __builtin_bswap32(p);
        if constexpr (FORMAT == UI_PIXELS_ARGB8888) return p & 0xFFFFFF; // bytes B, G, R
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);   // bytes R, G, B
    } else {
        uint16_t p;
        std::memcpy(&p, row + size_t(i) * 2, 2);
        uint32_t r, g, b;
        if constexpr (FORMAT == UI_PIXELS_RGB565) {
            r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // Repeating the top bits in the low ones stretches the range fully: 63 becomes 252 | 3
            // = 255 and 0 stays 0. A bare shift would leave white at 252.
            g = (g << 2) | (g >> 4);
        } else {
            r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            g = (g << 3) | (g >> 2);
        }
        r = (r << 3) | (r >> 2);
        b = (b << 3) | (b >> 2);
        return (r << 16) | (g << 8) | b;
    }
}

// A canvas row brought to the picture's width, as 0x00RRGGBB.
template <uint32_t FORMAT>
void scale_row(const uint8_t* row, const std::vector<tap>& taps, uint32_t* out) {
    for (const tap& t : taps) {
        const uint32_t p = canonical<FORMAT>(row, t.a);
        *out++ = t.w ? lerp(p, canonical<FORMAT>(row, t.b), t.w) : p;
    }
}

using row_scaler = void (*)(const uint8_t*, const std::vector<tap>&, uint32_t*);

row_scaler scaler_for(uint32_t format) {
    switch (format) {
    case UI_PIXELS_ARGB8888:
        return scale_row<UI_PIXELS_ARGB8888>;
    case UI_PIXELS_PIXMAP:
        return scale_row<UI_PIXELS_PIXMAP>;
    case UI_PIXELS_RGB565:
        return scale_row<UI_PIXELS_RGB565>;
    case UI_PIXELS_RGB555:
        return scale_row<UI_PIXELS_RGB555>;
    default:
        return nullptr;
    }
}

// The window's own word for 0x00RRGGBB words.
void pack_row(const uint32_t* in, int32_t n, const ui_scale_target& t, uint8_t* out) {
    if (t.red_shift == 16 && t.green_shift == 8 && t.blue_shift == 0) {
        std::memcpy(out, in, size_t(n) * 4);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = in[i];
        const uint32_t w = ((p >> 16) & 0xFF) << t.red_shift | ((p >> 8) & 0xFF) << t.green_shift |
                           (p & 0xFF) << t.blue_shift;
        std::memcpy(out + size_t(i) * 4, &w, 4);
    }
}

// Two canvas rows already scaled to the picture's width; each tag is the canvas row its slot
// holds, -1 for none.
struct row_cache {
    std::vector<uint32_t> row[2];
    int32_t tag[2] = {-1, -1};
};

} // namespace

int ui_canvas_scale(const ui_canvas_memory& c, bool bottom_up, uint32_t scaling,
                    const ui_scale_target& t) {
    const row_scaler scale = scaler_for(c.format);
    if (!scale) return 0;
    auto* base = static_cast<uint8_t*>(t.pixels);
    auto clear = [&](int32_t y, int32_t x, int32_t n) {
        if (n > 0)
            std::memset(base + size_t(y) * size_t(t.pitch) + size_t(x) * 4, 0, size_t(n) * 4);
    };
    const ui_canvas_layout lay = ui_canvas_lay_out(t.width, t.height, c.width, c.height, scaling);
    const ui_fit_rect r = lay.rect;
    // Clears only what lies outside the picture. With bars_black set this is skipped, unless the
    // picture has no width, when the whole target is cleared.
    for (int32_t y = 0; y < t.height && !(t.bars_black && r.w > 0); ++y) {
        if (y < r.y || y >= r.y + r.h || r.w <= 0) {
            clear(y, 0, t.width);
        } else {
            clear(y, 0, r.x);
            clear(y, r.x + r.w, t.width - r.x - r.w);
        }
    }
    if (r.w <= 0 || r.h <= 0) return 1;

    static std::vector<tap> columns, rows;
    static row_cache cache;
    fill_taps(columns, r.w, c.width, lay.factor, lay.smooth);
    fill_taps(rows, r.h, c.height, lay.factor, lay.smooth);
    // The vectors outlive the call but their contents must not: the canvas's pixels, format or
    // width may have changed since.
    cache.tag[0] = cache.tag[1] = -1;
    // Canvas row j as scaled across; two kept, as output rows only move on.
    auto scaled = [&](int32_t j) -> const uint32_t* {
        for (int s = 0; s < 2; ++s)
            if (cache.tag[s] == j) return cache.row[s].data();
        // The slot with the smaller tag goes, as rows are asked for in rising order: with 3 and 4
        // held, row 5 replaces 3. This also keeps the pointer to row a valid while row b, the one
        // after it, is fetched.
        const int s = cache.tag[0] < cache.tag[1] ? 0 : 1;
        cache.row[s].resize(size_t(r.w));
        const int32_t memory_row = bottom_up ? c.height - 1 - j : j;
        scale(c.pixels.data() + size_t(memory_row) * size_t(c.pitch), columns, cache.row[s].data());
        cache.tag[s] = j;
        return cache.row[s].data();
    };
    static std::vector<uint32_t> blended;
    blended.resize(size_t(r.w));
    for (int32_t y = 0; y < r.h; ++y) {
        uint8_t* out = base + size_t(r.y + y) * size_t(t.pitch) + size_t(r.x) * 4;
        const tap ty = rows[size_t(y)];
        // Holds only when this line and the one above are both unblended copies of the same canvas
        // row. The finished line is then copied within the target, so a block four lines high is
        // scaled and packed once.
        if (y > 0 && !ty.w && !rows[size_t(y) - 1].w && rows[size_t(y) - 1].a == ty.a) {
            std::memcpy(out, out - t.pitch, size_t(r.w) * 4); // the block's next line
            continue;
        }
        const uint32_t* a = scaled(ty.a);
        if (ty.w) {
            const uint32_t* b = scaled(ty.b);
            for (int32_t x = 0; x < r.w; ++x) blended[size_t(x)] = lerp(a[x], b[x], ty.w);
            a = blended.data();
        }
        pack_row(a, r.w, t, out);
    }
    return 1;
}
