// Intro shrink: the bands and the strip arrive together.
#include <gtest/gtest.h>

#include "effects/effect.h"
#include "effects/shrink.h"

namespace {

bool row_is(const pixmap* pm, int y, uint32_t colour) {
    for (int x = 0; x < pm->width; ++x)
        if (pm->pixels[pm->rows[y] + x] != colour) return false;
    return true;
}

TEST(Shrink, StripGlidesFromTheIntroRowToExactly192) {
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    pixmap_fill_rect(frame, 0, 0, 320, 240, 0xFFFFFFFF);
    strip_state strip{};
    ASSERT_EQ(shrink_load(&clock, frame, &strip), 1);
    strip.scroller_row = 210;

    // A first pass without time: no top band, a one-row band at row 239.
    clock.frame_delta = 0.0f;
    ASSERT_EQ(shrink_step(), 1);
    EXPECT_TRUE(row_is(frame, 0, 0xFFFFFFFF));
    EXPECT_TRUE(row_is(frame, 238, 0xFFFFFFFF));
    EXPECT_TRUE(row_is(frame, 239, 0));
    EXPECT_EQ(strip.scroller_row, 210);

    // From 210 the step is -0.375 rows per band row: -0.1875 per tick.
    clock.frame_delta = 8.0f;
    ASSERT_EQ(shrink_step(), 1);
    EXPECT_EQ(strip.scroller_row, 210);
    ASSERT_EQ(shrink_step(), 1);
    EXPECT_EQ(strip.scroller_row, 208); // 210 - 1.5

    int passes = 0;
    while (shrink_step() && passes++ < 100) ASSERT_GE(strip.scroller_row, 192);
    ASSERT_LT(passes, 100);
    EXPECT_EQ(strip.scroller_row, 192);
    EXPECT_TRUE(row_is(frame, 47, 0));
    EXPECT_TRUE(row_is(frame, 48, 0xFFFFFFFF));
    EXPECT_TRUE(row_is(frame, 190, 0xFFFFFFFF));
    EXPECT_TRUE(row_is(frame, 191, 0));

    // After a wrap-around the first call completes at once.
    strip.scroller_row = 116;
    EXPECT_EQ(shrink_step(), 0);
    EXPECT_EQ(strip.scroller_row, 192);
}

} // namespace
