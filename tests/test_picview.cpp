// Picture viewer: glide in, rest, glide out over the dark blue.
#include <gtest/gtest.h>

#include <vector>

#include "effects/picview.h"
#include "scene_fixture.h"

namespace {

rgb row_colour(int, int y) {
    return {uint8_t(y), uint8_t(255 - y), 7};
}

TEST(Picview, GlidesInRestsAndLeavesOneRowHighFirst) {
    scratch_folder dir;
    dir.write_pcx("data/oldstyle.pcx", 320, 240, row_colour);
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    ASSERT_EQ(picview_load(&clock, frame), 1);

    // The first call puts the picture at row 240: nothing shows yet.
    clock.frame_delta = 1.0f;
    ASSERT_EQ(picview_step(), 1);
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(frame->pixels[i], 0xFF000000u);

    // A pass without time redraws the image of the pass before it (the
    // angle moved on after that one was drawn, so warm up with one pass).
    for (int i = 0; i < 40; ++i) picview_step();
    clock.frame_delta = 0.0f;
    picview_step();
    const std::vector<uint32_t> before(frame->pixels, frame->pixels + 320 * 240);
    ASSERT_EQ(picview_step(), 1);
    EXPECT_EQ(std::vector<uint32_t>(frame->pixels, frame->pixels + 320 * 240), before);

    // Slide in until it rests at the top, then wait out the rest.
    clock.frame_delta = 1.0f;
    int passes = 0;
    while ((frame->pixels[0] & 0xFFFFFF) != word_of(row_colour(0, 0)) && passes++ < 400)
        picview_step();
    ASSERT_LT(passes, 400);
    // The rest runs at half speed: 127.5 units are left after the arriving
    // pass, so 255 more passes rest and the 256th leaves.
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(picview_step(), 1);
        ASSERT_EQ(frame->pixels[0] & 0xFFFFFF, word_of(row_colour(0, 0)));
    }
    ASSERT_EQ(picview_step(), 1);
    // This pass leaves: top = 240 - 241 cos 0 = -1, so nothing is filled and
    // the picture's first row is cut off.
    EXPECT_EQ(frame->pixels[0] & 0xFFFFFF, word_of(row_colour(0, 1)));
    EXPECT_EQ(frame->pixels[frame->rows[238]] & 0xFFFFFF, word_of(row_colour(0, 239)));

    // Leaving uncovers dark blue above the picture until it is gone.
    clock.frame_delta = 1.0f;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(picview_step(), 1);
    EXPECT_EQ(frame->pixels[0], 0x00401010u);
    passes = 0;
    while (picview_step() && passes++ < 400) {
    }
    EXPECT_LT(passes, 400);
    // Nothing is reset: called again after a wrap-around it is over at once.
    EXPECT_EQ(picview_step(), 0);
}

TEST(Picview, MissingPictureFailsTheLoad) {
    scratch_folder dir;
    demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    EXPECT_EQ(picview_load(&clock, frame), 0);
}

} // namespace
