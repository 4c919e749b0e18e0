#include "engine3d/safe_drawer.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

// Left and right tables of x, u, v and intensity, indexed by row, rewritten by
// every triangle.
int32_t left_x[SAFE_TABLE_ROWS], right_x[SAFE_TABLE_ROWS];
int32_t left_u[SAFE_TABLE_ROWS], right_u[SAFE_TABLE_ROWS];
int32_t left_v[SAFE_TABLE_ROWS], right_v[SAFE_TABLE_ROWS];
int32_t left_i[SAFE_TABLE_ROWS], right_i[SAFE_TABLE_ROWS];

constexpr int32_t COORD_LIMIT = 32767;

bool in_limit(float v) {
    return v >= -COORD_LIMIT && v <= COORD_LIMIT;
} // false for NaN

// Towards zero, saturating; intensities may be any int32 and their walk in
// float can round past the range.
int32_t to_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One edge of value a from row y0 to row y1 inclusive; an upward edge goes to
// the left table, a downward one to the right. Rows outside the tables are
// skipped.
void walk_edge(int32_t* left, int32_t* right, int32_t a0, int32_t y0, int32_t a1, int32_t y1) {
    if (y0 == y1) return;
    int32_t* table = right;
    if (y0 > y1) {
        std::swap(a0, a1);
        std::swap(y0, y1);
        table = left;
    }
    // In 64 bits: intensities may be any int32, and their difference need not fit.
    const float step = static_cast<float>(int64_t{a1} - a0) / static_cast<float>(y1 - y0);
    float a = static_cast<float>(a0);
    for (int32_t y = y0; y <= y1; ++y) {
        if (y >= 0 && y < SAFE_TABLE_ROWS) table[y] = to_int(a);
        a += step;
    }
}

struct tri {
    int32_t x[3], y[3];
    int32_t row0, row1; // drawn rows, inclusive; row0 > row1 when none
};

// Truncated corners and the row range, clipped to the tables; walks x.
bool setup(const poly* p, tri& t) {
    const vec3* v[3] = {&p->vert0, &p->vert1, &p->vert2};
    for (int k = 0; k < 3; ++k) {
        if (!in_limit(v[k]->x) || !in_limit(v[k]->y)) return false;
        t.x[k] = static_cast<int32_t>(v[k]->x);
        t.y[k] = static_cast<int32_t>(v[k]->y);
    }
    // All corners in one row: no edge writes the tables, so there is nothing
    // but stale entries to draw from. Such a triangle draws nothing.
    if (t.y[0] == t.y[1] && t.y[1] == t.y[2]) return false;
    const float top = std::min({v[0]->y, v[1]->y, v[2]->y});
    const float bottom = std::max({v[0]->y, v[1]->y, v[2]->y});
    t.row0 = std::max(static_cast<int32_t>(top), 0);
    t.row1 = std::min(static_cast<int32_t>(bottom), SAFE_TABLE_ROWS - 1);
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        walk_edge(left_x, right_x, t.x[k], t.y[k], t.x[n], t.y[n]);
    }
    return t.row0 <= t.row1;
}

