// End part: blend, scale and fade arithmetic, the walk through its phases,
// and the end screen's scroll.
#include <gtest/gtest.h>

#include <vector>

#include "effects/endpart.h"
#include "keep.h"
#include "scene_fixture.h"

namespace {

rgb slide_colour(int, int) {
    return {200, 100, 40};
}
rgb final_colour(int x, int) {
    return x < 160 ? rgb{10, 200, 255} : rgb{17, 16, 63};
}
rgb end_colour(int, int y) {
    return {uint8_t(y), uint8_t(y >> 8), 99};
}

struct endpart_run : ::testing::Test {
    scratch_folder dir;
    demo_clock clock{};
    pixmap* frame = create(320, 240, PIXMAP_CLEAR);

    void write_pictures(int end_rows = 424, int slide_w = 160) {
        dir.write_pcx("data/endscr.pcx", 320, end_rows, end_colour);
        for (const char* name :
             {"data/images/arbetsv1.pcx", "data/images/arbetsv2.pcx", "data/images/arbetsv3.pcx"})
            dir.write_pcx(name, slide_w, 120, slide_colour);
        dir.write_pcx("data/images/pendo.pcx", 320, 240, final_colour);
    }
};

TEST_F(endpart_run, BlendAtLevels63And0) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame), 1);
    pixmap* a = create(2, 1, PIXMAP_CLEAR);
    pixmap* b = create(2, 1, PIXMAP_CLEAR);
    a->pixels[0] = 0xFF0080FF, a->pixels[1] = 0x00010203;
    b->pixels[0] = 0x00FF4000, b->pixels[1] = 0xFFFEFDFC;
    pixmap* out = create(2, 1, 0);
    endpart_blend(out, 0, 0, a, b, 63); // trunc(63 x A / 64) per channel
    EXPECT_EQ(out->pixels[0], 0x00007EFBu);
    EXPECT_EQ(out->pixels[1], 0x00000102u);
    endpart_blend(out, 0, 0, a, b, 0); // trunc(63 x B / 64)
    EXPECT_EQ(out->pixels[0], 0x00FB3F00u);
    EXPECT_EQ(out->pixels[1], 0x00FAF9F8u);
}

TEST_F(endpart_run, ScaleStretchesNearestNeighbour) {
    pixmap* src = create(2, 2, 0);
    src->pixels[0] = 1, src->pixels[1] = 2, src->pixels[2] = 3, src->pixels[3] = 4;
    pixmap* dst = create(6, 5, PIXMAP_CLEAR);
    endpart_scale(dst, 1, 1, 5, 5, src);
    const uint32_t k = 0xFF000000;
    const std::vector<uint32_t> want = {k, k, k, k, k, k, //
                                        k, 1, 1, 2, 2, k, //
                                        k, 1, 1, 2, 2, k, //
                                        k, 3, 3, 4, 4, k, //
                                        k, 3, 3, 4, 4, k};
    EXPECT_EQ(std::vector<uint32_t>(dst->pixels, dst->pixels + 30), want);
}

TEST_F(endpart_run, WalksSlidesFadeAndScrollToItsLastImage) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame), 1);

    // The first pass sets the dark-blue band up and blends the window in.
    clock.frame_delta = 0.0f;
    EXPECT_EQ(endpart_step(), 0);
    EXPECT_EQ(frame->pixels[frame->rows[50] + 5], 0x00401010u);
    endpart_step(); // now blending from the dark-blue window
    const std::vector<uint32_t> first(frame->pixels, frame->pixels + 320 * 240);
    endpart_step(); // no time: the same image
    EXPECT_EQ(std::vector<uint32_t>(frame->pixels, frame->pixels + 320 * 240), first);

    // One long pass per slide: 0, 1, 2, 3 (the zoom), then 4 shows the final
    // picture and starts the fade-out.
    clock.frame_delta = 127.0f;
    for (int i = 0; i < 5; ++i) endpart_step();
    EXPECT_EQ(endpart_phase(), 1);
    EXPECT_EQ(frame->pixels[0] & 0xFFFFFF, word_of(final_colour(0, 0)));

    clock.frame_delta = 129.0f;
    endpart_step(); // waits out the 128 ticks of the pause
    // The fade advances one step per pass whatever the clock says.
    clock.frame_delta = 0.0f;
    endpart_step();
    EXPECT_EQ(frame->pixels[0] & 0xFFFFFF, 0x00FEC710u);   // 10 -> 16, 200 -> 199, 255 -> 254
    EXPECT_EQ(frame->pixels[200] & 0xFFFFFF, 0x00401010u); // 17 -> 16, 16 stays, 63 -> 64
    for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(endpart_phase(), 1);
        endpart_step();
    }
    EXPECT_EQ(endpart_phase(), 2);
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(frame->pixels[i] & 0xFFFFFF, 0x00401010u);

    // The end screen scrolls up through rows 49..192 and stops at 280.
    clock.frame_delta = 4.0f;
    endpart_step();
    EXPECT_FLOAT_EQ(endpart_scroll(), 1.0f);
    EXPECT_EQ(frame->pixels[frame->rows[49]] & 0xFFFFFF, word_of(end_colour(0, 1)));
    EXPECT_EQ(frame->pixels[frame->rows[192]] & 0xFFFFFF, word_of(end_colour(0, 144)));
    EXPECT_EQ(frame->pixels[frame->rows[193]] & 0xFFFFFF, 0x00401010u);
    int passes = 0;
    while (!endpart_finished() && passes++ < 400) endpart_step();
    ASSERT_LT(passes, 400);
    EXPECT_FLOAT_EQ(endpart_scroll(), 280.0f);
    EXPECT_EQ(frame->pixels[frame->rows[49]] & 0xFFFFFF, word_of(end_colour(0, 280)));
    pixmap_fill_rect(frame, 0, 0, 320, 240, 0);
    endpart_step();
    EXPECT_EQ(frame->pixels[frame->rows[49]], 0u); // the scene draws nothing more
}

TEST_F(endpart_run, LongLastPassNeverReadsPastTheEndScreen) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame), 1);
    clock.frame_delta = 127.0f;
    for (int i = 0; i < 7; ++i) endpart_step();
    clock.frame_delta = 0.0f;
    for (int i = 0; i < 256; ++i) endpart_step();
    ASSERT_EQ(endpart_phase(), 2);
    clock.frame_delta = 1119.0f; // one pass: scroll 279.75, reads would reach row 422
    endpart_step();
    clock.frame_delta = 100.0f; // 304.75: the band would run to row 447 of 424
    endpart_step();
    EXPECT_EQ(frame->pixels[frame->rows[192]] & 0xFFFFFF, word_of(end_colour(0, 423)));
}

TEST_F(endpart_run, PicturesOfTheWrongSizeFailTheLoad) {
    const replaced_loads failed_loads;
    write_pictures(424, 158);
    EXPECT_EQ(endpart_load(&clock, frame), 0);
    write_pictures(300, 160);
    EXPECT_EQ(endpart_load(&clock, frame), 0);
    write_pictures(424, 160);
    EXPECT_EQ(endpart_load(&clock, frame), 1);
}

} // namespace
