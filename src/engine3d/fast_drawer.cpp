/*
 * Turns triangles and lines into pixels in a pixmap. The flat and textured fills both hand their
 * corners to walk, which sorts them by y, steps a left and a right edge down the rows and calls
 * back with each row's edge values; the callback clamps the span and writes it. fast_fill_flat and
 * fast_fill_spans share the clamping in flat_spans and differ only in what they do with a run of
 * pixels. Wire polygons go edge by edge through fast_draw_line instead.
 */
#include "engine3d/fast_drawer.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "base/mem.h"

namespace {

// Screen positions beyond this are refused: the 16.16 ceiling below must not
// overflow, and no triangle the renderer produces comes near it.
constexpr float COORD_LIMIT = 32767.0f;

bool in_limit(float v) {
    return v >= -COORD_LIMIT && v <= COORD_LIMIT;
} // false for NaN

// Edge values can be extrapolated far off screen by steep slopes; pin them to
// the coordinate range before they become integers.
float pin(float v) {
    // NaN fails the first comparison and comes out as -32767, so the conversion to an integer that
    // follows is defined for it too.
    return v > -COORD_LIMIT ? (v < COORD_LIMIT ? v : COORD_LIMIT) : -COORD_LIMIT;
}

// Ceiling in 16.16 fixed point: a fraction under 1/65536 counts as none.
int32_t ceil16(float v) {
    // The limit of 32767 is exact: 32767 * 65536 + 0xFFFF is the largest int32_t. The shift rounds
    // down, so 2.25 gives 3 and -2.25 gives -2.
    return (static_cast<int32_t>(v * 65536.0f) + 0xFFFF) >> 16;
}

template <int N> struct corner {
    float y;
    float a[N]; // a[0] is x; texture fills carry u and v as well
};

// The shared triangle walk. span(row, left, right) draws one row from the
// left and right edge values.
template <int N, class Span>
void walk(corner<N> c0, corner<N> c1, corner<N> c2, int32_t width, int32_t height, Span&& span) {
    if (c0.y > c1.y) std::swap(c0, c1);
    if (c0.y > c2.y) std::swap(c0, c2);
    if (c1.y > c2.y) std::swap(c1, c2);
    // A flat top takes c0 as its left corner, so corners of equal height are ordered by x; their y
    // values are the same and can stay.
    if (c0.y == c1.y && c0.a[0] > c1.a[0]) std::swap(c0.a, c1.a);

    const float x0 = c0.a[0], x1 = c1.a[0], x2 = c2.a[0];
    if (c0.y > static_cast<float>(height - 1) || c2.y < 0.0f || c0.y == c2.y) return;
    // Only a corner strictly left (right) of both others can reject the triangle.
    const auto strictly_less = [](float a, float b, float c) { return a < b && a < c; };
    for (const float* x : {&x0, &x1, &x2}) {
        const float o1 = x == &x0 ? x1 : x0, o2 = x == &x2 ? x1 : x2;
        if (strictly_less(*x, o1, o2) && *x > static_cast<float>(width - 1)) return;
        // Negating the values turns the leftmost test into a rightmost one. A tie for the
        // outermost corner rejects nothing here; the span clamps then leave such a triangle empty.
        if (strictly_less(-*x, -o1, -o2) && *x < 0.0f) return;
    }

    const float y0 = c0.y, y1 = c1.y, y2 = c2.y;
    // Change per row along the long edge, from top to bottom corner, and along the two short ones.
    // A short edge without height gets 0 instead of a division by zero.
    float dlong[N], d01[N], d12[N];
    for (int k = 0; k < N; ++k) {
        dlong[k] = (c2.a[k] - c0.a[k]) / (y2 - y0);
        d01[k] = y1 != y0 ? (c1.a[k] - c0.a[k]) / (y1 - y0) : 0.0f;
        d12[k] = y2 != y1 ? (c2.a[k] - c1.a[k]) / (y2 - y1) : 0.0f;
    }
    float L[N], R[N], dL[N], dR[N];
    const int32_t last_row = height - 1;

    if (y0 == y1) {
        // Flat top: no upper half and no prestep; the edges start at the corners.
        for (int k = 0; k < N; ++k) {
            L[k] = c0.a[k];
            dL[k] = dlong[k];
            R[k] = c1.a[k];
            dR[k] = d12[k];
        }
    } else {
        // Both edges leave corner 0, so the one whose x grows less per row is the left one.
        const bool long_left = dlong[0] < d01[0];
        // The distance to the next whole row: y0 = 2.25 gives 3 - 2.25 = 0.75, and the edge values
        // are moved that far along their slopes.
        const float pre = static_cast<float>(ceil16(y0)) - y0;
        for (int k = 0; k < N; ++k) {
            dL[k] = long_left ? dlong[k] : d01[k];
            dR[k] = long_left ? d01[k] : dlong[k];
            L[k] = c0.a[k] + pre * dL[k];
            R[k] = c0.a[k] + pre * dR[k];
        }
        float ys = y0;
        if (y0 < 0.0f) {
            // Rows above the target are skipped by advancing the edges in one go. With y0 = -10
            // and y1 = 5 that is 10 rows; with y1 = -4 it is only the 6 rows down to corner 1, and
            // the lower half skips the other 4.
            const float t = y1 >= 0.0f ? y0 : y0 - y1;
            for (int k = 0; k < N; ++k) {
                L[k] += -t * dL[k];
                R[k] += -t * dR[k];
            }
            ys = 0.0f;
        }
        for (int32_t r = static_cast<int32_t>(ys), end = static_cast<int32_t>(y1); r < end; ++r) {
            if (r > last_row) return;
            span(r, L, R);
            for (int k = 0; k < N; ++k) {
                L[k] += dL[k];
                R[k] += dR[k];
            }
        }
        if (y1 == y2) return;
        // The short side restarts at corner 1; the long edge carries on.
        const float pre1 = static_cast<float>(ceil16(y1)) - y1;
        float* side = long_left ? R : L;
        float* dside = long_left ? dR : dL;
        for (int k = 0; k < N; ++k) {
            side[k] = c1.a[k] + pre1 * d12[k];
            dside[k] = d12[k];
        }
    }
    float ys = y1;
    // When corner 1 lies above the target, both edges move on -y1 rows to row 0; a flat top gets
    // its clipping here too.
    if (y1 < 0.0f) {
        for (int k = 0; k < N; ++k) {
            L[k] += -y1 * dL[k];
            R[k] += -y1 * dR[k];
        }
        ys = 0.0f;
    }
    for (int32_t r = static_cast<int32_t>(ys), end = static_cast<int32_t>(y2); r < end; ++r) {
        if (r > last_row) return;
        span(r, L, R);
        for (int k = 0; k < N; ++k) {
            L[k] += dL[k];
            R[k] += dR[k];
        }
    }
}

// Checked before a coordinate becomes an integer: a NaN or out-of-range corner rejects the whole
// polygon, as does an empty target.
bool corners_usable(const poly* p, const pixmap* pm) {
    return pm->width > 0 && pm->height > 0 && in_limit(p->vert0.x) && in_limit(p->vert0.y) &&
           in_limit(p->vert1.x) && in_limit(p->vert1.y) && in_limit(p->vert2.x) &&
           in_limit(p->vert2.y);
}

// Walks the flat triangle and hands each clamped span [start, end) to put.
template <class Put> void flat_spans(const poly* p, pixmap* pm, Put&& put) {
    if (!corners_usable(p, pm)) return;
    const int32_t width = pm->width;
    uint32_t* pixels = pm->pixels;
    walk<1>({p->vert0.y, {p->vert0.x}}, {p->vert1.y, {p->vert1.x}}, {p->vert2.y, {p->vert2.x}},
            width, pm->height, [&](int32_t r, const float* l, const float* rt) {
                int32_t start = static_cast<int32_t>(pin(l[0]));
                // The left edge is truncated and the right one rounded up, so edges at 3.4 and 7.2
                // fill pixels 3 to 7.
                int32_t end = ceil16(pin(rt[0]));
                start = std::max(start, 0);
                end = std::max(std::min(end, width - 1), 0);
                start = std::min(start, width - 1);
                if (start < end) put(pixels + static_cast<size_t>(r) * width + start, end - start);
            });
}

} // namespace

