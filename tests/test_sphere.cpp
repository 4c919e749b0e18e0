// Sphere: the frozen backdrop, the first pass at scale 0, the shrink gate and
// a clock gone wild.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/sphere.h"

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

// A frame whose every pixel differs from white and from its neighbours.
pixmap* patterned_frame() {
    static pixmap* f = pixmap_create(320, 240, PIXMAP_CLEAR);
    for (int32_t i = 0; i < 320 * 240; ++i) f->pixels[i] = 0x01000000u | uint32_t(i);
    return f;
}

std::vector<uint32_t> image(const pixmap* f) {
    return {f->pixels, f->pixels + 320 * 240};
}

struct sphere_run : ::testing::Test {
    demo_clock clock{};
    pixmap* frame = patterned_frame();
    void SetUp() override {
        ASSERT_EQ(sphere_load(&clock, frame), 1);
        clock.music.position = 8;
    }
    // Grows in one long pass and then shows the pulse at its mid value.
    void grow() {
        clock.frame_delta = 300.0f;
        ASSERT_EQ(sphere_step(), 1);
        clock.frame_delta = 0.0f;
        ASSERT_EQ(sphere_step(), 1);
    }
};

// Declared first: the backdrop is taken on the first step of the process.
TEST_F(sphere_run, FirstPassPlotsEveryFrontPointOnTheCentreOverTheFrozenPicture) {
    std::vector<uint32_t> expected = image(frame);
    expected[120 * 320 + 160] = kWhite;

    clock.frame_delta = 0.0f;
    ASSERT_EQ(sphere_step(), 1);
    EXPECT_EQ(image(frame), expected);

    // Whatever is drawn over the frame later, the step restores the picture
    // it took at first.
    pixmap_fill_rect(frame, 0, 0, 320, 240, 0x00123456);
    ASSERT_EQ(sphere_step(), 1);
    EXPECT_EQ(image(frame), expected);
}

TEST_F(sphere_run, PulsingSphereStaysWithinItsBoundsAndShowsTheFrontHalf) {
    grow(); // scale 1.0 to 1.5 (the pulse phase is kept across loads)
    int32_t white = 0, far = 0;
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            if (frame->pixels[y * 320 + x] != kWhite) continue;
            ++white;
            const float dx = float(x - 160), dy = float(y - 120);
            if (std::sqrt(dx * dx + dy * dy) > 64.0f * 1.5f + 1.5f) ++far;
        }
    }
    EXPECT_GT(white, 60); // most of the 105 front points land on pixels of their own
    EXPECT_LE(white, 128);
    EXPECT_EQ(far, 0);
}

struct gate_case {
    uint32_t position, row;
    bool shrinks;
};

struct sphere_gate : sphere_run, ::testing::WithParamInterface<gate_case> {};

TEST_P(sphere_gate, ShrinkStartsOnlyPastPositionTenAndRowThirtyTwo) {
    grow();
    clock.music.position = GetParam().position;
    clock.music.row = GetParam().row;
    ASSERT_EQ(sphere_step(), 1); // the signal is read after this pass's scale
    clock.frame_delta = 1000.0f; // shrinks to nothing in one pass once started
    EXPECT_EQ(sphere_step(), GetParam().shrinks ? 0 : 1);
}

std::string gate_name(const ::testing::TestParamInfo<gate_case>& info) {
    return "position" + std::to_string(info.param.position) + "_row" +
           std::to_string(info.param.row);
}

INSTANTIATE_TEST_SUITE_P(Cases, sphere_gate,
                         ::testing::Values(gate_case{11, 32, false}, gate_case{11, 33, true},
                                           gate_case{10, 63, false}, gate_case{30, 0, false},
                                           gate_case{12, 40, true}),
                         gate_name);

TEST_F(sphere_run, ShrunkSphereEndsAsOneDotAndStaysEnded) {
    grow();
    clock.music.position = 11;
    clock.music.row = 40;
    ASSERT_EQ(sphere_step(), 1);
    clock.frame_delta = 1.0f;
    int passes = 0;
    while (sphere_step() && passes < 1000) ++passes;
    EXPECT_GT(passes, 120); // 1.0 to 1.5 at 0.0075 a tick
    EXPECT_LT(passes, 1000);
    int32_t white = 0;
    for (uint32_t p : image(frame)) white += p == kWhite;
    EXPECT_EQ(white, 1); // the backdrop holds no white
    EXPECT_EQ(frame->pixels[120 * 320 + 160], kWhite);
    EXPECT_EQ(sphere_step(), 0); // a wrapped-round sequence moves straight on
}

TEST_F(sphere_run, WildClockNeverWritesOutsideTheFrame) {
    // Under the sanitizer build any stray write shows; here the frame's
    // border rows and columns, never drawn, must keep the backdrop.
    std::vector<uint32_t> before;
    for (float delta : {1e4f, 1e9f, 3e38f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), -50.0f, 0.0f}) {
        clock.frame_delta = delta;
        sphere_step();
        if (before.empty()) before = image(frame);
        for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(frame->pixels[x], before[x]);
        for (int32_t y = 0; y < 240; ++y) ASSERT_EQ(frame->pixels[y * 320], before[y * 320]);
    }
}

} // namespace
