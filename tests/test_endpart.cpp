// End part: blend, scale and fade arithmetic, the walk through its phases,
// and the end screen's scroll.
#include <gtest/gtest.h>

#include <limits>
#include <utility>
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

// A 10x8 target cut out of a larger picture whose border holds a guard
// colour: a write outside the target shows in the border. The blend and the
// scale address their target through its rows alone.
struct guarded_target {
    static constexpr int32_t border = 6, width = 10, height = 8;
    static constexpr uint32_t guard = 0x00ABCDEF;
    pixmap* whole = create(width + 2 * border, height + 2 * border, 0);
    std::vector<int32_t> rows = std::vector<int32_t>(height);
    pixmap view{};

    guarded_target() {
        pixmap_fill_rect(whole, 0, 0, whole->width, whole->height, guard);
        for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = y * whole->width;
        view = {.width = width,
                .height = height,
                .flags = 0,
                .rows = rows.data(),
                .zbuffer = nullptr,
                .pixels = whole->pixels + border * whole->width + border,
                .spare = nullptr};
        // by hand: the pixmap calls assume rows without padding
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) view.pixels[view.rows[y] + x] = 0;
    }
    uint32_t at(int32_t x, int32_t y) const { return view.pixels[view.rows[y] + x]; }
    bool border_intact() const {
        for (int32_t y = 0; y < whole->height; ++y)
            for (int32_t x = 0; x < whole->width; ++x) {
                const bool inside =
                    x >= border && x < border + width && y >= border && y < border + height;
                if (!inside && whole->pixels[whole->rows[y] + x] != guard) return false;
            }
        return true;
    }
};

pixmap* numbered(int32_t w, int32_t h, uint32_t salt) {
    pixmap* pm = create(w, h, 0);
    for (int32_t i = 0; i < w * h; ++i) pm->pixels[i] = uint32_t(i) * 0x00010307u ^ salt;
    return pm;
}

// Wherever the rectangle lies, only the target's own pixels change, and each
// shows what an unclipped draw puts there: the same draw into a canvas large
// enough for the whole rectangle, shifted so that it fits.
struct clip_case {
    int32_t x0, y0, x1, y1; // blend: the corner is (x0, y0); the size is the pictures'
};

class endpart_clip : public endpart_run, public ::testing::WithParamInterface<clip_case> {
  protected:
    static constexpr int32_t shift = 40;
    template <class Draw> void check(Draw draw) {
        guarded_target t;
        draw(&t.view, 0, 0);
        pixmap* canvas = create(2 * shift + 30, 2 * shift + 30, PIXMAP_CLEAR);
        draw(canvas, shift, shift);
        EXPECT_TRUE(t.border_intact());
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x)
                ASSERT_EQ(t.at(x, y),
                          canvas->pixels[canvas->rows[y + shift] + x + shift] & 0xFFFFFF)
                    << x << "," << y;
    }
};

TEST_P(endpart_clip, BlendKeepsToItsTarget) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame), 1);
    const clip_case c = GetParam();
    const pixmap* a = numbered(12, 9, 0x00102030);
    const pixmap* b = numbered(12, 9, 0x00332211);
    check([&](pixmap* dst, int32_t dx, int32_t dy) {
        endpart_blend(dst, c.x0 + dx, c.y0 + dy, a, b, 40);
    });
}

TEST_P(endpart_clip, ScaleKeepsToItsTarget) {
    const clip_case c = GetParam();
    const pixmap* src = numbered(5, 3, 0x00445566);
    check([&](pixmap* dst, int32_t dx, int32_t dy) {
        endpart_scale(dst, c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy, src);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, endpart_clip,
                         ::testing::Values(clip_case{1, 1, 6, 5},     // inside
                                           clip_case{-3, -2, 8, 9},   // over the top left
                                           clip_case{5, 4, 17, 14},   // over the bottom right
                                           clip_case{-4, -3, 14, 12}, // over every side
                                           clip_case{-30, 2, -20, 6}, // left of the target
                                           clip_case{3, 3, 3, 9},     // no width
                                           clip_case{6, 6, 2, 2}));   // turned round

TEST_F(endpart_run, FarOffRectanglesStayInRangeAndALevelOutsideIsPinned) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame), 1);
    const pixmap* src = numbered(5, 3, 0x00445566);
    guarded_target t;
    const int32_t far = std::numeric_limits<int32_t>::max();
    // 16.16 steps over four thousand million columns are 0: every sample is
    // the first pixel, and no position overflows on the way.
    endpart_scale(&t.view, -far, -far, far, far, src);
    endpart_scale(&t.view, far - 1, 0, far, 5, src);
    endpart_scale(&t.view, -far - 1, -far - 1, -far, -far, src);
    endpart_blend(&t.view, far, far, src, src, 20);
    endpart_blend(&t.view, -far - 1, 0, src, src, 20);
    EXPECT_TRUE(t.border_intact());
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x)
            ASSERT_EQ(t.at(x, y), src->pixels[0]) << x << "," << y;

    const pixmap* a = numbered(4, 2, 0x00FF8040);
    const pixmap* b = numbered(4, 2, 0x00102030);
    pixmap* want = create(4, 2, 0);
    pixmap* got = create(4, 2, 0);
    const std::pair<int32_t, int32_t> levels[] = {
        {-1, 0}, {-1000, 0}, {std::numeric_limits<int32_t>::min(), 0}, {64, 63}, {1 << 30, 63}};
    for (auto [level, pinned] : levels) {
        endpart_blend(want, 0, 0, a, b, pinned);
        endpart_blend(got, 0, 0, a, b, level);
        EXPECT_EQ(std::vector<uint32_t>(got->pixels, got->pixels + 8),
                  std::vector<uint32_t>(want->pixels, want->pixels + 8))
            << level;
    }
}

TEST_F(endpart_run, WalksSlidesFadeAndScrollToItsLastImage) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame, MOTION_TICKS), 1); // the original's fade, a step a pass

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
    ASSERT_EQ(endpart_load(&clock, frame, MOTION_TICKS), 1);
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

// By the song's time the final fade takes a step at once and one a tick,
// however the passes split the ticks: 256 steps in 255 ticks, ending within
// a pass of it, and the same picture as a step a pass gives.
class endpart_rate : public endpart_run, public ::testing::WithParamInterface<float> {};

TEST_P(endpart_rate, FadeTakesTheSameSongTime) {
    write_pictures();
    ASSERT_EQ(endpart_load(&clock, frame, MOTION_SMOOTH), 1);
    clock.frame_delta = 127.0f;
    for (int i = 0; i < 5; ++i) endpart_step();
    ASSERT_EQ(endpart_phase(), 1);
    clock.frame_delta = 129.0f;
    endpart_step(); // waits out the pause
    const float delta = GetParam();
    clock.frame_delta = delta;
    float ticks = 0.0f;
    int passes = 0;
    while (endpart_phase() == 1 && passes++ < 100000) {
        endpart_step();
        if (endpart_phase() == 1) ticks += delta;
    }
    EXPECT_GE(ticks + delta, 255.0f);
    EXPECT_LE(ticks, 255.0f + delta);
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(frame->pixels[i] & 0xFFFFFF, 0x00401010u);
}

INSTANTIATE_TEST_SUITE_P(Deltas, endpart_rate, ::testing::Values(0.25f, 0.5f, 1.0f, 1.19f, 3.57f));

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
