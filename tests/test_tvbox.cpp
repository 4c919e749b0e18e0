// The TV box on its own frame and renderer, driven by a clock record whose
// frame delta and song position the tests set.
#include "effects/tvbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t logo_blue = 0xFFA050;
constexpr uint32_t star_greys[4] = {0x404040, 0x808080, 0xAAAAAA, 0xFFFFFF};

int count(const pixmap* pm, uint32_t colour) {
    int n = 0;
    for (int i = 0; i < pm->width * pm->height; ++i) n += (pm->pixels[i] & 0xFFFFFF) == colour;
    return n;
}

struct TvBox : testing::Test {
    // Pixmaps and renderers are never freed; kept for the whole run.
    static inline pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    static inline renderer* view = renderer_create(0, frame, 320, 240, 400);
    demo_clock clock{};

    void SetUp() override {
        tvbox_random_seed = 1;
        // The original's rules, which whole ticks keep.
        ASSERT_EQ(tvbox_load(&clock, frame, view, MOTION_TICKS), 1);
    }
};

// The stars come from our own generator: seed 1, times 214013 plus 2531011,
// bits 16 to 30. Its first draws are 41, 18467 and 6334.
TEST_F(TvBox, StarFieldFollowsTheGenerator) {
    const auto stars = tvbox_stars();
    ASSERT_EQ(stars.size(), 64u);
    EXPECT_EQ(stars[0].x, 41 % 160 - 80);
    EXPECT_EQ(stars[0].y, 18467 % 158 - 78);
    EXPECT_EQ(stars[0].speed, 6334 % 4 + 1);
    EXPECT_EQ(stars[0].colour, 0xAAAAAAu);

    uint32_t seed = 1;
    auto draw = [&] {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    };
    for (const tvbox_star& s : stars) {
        EXPECT_EQ(s.x, draw() % 160 - 80);
        EXPECT_EQ(s.y, draw() % 158 - 78);
        EXPECT_EQ(s.speed, draw() % 4 + 1);
        EXPECT_EQ(s.colour, star_greys[s.speed - 1]);
    }
}

// Unturned, the cube shows faces 2 to 5 exactly edge-on (test value 0) and
// face 0 from behind: only face 1 draws its channel, logo B. With no time
// passing only the approach moves, by the whole speed on every step.
TEST_F(TvBox, ApproachShowsOnlyTheNearFace) {
    clock.frame_delta = 0;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(tvbox_step(), 1);
        EXPECT_EQ(tvbox_offset().z, 1820.0f - 10.0f * static_cast<float>(i));
        const auto shown = tvbox_faces_shown();
        EXPECT_EQ(std::vector<int32_t>(shown.begin(), shown.end()),
                  (std::vector<int32_t>{0, 1, 0, 0, 0, 0}));
    }
    EXPECT_GT(count(frame, logo_blue), 50);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(count(frame, star_greys[i]), 0); // no star is drawn
    // The band is cleared; the rows outside it are left alone.
    EXPECT_EQ(frame->pixels[frame->rows[49] + 0] & 0xFFFFFF, 0x401010u);
    EXPECT_EQ(frame->pixels[frame->rows[48] + 0], 0xFF000000u);
}

// By the song's time the approach goes by its speed a tick: no time, no
// move, and the same way in one pass of 3 ticks as in 3 passes of one.
// Loaded once, for the song's time: a second load would strand the first's.
struct TvBoxSmooth : TvBox {
    void SetUp() override {
        tvbox_random_seed = 1;
        ASSERT_EQ(tvbox_load(&clock, frame, view, MOTION_SMOOTH), 1);
    }
};

TEST_F(TvBoxSmooth, ApproachMovesByTheSongTime) {
    clock.frame_delta = 0;
    ASSERT_EQ(tvbox_step(), 1);
    EXPECT_EQ(tvbox_offset().z, 1820.0f);
    clock.frame_delta = 0.5f;
    ASSERT_EQ(tvbox_step(), 1);
    EXPECT_FLOAT_EQ(tvbox_offset().z, 1815.0f);
    clock.frame_delta = 2.0f;
    ASSERT_EQ(tvbox_step(), 1);
    // The speed has dropped by 0.0025 a tick meanwhile.
    EXPECT_NEAR(tvbox_offset().z, 1815.0f - 2.0f * (10.0f - 0.0025f * 0.5f), 1e-3);
}

// Played on until the bottom face shows: every star moves by half the delta
// times its speed on each step its face is visible, and wraps past 80.
TEST_F(TvBox, StarsDriftAndWrap) {
    clock.frame_delta = 6;
    int wraps = 0, visible_steps = 0;
    for (int i = 0; i < 4000 && wraps == 0; ++i) {
        std::vector<tvbox_star> before(tvbox_stars().begin(), tvbox_stars().end());
        tvbox_step();
        const auto after = tvbox_stars();
        if (!tvbox_faces_shown()[3]) {
            for (int s = 0; s < TVBOX_STARS; ++s) ASSERT_EQ(after[s].x, before[s].x);
            continue;
        }
        ++visible_steps;
        for (int s = 0; s < TVBOX_STARS; ++s) {
            float x = before[s].x + 0.5f * 6.0f * static_cast<float>(before[s].speed);
            if (x > 80.0f) {
                x -= 160.0f;
                ++wraps;
            }
            ASSERT_EQ(after[s].x, x);
            ASSERT_EQ(after[s].y, before[s].y);
        }
    }
    EXPECT_GT(visible_steps, 0);
    EXPECT_GT(wraps, 0);
}

// A stall on the way in (or a clock gone wild) must neither turn the box
// back before it arrives nor leave a star outside its face for good.
TEST_F(TvBox, AfterAStallTheBoxStillArrivesAndTheStarsStayOnTheirFace) {
    clock.frame_delta = 0;
    for (int i = 0; i < 20; ++i) tvbox_step();
    clock.frame_delta = 100000.0f;
    tvbox_step();
    clock.frame_delta = 2.0f;
    int steps = 0;
    while (tvbox_offset().z > 420.0f && steps < 2000) tvbox_step(), ++steps;
    EXPECT_LT(steps, 2000) << "the box never arrived";
    while (!tvbox_faces_shown()[3] && steps < 20000) tvbox_step(), ++steps;
    ASSERT_TRUE(tvbox_faces_shown()[3]);
    const std::vector<tvbox_star> before(tvbox_stars().begin(), tvbox_stars().end());
    clock.frame_delta = 1e9f;
    tvbox_step();
    int moved = 0;
    for (int i = 0; i < TVBOX_STARS; ++i) {
        const float x = tvbox_stars()[i].x;
        EXPECT_TRUE(x >= -80.0f && x <= 80.0f) << x;
        moved += x != before[i].x;
    }
    EXPECT_GT(moved, 0);
}

TEST_F(TvBox, EndsAfterOrderPosition33) {
    clock.music.position = 33;
    EXPECT_EQ(tvbox_step(), 1);
    clock.music.position = 34;
    EXPECT_EQ(tvbox_step(), 0);
}

} // namespace