// Textured rows: u, v (and the intensity when shaded) walked like x, then
// stepped across each row. Texel coordinates are pinned to the texture.
template <bool Shaded> void fill_textured(poly* p, pixmap* pm) {
    const pixmap* tex = p->textures[0];
    if (!tex || tex->width <= 0 || tex->height <= 0 || !tex->pixels) return;
    if (p->uv_select < 0 || p->uv_select > 30) return;
    tri t;
    if (!setup(p, t)) return;
    const float* uv = p->uv + p->uv_select;
    const auto texel = [](float c, int32_t size) {
        if (!(c > 0.0f)) return 0;
        return c < static_cast<float>(size - 1) ? static_cast<int32_t>(c) : size - 1;
    };
    int32_t u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = texel(uv[2 * k], tex->width);
        v[k] = texel(uv[2 * k + 1], tex->height);
    }
    const int32_t shade[3] = {p->shade0, p->shade1, p->shade2};
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        walk_edge(left_u, right_u, u[k], t.y[k], u[n], t.y[n]);
        walk_edge(left_v, right_v, v[k], t.y[k], v[n], t.y[n]);
        if (Shaded) walk_edge(left_i, right_i, shade[k], t.y[k], shade[n], t.y[n]);
    }
    const int32_t last_row = std::min(t.row1, pm->height - 1);
    const float scale = 1.0f / 255.0f; // a hair above 1/255: 255 x 255 gives 255
    for (int32_t y = t.row0; y <= last_row; ++y) {
        const int32_t n = right_x[y] - left_x[y];
        if (n < 0) continue;
        const float fn = static_cast<float>(n);
        const float du = static_cast<float>(right_u[y] - left_u[y]) / fn;
        const float dv = static_cast<float>(right_v[y] - left_v[y]) / fn;
        float fu = static_cast<float>(left_u[y]), fv = static_cast<float>(left_v[y]);
        float di = 0.0f, fi = 0.0f;
        if (Shaded) {
            di = static_cast<float>(int64_t{right_i[y]} - left_i[y]) / fn;
            fi = static_cast<float>(left_i[y]);
        }
        uint32_t* row = pm->pixels + pm->rows[y];
        for (int32_t x = left_x[y], end = right_x[y]; x <= end; ++x) {
            if (x >= 0 && x < pm->width) {
                const uint32_t c =
                    tex->pixels[tex->rows[texel(fv, tex->height)] + texel(fu, tex->width)];
                if (Shaded) {
                    const float i = std::clamp(fi, 0.0f, 255.0f);
                    uint32_t out = row[x] & 0xFF000000u;
                    for (int b = 0; b < 3; ++b) {
                        const float byte = static_cast<float>(c >> (8 * b) & 0xFF);
                        out |= static_cast<uint32_t>(byte * i * scale) << (8 * b);
                    }
                    row[x] = out;
                } else {
                    row[x] = c;
                }
            }
            fu += du;
            fv += dv;
            if (Shaded) fi += di;
        }
    }
}

} // namespace

void safe_draw_line(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    // Far-off end points would overflow the 8-bit fractions; refuse them.
    if (std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > COORD_LIMIT) return;
    int32_t dx = x1 - x0, dy = y1 - y0;
    if (std::abs(dx) > std::abs(dy)) {
        if (dx < 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        const int32_t step = dy * 256 / dx;
        int32_t y = y0 * 256;
        for (int32_t x = x0; x <= x1; ++x) {
            pixmap_put_pixel(pm, x, y >> 8, colour);
            y += step;
        }
    } else {
        if (dy == 0) return;
        if (dy < 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        const int32_t step = dx * 256 / dy;
        int32_t x = x0 * 256;
        for (int32_t y = y0; y <= y1; ++y) {
            pixmap_put_pixel(pm, x >> 8, y, colour);
            x += step;
        }
    }
}

void safe_draw_wire(poly* p, pixmap* pm) {
    const vec3* v[3] = {&p->vert0, &p->vert1, &p->vert2};
    for (const vec3* c : v)
        if (!in_limit(c->x) || !in_limit(c->y)) return;
    const uint32_t bits[3] = {POLY_EDGE01, POLY_EDGE12, POLY_EDGE20};
    for (int k = 0; k < 3; ++k) {
        if (!(p->flags & bits[k])) continue;
        const vec3* a = v[k];
        const vec3* b = v[(k + 1) % 3];
        safe_draw_line(pm, static_cast<int32_t>(a->x), static_cast<int32_t>(a->y),
                       static_cast<int32_t>(b->x), static_cast<int32_t>(b->y), p->colour);
    }
}

void safe_fill_flat(poly* p, pixmap* pm) {
    tri t;
    if (!setup(p, t)) return;
    for (int32_t y = t.row0; y <= t.row1; ++y)
        for (int32_t x = left_x[y]; x <= right_x[y]; ++x) pixmap_put_pixel(pm, x, y, p->colour);
}

void safe_fill_texture(poly* p, pixmap* pm) {
    fill_textured<false>(p, pm);
}

void safe_fill_texture_shaded(poly* p, pixmap* pm) {
    fill_textured<true>(p, pm);
}

const poly_drawer SAFE_POLY_DRAWER = {
    .name = "Software SAFE polygondrawer",
    .draw_line = safe_draw_line,
    .fill_flat = safe_fill_flat,
    .draw_wire = safe_draw_wire,
    .fill_texture = safe_fill_texture,
    .fill_texture_shaded = safe_fill_texture_shaded,
};
