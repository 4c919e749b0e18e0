/*
 * Draws small triangles and lines with the fast drawer, the safe drawer and the glenz fill, and
 * checks exactly which pixels change and to what value. A helper builds a poly from three corners,
 * a fill writes it into a cleared pixmap, and the changed coordinates are gathered into a set to
 * compare with runs worked out by hand. The expected runs differ between the drawers: the fast one
 * leaves out the right end and the last row, the safe one includes both. The glenz fill is held to
 * the coverage of the fast flat fill, so a change to that fill's edges must be matched there.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine3d/fast_drawer.h"
#include "engine3d/glenz_fill.h"
#include "engine3d/safe_drawer.h"
#include "keep.h"

namespace {

// What a pixmap made with PIXMAP_CLEAR holds. Coverage is judged by difference from this value, so
// a test colour equal to it would count as not drawn.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kInk = 0xFF112233u;

using pixel_set = std::set<std::pair<int, int>>; // (x, y)

pixmap* blank(int w = 64, int h = 48) {
    return keep(pixmap_create(w, h, PIXMAP_CLEAR));
}

// No bounds check: x and y must lie inside the pixmap. The row table holds the index of each row's
// first pixel.
uint32_t at(const pixmap* pm, int x, int y) {
    return pm->pixels[pm->rows[y] + x];
}

// Collects positions only, so neither the colour written nor a pixel written twice shows up in the
// result.
pixel_set lit(const pixmap* pm, uint32_t background = kBlack) {
    pixel_set s;
    for (int y = 0; y < pm->height; ++y)
        for (int x = 0; x < pm->width; ++x)
            if (at(pm, x, y) != background) s.insert({x, y});
    return s;
}

// Runs [start, end) per row.
pixel_set rows(int first_row, const std::vector<std::pair<int, int>>& runs) {
    pixel_set s;
    // Run i belongs to row first_row + i. The end is exclusive, so {10, 11} is the single column
    // 10.
    for (size_t i = 0; i < runs.size(); ++i)
        for (int x = runs[i].first; x < runs[i].second; ++x) s.insert({x, first_row + int(i)});
    return s;
}

poly tri(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t flags = POLY_SOLID) {
    // Zeroing the poly first leaves shades, textures and texture coordinates at 0 for tests that
    // don't set them. The corners keep the order given, which the winding tests depend on.
    poly p{};
    p.flags = flags;
    p.colour = kInk;
    p.vert0 = {x0, y0, 0};
    p.vert1 = {x1, y1, 0};
    p.vert2 = {x2, y2, 0};
    return p;
}

// Takes the poly by value, so the caller can go on using its own copy unchanged.
pixel_set fast_fill(poly p, int w = 64, int h = 48) {
    pixmap* pm = blank(w, h);
    fast_fill_flat(&p, pm);
    return lit(pm);
}

// --- FAST-CORRECT fill_flat -------------------------------------------------

TEST(FastFill, FlatTopRowsShrinkByOneColumn) {
    // Row 10 spans 10..19, each later row one shorter, down to row 19.
    std::vector<std::pair<int, int>> runs;
    // The right edge moves left by one column per row and is exclusive: r = 0 gives [10, 20) and r
    // = 9 gives [10, 11). Row 20, where the edges meet, gets nothing.
    for (int r = 0; r < 10; ++r) runs.push_back({10, 20 - r});
    EXPECT_EQ(fast_fill(tri(10, 10, 20, 10, 10, 20)), rows(10, runs));
}

TEST(FastFill, FlatTopIsNotPrestepped) {
    // The right edge starts row 10 at x = 20 even though the top lies at 10.5. Moving it first to
    // the next whole y would give 19.5 and change the runs.
    EXPECT_EQ(fast_fill(tri(10, 10.5f, 20, 10.5f, 10, 20.5f)),
              fast_fill(tri(10, 10, 20, 10, 10, 20)));
}

TEST(FastFill, FractionalCornerFirstRowUsesNextIntegerY) {
    // Row 10 takes its right edge at y = 11 (x = 11, exclusive): column 10 only.
    EXPECT_EQ(fast_fill(tri(10, 10.5f, 20, 15.5f, 10, 20.5f)), rows(10, {{10, 11},
                                                                         {10, 13},
                                                                         {10, 15},
                                                                         {10, 17},
                                                                         {10, 19},
                                                                         {10, 19},
                                                                         {10, 17},
                                                                         {10, 15},
                                                                         {10, 13},
                                                                         {10, 11}}));
}

// In the second triangle the right edge gains 2 columns per row: 11 at y = -5, then 11 + 5.5 * 2 =
// 22 in row 0. Row 4 is already on the lower edge, taken at y = 5: 30 - 0.5 * 2 = 29.
TEST(FastFill, NegativeY0StartsAtRowZeroWithAdvancedEdges) {
    // Flat top above the target: the edges move down to row 0 (right x 19.5).
    std::vector<std::pair<int, int>> runs;
    // An edge at 19.5 gives the exclusive end 20, so column 19 is still filled. Row 8 has its edge
    // at 11.5 and ends at 12, and the bottom corner at 9.5 adds no row 9.
    for (int r = 0; r < 9; ++r) runs.push_back({10, 20 - r});
    EXPECT_EQ(fast_fill(tri(10, -10.5f, 30, -10.5f, 10, 9.5f)), rows(0, runs));
    // Pointed top above the target: the prestep to y = -5 and then the move by
    // 5.5 rows put row 0's right edge at 22.
    EXPECT_EQ(fast_fill(tri(10, -5.5f, 30, 4.5f, 10, 14.5f)), rows(0, {{10, 22},
                                                                       {10, 24},
                                                                       {10, 26},
                                                                       {10, 28},
                                                                       {10, 29},
                                                                       {10, 27},
                                                                       {10, 25},
                                                                       {10, 23},
                                                                       {10, 21},
                                                                       {10, 19},
                                                                       {10, 17},
                                                                       {10, 15},
                                                                       {10, 13},
                                                                       {10, 11}}));
}

TEST(FastFill, LastColumnIsNeverFilled) {
    pixmap* pm = blank(32, 16);
    poly p = tri(20, 1, 31.9f, 1, 20, 12);
    fast_fill_flat(&p, pm);
    poly wide = tri(20, 2, 400, 3, 25, 14); // beyond the border
    fast_fill_flat(&wide, pm);
    bool any_in_30 = false;
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(at(pm, 31, y), kBlack) << "row " << y;
        any_in_30 |= at(pm, 30, y) == kInk;
    }
    // Guards against passing for the wrong reason: the fill must really reach column 30, the one
    // beside the border.
    EXPECT_TRUE(any_in_30);
}

TEST(FastFill, FlatShadeWritesGrey) {
    pixmap* pm = blank();
    poly p = tri(10, 10, 20, 10, 10, 20, POLY_SOLID | POLY_FLAT_SHADE);
    // With POLY_FLAT_SHADE the shade replaces the poly's colour: 128 is 0x80 in each of the three
    // colour bytes. Byte 3 is masked off and not checked.
    p.shade = 128;
    fast_fill_flat(&p, pm);
    EXPECT_EQ(at(pm, 11, 11) & 0x00FFFFFF, 0x808080u);
}

TEST(FastFill, CornersInOneRowOrOffTargetDrawNothing) {
    // All three corners fall in row 10, so the triangle has no height in whole rows. The three
    // after it lie entirely outside the 64 by 48 target.
    EXPECT_TRUE(fast_fill(tri(5, 10.1f, 30, 10.9f, 15, 10.5f)).empty());
    EXPECT_TRUE(fast_fill(tri(5, 50, 30, 60, 15, 70)).empty());   // below
    EXPECT_TRUE(fast_fill(tri(-30, 5, -5, 10, -15, 20)).empty()); // left
    EXPECT_TRUE(fast_fill(tri(70, 5, 90, 10, 80, 20)).empty());   // right
}

// Corner order must not matter: left and right come from the slopes.
class FastWinding : public testing::TestWithParam<std::array<float, 6>> {};

TEST_P(FastWinding, MirrorOrderFillsTheSamePixels) {
    const auto& c = GetParam();
    const pixel_set cw = fast_fill(tri(c[0], c[1], c[2], c[3], c[4], c[5]));
    // Without this, three empty fills would agree with each other and the test would prove
    // nothing.
    EXPECT_FALSE(cw.empty());
    // Swapping corners 1 and 2, and below that corners 0 and 1, each reverses the winding while
    // the shape stays the same.
    EXPECT_EQ(fast_fill(tri(c[0], c[1], c[4], c[5], c[2], c[3])), cw);
    EXPECT_EQ(fast_fill(tri(c[2], c[3], c[0], c[1], c[4], c[5])), cw);
}

INSTANTIATE_TEST_SUITE_P(Drawers, FastWinding,
                         testing::Values(std::array<float, 6>{10, 10, 20, 10, 10, 20},
                                         std::array<float, 6>{10, 10.5f, 20, 15.5f, 10, 20.5f},
                                         std::array<float, 6>{3.3f, 40.2f, 50.7f, 2.1f, 30.5f,
                                                              30.5f},
                                         std::array<float, 6>{60, 1, 2, 20, 61, 45},
                                         std::array<float, 6>{-5, -7.5f, 70, 20, 10, 60}));

// Corners the renderer would never produce still stay inside the target.
TEST(FastFill, HugeAndNonFiniteCornersWriteNothingOutside) {
    pixmap* pm = keep(pixmap_create(16, 16, PIXMAP_CLEAR));
    poly p = tri(-1e9f, -1e9f, 1e9f, 5, 3, 1e9f);
    fast_fill_flat(&p, pm);
    p = tri(NAN, 1, 5, 5, 3, 9);
    fast_fill_flat(&p, pm);
    p = tri(-100, -3, 300, 7.5f, 8, 200);
    fast_fill_flat(&p, pm);
    // Column 15 is the last one and stays black even under the third triangle, which spans far
    // past both sides in row 8. Column 5 of that row shows that the triangle was drawn.
    EXPECT_EQ(at(pm, 15, 8), kBlack);
    EXPECT_EQ(at(pm, 5, 8), kInk);
}

// --- lines ------------------------------------------------------------------

struct line_case {
    // Selects the drawer, since the two follow different rules for the same end points. The wanted
    // set is complete, so an extra pixel fails as well as a missing one.
    bool fast;
    int x0, y0, x1, y1;
    pixel_set want;
};

class Lines : public testing::TestWithParam<line_case> {};

TEST_P(Lines, DrawExactly) {
    const line_case& t = GetParam();
    pixmap* pm = blank(16, 16);
    (t.fast ? fast_draw_line : safe_draw_line)(pm, t.x0, t.y0, t.x1, t.y1, kInk);
    EXPECT_EQ(lit(pm), t.want);
}

// FAST steps from the start and truncates: (0,0) to (4,2) has y = 0, 0.5, 1, 1.5, giving rows 0,
// 0, 1, 1, and drawing it backwards gives other pixels. SAFE counts in 256ths from the smaller
// coordinate: (1,4) to (2,0) starts at y = 0 with x = 512 and loses 64 per row, giving columns 2,
// 1, 1, 1, 1. A line of no length draws nothing in either.
INSTANTIATE_TEST_SUITE_P(Drawers, Lines,
                         testing::Values(
                             // FAST: float DDA, start drawn, end excluded.
                             line_case{true, 3, 3, 3, 3, {}},
                             line_case{true, 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                             line_case{true, 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
                             line_case{true, 2, 1, 3, 5, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
                             line_case{
                                 true, 14, 3, 18, 3, {{14, 3}, {15, 3}}}, // clipped at the border
                             // SAFE: 8-bit DDA, both ends drawn.
                             line_case{false, 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
                             line_case{false, 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
                             line_case{false, 5, 5, 5, 5, {}},
                             line_case{false, 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                             line_case{false, 1, 4, 2, 0, {{2, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
                             line_case{false, 0, 1, 4, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
                             line_case{false, -2, 1, 1, 1, {{0, 1}, {1, 1}}}));

TEST(SafeLine, OffTargetPixelsAreCountedNotWritten) {
    pixmap* pm = blank(8, 8);
    // The miss count keeps running across calls, so only the difference counts. Columns 5 to 12
    // are 8 pixels, of which 5, 6 and 7 fit in the width of 8 and the other 5 miss.
    const uint32_t before = pixmap_put_misses;
    safe_draw_line(pm, 5, 2, 12, 2, kInk);
    EXPECT_EQ(pixmap_put_misses - before, 5u);
    EXPECT_EQ(lit(pm), (pixel_set{{5, 2}, {6, 2}, {7, 2}}));
}

TEST(Wire, EdgeBitsChooseTheEdges) {
    for (bool fast : {true, false}) {
        pixmap* pm = blank(32, 32);
        // Edge 0-1 runs along row 2 and edge 2-0 along column 2. The slanted edge 1-2 would pass
        // through (11, 11), so that pixel shows whether it was drawn.
        poly p = tri(2, 2, 20, 2, 2, 20, POLY_WIRE | POLY_EDGE01 | POLY_EDGE20);
        (fast ? FAST_POLY_DRAWER : SAFE_POLY_DRAWER).draw_wire(&p, pm);
        EXPECT_EQ(at(pm, 10, 2), kInk);
        EXPECT_EQ(at(pm, 2, 10), kInk);
        EXPECT_EQ(at(pm, 11, 11), kBlack); // edge 1-2 not chosen
    }
}

// --- SAFE fills ---------------------------------------------------------------

TEST(SafeFill, FlatTopRowRunsFromLeftToRightInclusive) {
    pixmap* pm = blank();
    poly p = tri(10, 10, 20, 10, 10, 20);
    safe_fill_flat(&p, pm);
    std::vector<std::pair<int, int>> runs;
    // Both ends count here, so row 10 covers columns 10 to 20 and row 20 still gets column 10: 11
    // rows, where the fast fill draws 10.
    for (int r = 0; r <= 10; ++r) runs.push_back({10, 21 - r});
    EXPECT_EQ(lit(pm), rows(10, runs));
}

TEST(SafeFill, CornersInOneRowDoNotReuseStaleRows) {
    pixmap* pm = blank();
    poly big = tri(2, 2, 60, 2, 2, 40);
    // The large triangle goes first so that any row edges kept between calls cover row 10. The
    // flat one is drawn into a fresh pixmap, where a leftover row would be the only thing to show.
    safe_fill_flat(&big, pm);
    pixmap* clean = blank();
    poly flat = tri(5, 10.2f, 30, 10.7f, 15, 10.5f);
    safe_fill_flat(&flat, clean);
    EXPECT_TRUE(lit(clean).empty());
}

// --- textures -----------------------------------------------------------------

pixmap* texture4() {
    // Each texel names its own place, y in byte 1 and x in byte 0: (3, 2) holds 0x7F000203. Byte 3
    // is 0x7F, so no texel equals the cleared background.
    pixmap* t = keep(pixmap_create(4, 4, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t->pixels[t->rows[y] + x] = 0x7F000000u | (y << 8) | x;
    return t;
}

poly textured(pixmap* tex, float u0, float v0, float u1, float v1, float u2, float v2) {
    poly p = tri(0, 0, 8, 0, 0, 8, POLY_TEXTURE);
    p.textures[0] = tex;
    // An offset into the uv array: the coordinates are written to entries 6 to 11 while 0 to 5
    // stay zero. A fill that ignored the offset would sample texel (0, 0) throughout.
    p.uv_select = 6; // the second layer
    const float uv[6] = {u0, v0, u1, v1, u2, v2};
    for (int i = 0; i < 6; ++i) p.uv[6 + i] = uv[i];
    return p;
}

TEST(FastTexture, AffineSpansPickTheTexels) {
    pixmap* tex = texture4();
    pixmap* pm = blank(16, 16);
    // Four texels stretch over eight pixels, half a texel per pixel: pixel (5, 2) takes texel (2,
    // 1).
    poly p = textured(tex, 0, 0, 4, 0, 0, 4);
    fast_fill_texture(&p, pm);
    int count = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = at(pm, x, y);
            if (x < 8 - y && y < 8) {
                EXPECT_EQ(c, at(tex, x / 2, y / 2)) << x << "," << y;
                ++count;
            } else {
                EXPECT_EQ(c, kBlack) << x << "," << y;
            }
        }
    // Row y covers 8 - y pixels, so 8 + 7 + ... + 1 = 36 pixels were compared with a texel.
    EXPECT_EQ(count, 36);
}

TEST(Texture, CoordinatesOutsideTheTextureStayInsideIt) {
    pixmap* tex = texture4();
    // The exact texel is not fixed for such coordinates. It is enough that each drawn pixel holds
    // one of the texture's 16 values, as a read from elsewhere would most likely not.
    std::set<uint32_t> texels(tex->pixels, tex->pixels + 16);
    for (const poly_drawer* d : {&FAST_POLY_DRAWER, &SAFE_POLY_DRAWER}) {
        pixmap* pm = blank(16, 16);
        poly p = textured(tex, -50, 1e9f, 400, -7, NAN, 3);
        d->fill_texture(&p, pm);
        const pixel_set drawn = lit(pm);
        EXPECT_FALSE(drawn.empty());
        for (auto [x, y] : drawn) EXPECT_TRUE(texels.count(at(pm, x, y))) << d->name;
    }
}

TEST(SafeTexture, ShadedAt255CopiesColourAndKeepsByte3) {
    pixmap* tex = texture4();
    for (int i = 0; i < 16; ++i) tex->pixels[i] = 0x01C0FF00u | i;
    pixmap* pm = blank(16, 16);
    poly p = textured(tex, 0, 0, 3, 0, 0, 3);
    // Equal shades at the three corners keep the intensity constant across the triangle, so the
    // pixel checked depends on the texel alone.
    p.shade0 = p.shade1 = p.shade2 = 255;
    safe_fill_texture_shaded(&p, pm);
    // Pixel (1, 1) lies at 3 / 8 = 0.375 in both texture directions, which is texel (0, 0). Its
    // byte 3 is 0x01, but the target keeps its own 0xFF.
    EXPECT_EQ(at(pm, 1, 1), 0xFFC0FF00u | at(tex, 0, 0));
    // Half intensity halves each colour byte, truncating.
    p.shade0 = p.shade1 = p.shade2 = 128;
    safe_fill_texture_shaded(&p, pm);
    // 0xC0 (192) becomes 0x60 (96) and 0xFF (255) becomes 0x80 (128), as a factor of 128 / 255
    // gives when truncated. The second fill replaces the first result and does not add to it.
    EXPECT_EQ(at(pm, 1, 1), 0xFF608000u);
}

// --- glenz --------------------------------------------------------------------

struct glenz_case {
    // The value the whole pixmap starts with, and the colour added to it as many times as the poly
    // is drawn.
    uint32_t pixel, colour;
    int times;
    uint32_t want;
};

class Glenz : public testing::TestWithParam<glenz_case> {};

TEST_P(Glenz, AddsEachByteWithSaturation) {
    const glenz_case& t = GetParam();
    pixmap* pm = keep(pixmap_create(32, 32, 0));
    std::fill_n(pm->pixels, 32 * 32, t.pixel);
    poly p = tri(5, 5, 20, 5, 5, 20, POLY_SOLID | POLY_HOOK);
    p.colour = t.colour;
    for (int i = 0; i < t.times; ++i) glenz_fill(&p, pm);
    EXPECT_EQ(at(pm, 7, 7), t.want);
    EXPECT_EQ(at(pm, 25, 25), t.pixel); // outside the triangle
}

// Each colour byte is added on its own and stops at 255. Four times 0x40 would be 0x100, so the
// byte ends at 0xFF. In the third case byte 0 is 0xF0 + 0x20 and stops at 0xFF, while byte 1 is
// just 0x10 + 0x20 = 0x30. Byte 3 of the target stays as it was.
INSTANTIATE_TEST_SUITE_P(Drawers, Glenz,
                         testing::Values(glenz_case{0xFF000000u, 0x404040u, 1, 0xFF404040u},
                                         glenz_case{0xFF000000u, 0x404040u, 4, 0xFFFFFFFFu},
                                         // Byte 0 saturates; byte 1 gets no carry.
                                         glenz_case{0x770010F0u, 0x202020u, 1, 0x772030FFu},
                                         glenz_case{0x12FF80FFu, 0xAB010101u, 1,
                                                    0x12FF81FFu}, // colour byte 3 ignored
                                         glenz_case{0x12345678u, 0xFF000000u, 1, 0x12345678u}));

TEST(Glenz, CoversExactlyTheFlatFillPixels) {
    for (const auto& c : {std::array<float, 6>{10, 10.5f, 20, 15.5f, 10, 20.5f},
                          std::array<float, 6>{-5, -7.5f, 70, 20, 10, 60},
                          std::array<float, 6>{3.3f, 40.2f, 50.7f, 2.1f, 30.5f, 30.5f}}) {
        poly p = tri(c[0], c[1], c[2], c[3], c[4], c[5]);
        // Adding 1 to each colour byte is enough to make a covered pixel differ from black. Only
        // the positions are compared, since the flat fill writes the colour and glenz adds it.
        p.colour = 0x010101;
        pixmap* pm = blank();
        glenz_fill(&p, pm);
        EXPECT_EQ(lit(pm), fast_fill(p));
    }
}

TEST(Glenz, OverlapAddsBothColours) {
    pixmap* pm = blank(40, 40);
    poly a = tri(2, 2, 30, 2, 2, 30);
    a.colour = 0x000030;
    poly b = tri(10, 10, 38, 10, 10, 38);
    b.colour = 0x300000;
    glenz_fill(&a, pm);
    glenz_fill(&b, pm);
    // The two colours use different bytes, so each one's share can be read off. (12, 12) lies in
    // both triangles, (4, 4) only in the first and (30, 12) only in the second.
    EXPECT_EQ(at(pm, 12, 12), 0xFF300030u);
    EXPECT_EQ(at(pm, 4, 4), 0xFF000030u);
    EXPECT_EQ(at(pm, 30, 12), 0xFF300000u);
}

} // namespace
