// Sine pixels: the line fade, the trail's bounds, its growth and its end.
#include <gtest/gtest.h>

#include <vector>

#include "effects/sinepix.h"

namespace {

constexpr uint32_t blue = 0x00401010;

struct sinepix_run : ::testing::Test {
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    void SetUp() override { ASSERT_EQ(sinepix_load(&clock, frame), 1); }
    std::vector<uint32_t> image() const { return {frame->pixels, frame->pixels + 320 * 240}; }
};

// Every combination the trail can form stays within x 30..290, y 18..222.
void expect_curve_inside_frame() {
    const sinepix_tables& t = sinepix_curve();
    int32_t lo = 1 << 30, hi = -(1 << 30);
    for (int a = 0; a < SINEPIX_TABLE; ++a) {
        const int32_t x = t.wobble_x[a], y = t.wobble_y[a];
        lo = std::min(lo, x + y);
        hi = std::max(hi, x + y);
    }
    for (int b = 0; b < SINEPIX_TABLE; ++b) {
        const int32_t px = t.path_x[b], py = t.path_y[b];
        ASSERT_EQ(py % 320, 0);
        ASSERT_GE(py / 320, 48);
        ASSERT_LE(py / 320, 192);
        ASSERT_GE(px, 60);
        ASSERT_LE(px, 260);
        ASSERT_GE(px + py + lo, 18 * 320 + 30);
        ASSERT_LE(px + py + hi, 222 * 320 + 290);
    }
    for (int a = 0; a < SINEPIX_TABLE; ++a) {
        ASSERT_GE(t.wobble_x[a], -30);
        ASSERT_LE(t.wobble_x[a], 30);
        ASSERT_GE(t.wobble_y[a], -30 * 320);
        ASSERT_LE(t.wobble_y[a], 30 * 320);
    }
}

TEST_F(sinepix_run, LineFadesInThenTheTrailGrowsStaysInsideAndEnds) {
    expect_curve_inside_frame();

    clock.frame_delta = 10.0f; // level 0, 15, ... passes 255 on the 19th pass
    ASSERT_EQ(sinepix_step(), 1);
    EXPECT_EQ(frame->pixels[frame->rows[47]], 0u); // level 0: black line
    EXPECT_EQ(frame->pixels[frame->rows[48]], blue);
    for (int i = 0; i < 18; ++i) ASSERT_EQ(sinepix_step(), 1);
    EXPECT_EQ(sinepix_trail_length(), 0); // the completing pass draws no trail
    ASSERT_EQ(sinepix_step(), 1);
    EXPECT_EQ(frame->pixels[frame->rows[47]], 0x00FFFFFFu);
    EXPECT_EQ(sinepix_trail_length(), 80);

    // A pass without time redraws the same trail (after one pass that
    // draws the head entry the previous pass wrote).
    clock.frame_delta = 0.0f;
    sinepix_step();
    sinepix_step();
    const std::vector<uint32_t> still = image();
    sinepix_step();
    EXPECT_EQ(image(), still);

    // Grow to the full 4096 with the head running round the ring.
    clock.frame_delta = 7.0f;
    for (int i = 0; i < 200; ++i) sinepix_step();
    EXPECT_EQ(sinepix_trail_length(), 4096);
    expect_curve_inside_frame();
    int white = 0;
    for (uint32_t p : image()) white += p == 0x00FFFFFFu;
    EXPECT_GT(white, 320 + 500); // the line and a long visible trail

    // Past order 28 it shrinks; the pass that drops below 0 still draws.
    clock.music.position = 29;
    int passes = 0;
    while (sinepix_trail_length() >= 0 && passes++ < 200) ASSERT_EQ(sinepix_step(), 1);
    ASSERT_LT(passes, 200);
    pixmap_fill_rect(frame, 0, 0, 320, 240, 0x12345678);
    EXPECT_EQ(sinepix_step(), 0);
    for (uint32_t p : image()) ASSERT_EQ(p, 0x12345678u);
}

} // namespace
