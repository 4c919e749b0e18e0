// Glenz vectors: the opening rectangle and the slide, the translucent object,
// the per-step approach, the untouched frame outside the box and the end.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

#include "effects/glenz.h"

namespace {

constexpr uint32_t kBackground = 0x00401010;
constexpr uint32_t kWhite = 0x00FFFFFF;

struct surfaces {
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    pixmap* small = pixmap_create(160, 160, PIXMAP_CLEAR);
    renderer* r = renderer_create(0, small, 160.0f, 160.0f, 400.0f);
};

surfaces& shared() {
    static surfaces s;
    return s;
}

uint32_t pattern(int32_t x, int32_t y) {
    return 0x01000000u | uint32_t(y * 320 + x);
}

bool in_box(int32_t x, int32_t y) {
    return x >= 80 && x < 240 && y >= 40 && y < 200;
}

struct glenz_run : ::testing::Test {
    demo_clock clock{};
    pixmap* frame = shared().frame;
    pixmap* small = shared().small;
    void SetUp() override {
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) frame->pixels[y * 320 + x] = pattern(x, y);
        ASSERT_EQ(glenz_load(&clock, frame, shared().r, small), 1);
    }
    std::vector<uint32_t> image() const { return {frame->pixels, frame->pixels + 320 * 240}; }
    uint32_t at(int32_t x, int32_t y) const { return frame->pixels[y * 320 + x]; }
    // Through the opening in three long passes; the third shows the first object.
    void open_fully() {
        clock.frame_delta = 200.0f;
        ASSERT_EQ(glenz_step(), 1); // rectangle time jumps past 64
        ASSERT_EQ(glenz_step(), 1); // the finishing pass: background only
        clock.frame_delta = 0.0f;
    }
};

TEST_F(glenz_run, RectangleOpensFromTheCentreWhileTheTopSlidesAway) {
    clock.frame_delta = 32.0f;
    glenz_step(); // outline of zero size; the slide starts at rest
    glenz_step(); // still zero size (edges from time 0); the strip moves 20 rows
    glenz_step(); // outline 60..99 in the box; the strip drawn 20 rows up
    // The outline in the box at (80, 40): rows and columns 60 and 99.
    for (int32_t i = 60; i < 100; ++i) {
        EXPECT_EQ(at(80 + i, 40 + 99), kWhite) << i;
        EXPECT_EQ(at(80 + 60, 40 + i), kWhite) << i;
        EXPECT_EQ(at(80 + 99, 40 + i), kWhite) << i;
    }
    EXPECT_EQ(at(80 + 80, 40 + 80), kBackground);
    EXPECT_EQ(at(80 + 100, 40 + 99), kBackground);
    // The strip shows the old picture 20 rows up, over the box as well.
    EXPECT_EQ(at(5, 0), pattern(5, 20));
    EXPECT_EQ(at(160, 89), pattern(160, 109));
    // The 20 rows it left beside the box are cleared; below them the old
    // picture stays.
    EXPECT_EQ(at(5, 95), kBackground);
    EXPECT_EQ(at(300, 109), kBackground);
    EXPECT_EQ(at(5, 110), pattern(5, 110));
}

TEST_F(glenz_run, TheFinishingPassOfTheOpeningShowsOnlyTheBackground) {
    clock.frame_delta = 200.0f;
    glenz_step();
    const std::vector<uint32_t> before = image();
    ASSERT_EQ(glenz_step(), 1);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            if (in_box(x, y)) {
                ASSERT_EQ(at(x, y), kBackground) << x << "," << y;
            } else {
                ASSERT_EQ(at(x, y), before[y * 320 + x]) << x << "," << y; // no slide
            }
        }
    }
}

TEST_F(glenz_run, WithoutTimeOnlyTheApproachMovesUntilItStops) {
    open_fully();
    std::vector<uint32_t> last = image();
    std::vector<int32_t> lit;
    int32_t changing = 0;
    for (int pass = 0; pass < 200; ++pass) {
        ASSERT_EQ(glenz_step(), 1);
        const std::vector<uint32_t> now = image();
        if (now != last) ++changing;
        int32_t n = 0;
        for (int32_t y = 41; y < 199; ++y)
            for (int32_t x = 81; x < 239; ++x) n += at(x, y) != kBackground;
        lit.push_back(n);
        last = now;
    }
    // 1800 down to 255 at 10 a step: about 155 steps, then nothing changes.
    EXPECT_GT(changing, 140);
    EXPECT_LT(changing, 160);
    EXPECT_LT(lit.front() * 4, lit.back()); // the object grew as it came near
    ASSERT_EQ(glenz_step(), 1);
    EXPECT_EQ(image(), last);

    // The far faces are solid red and dark red, the near ones added over them.
    std::set<uint32_t> colours;
    for (int32_t y = 41; y < 199; ++y)
        for (int32_t x = 81; x < 239; ++x) colours.insert(at(x, y));
    EXPECT_TRUE(colours.count(0x000000FF));  // red far face
    EXPECT_TRUE(colours.count(0x00C4C4FF));  // a near face over a red one, red saturated
    EXPECT_FALSE(colours.count(0x00C4C480)); // never stored as a plain colour
    for (int32_t i = 0; i < 160; ++i) {
        EXPECT_EQ(at(80 + i, 40), kWhite);
        EXPECT_EQ(at(80 + i, 199), kWhite);
        EXPECT_EQ(at(80, 40 + i), kWhite);
        EXPECT_EQ(at(239, 40 + i), kWhite);
    }
}

TEST_F(glenz_run, FrameOutsideTheBoxAndTheStripRowsIsNeverTouched) {
    clock.frame_delta = 3.0f;
    for (int pass = 0; pass < 400; ++pass) ASSERT_EQ(glenz_step(), 1);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            if (in_box(x, y)) continue;
            // The strip has gone; its rows are left in the background.
            ASSERT_EQ(at(x, y), y < 110 ? kBackground : pattern(x, y)) << x << "," << y;
        }
    }
}

TEST_F(glenz_run, PastOrderFourteenTheSceneEndsWithoutShowingItsLastImage) {
    open_fully();
    clock.frame_delta = 5.0f;
    clock.music.position = 14;
    ASSERT_EQ(glenz_step(), 1);
    const std::vector<uint32_t> shown = image();
    clock.music.position = 15;
    EXPECT_EQ(glenz_step(), 0);
    EXPECT_EQ(image(), shown);
}

TEST_F(glenz_run, WildClockKeepsEveryWriteInsideTheBoxAndTheStripRows) {
    for (float delta : {1e5f, 3e38f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), -100.0f, 0.0f, 1e7f}) {
        clock.frame_delta = delta;
        for (int pass = 0; pass < 5; ++pass) glenz_step();
    }
    for (int32_t y = 110; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (!in_box(x, y)) {
                ASSERT_EQ(at(x, y), pattern(x, y)) << x << "," << y;
            }
}

} // namespace