void fast_fill_spans(const poly* p, pixmap* pm, fast_span_fn span, const void* ctx) {
    flat_spans(p, pm, [&](uint32_t* first, int32_t count) { span(first, count, ctx); });
}

void fast_fill_flat(poly* p, pixmap* pm) {
    uint32_t c = p->colour;
    if (p->flags & POLY_FLAT_SHADE) {
        // Grey from the low byte of the intensity; opaque.
        const uint32_t s = static_cast<uint32_t>(p->shade) & 0xFF;
        // Only eight bits survive the mask: shade 0x80 gives 0xFF808080, and 256 wraps round to
        // black.
        c = 0xFF000000u | s << 16 | s << 8 | s;
    }
    flat_spans(p, pm,
               [c](uint32_t* first, int32_t count) { mem_fill_words(first, c, uint32_t(count)); });
}

void fast_draw_line(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    const auto lim = static_cast<int32_t>(COORD_LIMIT);
    if (std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > lim) return;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t steps = std::max(std::abs(dx), std::abs(dy));
    if (steps < 1) return;
    const float g = static_cast<float>(steps);
    // The longer axis moves one whole pixel a step: from (0, 0) to (4, 2) sx is 1 and sy 0.5,
    // which plots (0, 0), (1, 0), (2, 1) and (3, 1).
    const float sx = static_cast<float>(dx) / g, sy = static_cast<float>(dy) / g;
    float x = static_cast<float>(x0), y = static_cast<float>(y0);
    const int32_t width = pm->width, height = pm->height;
    for (int32_t i = 0; i < steps; ++i) {
        const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
        // The renderer's corners are inside the target; other callers' are not
        // trusted.
        if (px >= 0 && px < width && py >= 0 && py < height)
            pm->pixels[static_cast<size_t>(py) * width + px] = colour;
        x += sx;
        y += sy;
    }
}

