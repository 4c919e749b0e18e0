// Our own scaler, into memory of the test's own: every canvas format comes
// out as the same colour in the window's word, the rows turn over for a
// bottom-up canvas, and each scaling lays the picture out as a GPU's sampling
// would, black all round.
#include "platform/canvas_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/canvas.h"

namespace {

struct target_memory {
    std::vector<uint32_t> px;
    ui_scale_target t;
    target_memory(int32_t w, int32_t h, uint32_t rs = 16, uint32_t gs = 8, uint32_t bs = 0)
        : px(size_t(w) * size_t(h), 0xDEADBEEF), // not black: the bars must be cleared
          t{px.data(), w * 4, w, h, rs, gs, bs, false} {}
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(t.width) + size_t(x)]; }
};

// A canvas of w x h in a format, its pixels given as 0xRRGGBB row by row
// from the top (stored bottom-up when asked).
ui_canvas_memory canvas_of(int32_t w, int32_t h, uint32_t format, const std::vector<uint32_t>& rgb,
                           bool bottom_up = false) {
    ui_canvas_memory c{};
    EXPECT_EQ(ui_canvas_resize(&c, w, h, format), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = rgb[size_t(y) * size_t(w) + size_t(x)];
            const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            uint8_t* d = c.pixels.data() + size_t(bottom_up ? h - 1 - y : y) * size_t(c.pitch) +
                         size_t(x) * size_t(ui_pixel_bytes(format));
            uint16_t word = 0;
            switch (format) {
            case UI_PIXELS_ARGB8888:
                d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r), d[3] = 0x77;
                break;
            case UI_PIXELS_PIXMAP:
                d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b), d[3] = 0x77;
                break;
            case UI_PIXELS_RGB565:
                word = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                std::memcpy(d, &word, 2);
                break;
            case UI_PIXELS_RGB555:
                word = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                std::memcpy(d, &word, 2);
                break;
            }
        }
    return c;
}

struct format_case {
    const char* name;
    uint32_t format;
    bool bottom_up;
    uint32_t red_shift, blue_shift; // the window's word
};

class ScaleFormats : public ::testing::TestWithParam<format_case> {};