// Each line leaves out its end point, which the next edge plots as its start, so a full outline
// has its three corners.
void fast_draw_wire(poly* p, pixmap* pm) {
    if (!corners_usable(p, pm)) return;
    const auto X = [](const vec3& v) { return static_cast<int32_t>(v.x); };
    const auto Y = [](const vec3& v) { return static_cast<int32_t>(v.y); };
    if (p->flags & POLY_EDGE01)
        fast_draw_line(pm, X(p->vert0), Y(p->vert0), X(p->vert1), Y(p->vert1), p->colour);
    if (p->flags & POLY_EDGE12)
        fast_draw_line(pm, X(p->vert1), Y(p->vert1), X(p->vert2), Y(p->vert2), p->colour);
    if (p->flags & POLY_EDGE20)
        fast_draw_line(pm, X(p->vert2), Y(p->vert2), X(p->vert0), Y(p->vert0), p->colour);
}

void fast_fill_texture(poly* p, pixmap* pm) {
    const pixmap* tex = p->textures[0];
    if (!tex || tex->width <= 0 || tex->height <= 0 || !tex->pixels) return;
    if (p->uv_select < 0 || p->uv_select > 30) return;
    if (!corners_usable(p, pm)) return;
    const float tw = static_cast<float>(tex->width), th = static_cast<float>(tex->height);
    // Coordinates outside the texture are pinned to its border, and every
    // texel index to the texture, so no read leaves it.
    const auto norm = [](float t, float size) {
        const float v = t / size;
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    };
    const float* uv = p->uv + p->uv_select;
    const corner<3> c0 = {p->vert0.y, {p->vert0.x, norm(uv[0], tw), norm(uv[1], th)}};
    const corner<3> c1 = {p->vert1.y, {p->vert1.x, norm(uv[2], tw), norm(uv[3], th)}};
    const corner<3> c2 = {p->vert2.y, {p->vert2.x, norm(uv[4], tw), norm(uv[5], th)}};
    const int32_t width = pm->width;
    uint32_t* pixels = pm->pixels;
    const uint32_t* texels = tex->pixels;
    const float last_row = th - 1.0f;
    const float last_texel = tw * th - 1.0f;
    walk<3>(c0, c1, c2, width, pm->height, [&](int32_t r, const float* l, const float* rt) {
        const float xl = pin(l[0]), xr = pin(rt[0]);
        int32_t start = static_cast<int32_t>(xl);
        int32_t end = static_cast<int32_t>(xr);
        // Equal edges make these quotients infinite or NaN, but start and end then coincide and no
        // texel is read.
        const float du = (rt[1] - l[1]) / (xr - xl);
        const float dv = (rt[2] - l[2]) / (xr - xl);
        const float pre = static_cast<float>(ceil16(xl)) - xl;
        float u = l[1] + pre * du;
        float v = l[2] + pre * dv;
        if (start < 0) {
            u = u - xl * du;
            v = v - xl * dv;
            start = 0;
        }
        end = std::max(std::min(end, width - 1), 0);
        start = std::min(start, width - 1);
        uint32_t* row = pixels + static_cast<size_t>(r) * width;
        for (int32_t x = start; x < end; ++x) {
            // The row is cut to a whole number before it is multiplied, or its fraction would
            // shift the column. On a 64 by 64 texture u = 0.5 and v = 0.25 give row 16 and texel
            // 32 + 16 * 64 = 1056.
            float tv = v * th;
            tv = tv > 0.0f ? (tv < last_row ? tv : last_row) : 0.0f;
            float ti = u * tw + static_cast<float>(static_cast<int32_t>(tv)) * tw;
            ti = ti > 0.0f ? (ti < last_texel ? ti : last_texel) : 0.0f;
            row[x] = texels[static_cast<int32_t>(ti)];
            u += du;
            v += dv;
        }
    });
}

const poly_drawer FAST_POLY_DRAWER = {
    .name = "Software FAST-CORRECT polygondrawer",
    .draw_line = fast_draw_line,
    .fill_flat = fast_fill_flat,
    .draw_wire = fast_draw_wire,
    .fill_texture = fast_fill_texture,
    .fill_texture_shaded = nullptr,
};