// A 2x2 canvas at twice its size: every format and word order gives the
// same four colours in the same places (white and the primaries survive 5
// and 6 bits exactly), each a 2x2 block, the unused byte left out.
TEST_P(ScaleFormats, GiveTheSameColoursInTheWindowsWord) {
    const format_case& fc = GetParam();
    const ui_canvas_memory c =
        canvas_of(2, 2, fc.format, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, fc.bottom_up);
    target_memory m(4, 4, fc.red_shift, 8, fc.blue_shift);
    ASSERT_EQ(ui_canvas_scale(c, fc.bottom_up, UI_SCALING_INTEGER, m.t), 1);
    const uint32_t red = 0xFFu << fc.red_shift, green = 0xFF00u, blue = 0xFFu << fc.blue_shift;
    const uint32_t want[4] = {red, green, blue, red | green | blue};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(m.at(x, y), want[(y / 2) * 2 + x / 2]) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScaleFormats,
    ::testing::Values(format_case{"argb8888", UI_PIXELS_ARGB8888, false, 16, 0},
                      format_case{"argb8888_bottom_up", UI_PIXELS_ARGB8888, true, 16, 0},
                      format_case{"pixmap", UI_PIXELS_PIXMAP, false, 16, 0},
                      format_case{"pixmap_to_bgr_word", UI_PIXELS_PIXMAP, false, 0, 16},
                      format_case{"rgb565", UI_PIXELS_RGB565, false, 16, 0},
                      format_case{"rgb565_bottom_up_bgr", UI_PIXELS_RGB565, true, 0, 16},
                      format_case{"rgb555", UI_PIXELS_RGB555, false, 16, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scale, AnUnknownFormatDrawsNothing) {
    ui_canvas_memory c{};
    ASSERT_EQ(ui_canvas_resize(&c, 2, 2, UI_PIXELS_PIXMAP), 1);
    c.format = 99;
    target_memory m(4, 4);
    EXPECT_EQ(ui_canvas_scale(c, false, UI_SCALING_SHARP, m.t), 0);
}

// Integer takes the largest whole factor, centred; nearest fills the fit,
// each output pixel taking the canvas pixel under its centre, so blocks of
// two sizes come out.
TEST(Scale, IntegerAndNearestPlaceWholeBlocksWithBlackBars) {
    const ui_canvas_memory c = canvas_of(2, 1, UI_PIXELS_PIXMAP, {0x102030, 0x405060});
    target_memory integer(8, 5);
    ASSERT_EQ(ui_canvas_scale(c, false, UI_SCALING_INTEGER, integer.t), 1);
    // Factor min(8/2, 5/1) = 4: 8x4 at y = (5-4)/2 = 0, the last row black.
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(integer.at(x, 0), x < 4 ? 0x102030u : 0x405060u);
        EXPECT_EQ(integer.at(x, 3), integer.at(x, 0));
        EXPECT_EQ(integer.at(x, 4), 0u);
    }
    target_memory nearest(9, 5);
    ASSERT_EQ(ui_canvas_scale(c, false, UI_SCALING_NEAREST, nearest.t), 1);
    // The fit: 9x4 from the top; column 4's centre (4.5 of 9) is the
    // canvas's x = 1.0: blocks of 4 and 5.
    for (int32_t x = 0; x < 9; ++x) {
        EXPECT_EQ(nearest.at(x, 1), x < 4 ? 0x102030u : 0x405060u) << x;
        EXPECT_EQ(nearest.at(x, 4), 0u) << x;
    }
}

// Sharp: 2x1 at 4.5 times (9 wide): linear sampling of the 4x blocks keeps
// each block's middle flat and gives the seam a blend, rising from one colour
// to the other and nowhere outside them.
TEST(Scale, SharpKeepsBlockMiddlesFlatAndBlendsTheSeam) {
    const ui_canvas_memory c = canvas_of(2, 1, UI_PIXELS_ARGB8888, {0x000000, 0xF0F0F0});
    target_memory m(9, 5);
    ASSERT_EQ(ui_canvas_scale(c, false, UI_SCALING_SHARP, m.t), 1);
    // The fit: 9 wide, 4 high (9 * 1 / 2), from y = 0; a black row below.
    EXPECT_EQ(m.at(0, 0), 0u);
    EXPECT_EQ(m.at(1, 0), 0u);
    EXPECT_EQ(m.at(8, 0), 0xF0F0F0u);
    EXPECT_EQ(m.at(7, 0), 0xF0F0F0u);
    int blended = 0;
    for (int32_t x = 1; x < 9; ++x) {
        const uint32_t g = m.at(x, 0) & 0xFF, before = m.at(x - 1, 0) & 0xFF;
        EXPECT_GE(g, before) << x;
        EXPECT_EQ(m.at(x, 0), g * 0x010101u) << x; // grey stays grey
        blended += g != 0 && g != 0xF0;
    }
    EXPECT_GE(blended, 1);
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(m.at(x, 4), 0u);
    // Vertically the same two blocks of one row: every line alike.
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(m.at(x, y), m.at(x, 0));
}

// Where the bars are black already, only the picture is written: what lies
// round it stays as it was.
TEST(Scale, BarsAlreadyBlackAreLeftAlone) {
    const ui_canvas_memory c = canvas_of(1, 1, UI_PIXELS_PIXMAP, {0x123456});
    target_memory m(3, 1);
    m.t.bars_black = true;
    ASSERT_EQ(ui_canvas_scale(c, false, UI_SCALING_INTEGER, m.t), 1);
    EXPECT_EQ(m.at(0, 0), 0xDEADBEEFu);
    EXPECT_EQ(m.at(1, 0), 0x123456u);
    EXPECT_EQ(m.at(2, 0), 0xDEADBEEFu);
}

// A target smaller than the canvas gets the plain fit, sampled nearest.
TEST(Scale, ASmallerWindowStillShowsThePicture) {
    const ui_canvas_memory c =
        canvas_of(4, 2, UI_PIXELS_PIXMAP, {1, 2, 3, 4, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF});
    target_memory m(2, 1);
    ASSERT_EQ(ui_canvas_scale(c, false, UI_SCALING_SHARP, m.t), 1);
    EXPECT_EQ(m.at(0, 0), 0x00FF00u); // centre (0.5, 0.5) of 2x1 falls on canvas (1, 1)
    EXPECT_EQ(m.at(1, 0), 0xFFFFFFu);
}

} // namespace
