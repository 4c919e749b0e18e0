// Rubber: the span table against the engine's own picture of the cube, the
// rigid reveal, the twist, the wipe and its gate, and a clock gone wild.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "effects/rubber.h"

namespace {

constexpr uint32_t kBackground = 0x00401010;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kPalette[7] = {kBackground, 0x01C48080, 0x0280C480, 0x038080C4,
                                  0x04C4C480,  0x05C480C4, 0x0680C4C4};

struct surfaces {
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    pixmap* small = pixmap_create(160, 160, PIXMAP_CLEAR);
    renderer* r = renderer_create(0, small, 160.0f, 160.0f, 400.0f);
    // The reference: the turning cube drawn straight through the engine.
    pixmap* ref = pixmap_create(160, 160, PIXMAP_CLEAR);
    renderer* ref_r = renderer_create(0, ref, 160.0f, 160.0f, 400.0f);
    poly* p = poly_create();
};

surfaces& shared() {
    static surfaces s;
    return s;
}

// Frame k of the turn as the engine draws it, each pixel given its face's
// display colour: what a painted row must show when it comes from frame k.
const pixmap* reference_frame(int32_t k) {
    static const vec3 cube[8] = {{-80, 80, 80},  {80, 80, 80},  {80, -80, 80},  {-80, -80, 80},
                                 {-80, 80, -80}, {80, 80, -80}, {80, -80, -80}, {-80, -80, -80}};
    static const int32_t faces[12][3] = {{3, 1, 0}, {3, 2, 1}, {4, 5, 7}, {5, 6, 7},
                                         {0, 1, 5}, {0, 5, 4}, {6, 2, 7}, {7, 2, 3},
                                         {2, 5, 1}, {5, 2, 6}, {3, 0, 4}, {7, 3, 4}};
    surfaces& s = shared();
    float ax = 0.0f, ay = 0.0f;
    for (int32_t i = 0; i < k; ++i) ax -= 0.02454369260617026f, ay += 0.02454369260617026f;
    mat3 m;
    mat3_rotation(&m, ax, ay, 0.0f);
    vec3 pts[8];
    mat3_transform(pts, cube, 8, &m);
    for (vec3& v : pts) v.z += 280.0f;
    pixmap_fill_rect(s.ref, 0, 0, 160, 160, kBackground);
    poly_drawer_select(2);
    s.p->flags = POLY_SOLID;
    s.p->vertex_floats = 3;
    for (int32_t i = 0; i < 12; ++i) {
        s.p->vert0 = pts[faces[i][0]];
        s.p->vert1 = pts[faces[i][1]];
        s.p->vert2 = pts[faces[i][2]];
        s.p->colour = uint32_t(i / 2 + 1) << 24; // the face number
        renderer_draw_poly(s.ref_r, s.p);
    }
    for (int32_t i = 0; i < 160 * 160; ++i) s.ref->pixels[i] = kPalette[s.ref->pixels[i] >> 24];
    return s.ref;
}

struct rubber_run : ::testing::Test {
    demo_clock clock{};
    pixmap* frame = shared().frame;
    pixmap* small = shared().small;
    void SetUp() override {
        pixmap_fill_rect(frame, 0, 0, 320, 240, 0x00ABCDEF);
        ASSERT_EQ(rubber_load(&clock, frame, shared().r, small), 1);
    }
    int step(float delta) {
        clock.frame_delta = delta;
        return rubber_step();
    }
    // Box row y (inside the border) against row ref_y of a reference frame.
    void expect_row(int32_t y, const pixmap* ref, int32_t ref_y) const {
        for (int32_t x = 1; x < 159; ++x)
            ASSERT_EQ(frame->pixels[(40 + y) * 320 + 80 + x], ref->pixels[ref_y * 160 + x])
                << "row " << y << " column " << x;
    }
    void expect_background_row(int32_t y) const {
        for (int32_t x = 1; x < 159; ++x)
            ASSERT_EQ(frame->pixels[(40 + y) * 320 + 80 + x], kBackground) << y << "," << x;
    }
};

TEST_F(rubber_run, RevealGrowsFromTheTopWithEveryRowFromTheSameFrame) {
    step(0.0f);
    for (int32_t y = 1; y < 159; ++y) expect_background_row(y); // nothing revealed yet
    EXPECT_EQ(frame->pixels[40 * 320 + 80], kWhite);
    EXPECT_EQ(frame->pixels[0], 0x00ABCDEFu); // outside the box stays

    step(100.0f); // phase 0 → 50, 100 rows revealed for the next pass
    step(0.0f);
    const pixmap* ref = reference_frame(50);
    for (int32_t y = 1; y < 100; ++y) expect_row(y, ref, y);
    for (int32_t y = 100; y < 159; ++y) expect_background_row(y);

    step(90.0f); // phase 95, all rows, still no wobble
    step(0.0f);
    ref = reference_frame(95);
    for (int32_t y = 1; y < 159; ++y) expect_row(y, ref, y);
}

TEST_F(rubber_run, SpanRecordsOfACentredCube) {
    // Frame 0 looks straight at one face: rows through it enter and leave
    // one face; rows above it cross nothing.
    const uint8_t* inside = rubber_row_record(0, 80);
    EXPECT_EQ(inside[0], 2);
    EXPECT_LT(inside[1], 80);
    EXPECT_GT(inside[2], 80);
    EXPECT_NE(inside[5], 0);
    EXPECT_EQ(inside[6], 0);
    EXPECT_EQ(rubber_row_record(0, 5)[0], 0);
}

TEST_F(rubber_run, WobbleTwistsTheRowsOneFrameApart) {
    step(211.0f); // phase 105.5, no wobble yet
    step(320.0f); // the wobble angle reaches pi: each row one frame on
    step(0.0f);   // phase 265.5 wrapped to 10.5
    for (int32_t y : {1, 40, 80, 120, 158}) expect_row(y, reference_frame(10 + y), y);
}

TEST_F(rubber_run, LongStallWrapsThePhaseFully) {
    // 102020 ticks carry the phase by 51010, two hundred turns and ten
    // frames; 530 carry it by 265. Both must show frame 10 on every row.
    step(102020.0f);
    step(0.0f);
    const std::vector<uint32_t> after_stall(frame->pixels, frame->pixels + 320 * 240);
    SetUp();
    step(530.0f);
    step(0.0f);
    EXPECT_EQ(std::vector<uint32_t>(frame->pixels, frame->pixels + 320 * 240), after_stall);
    const pixmap* ref = reference_frame(10);
    for (int32_t y = 1; y < 159; ++y) expect_row(y, ref, y);
}

TEST_F(rubber_run, WipeClearsTheRowsFromTheTopAndEndsTheScene) {
    step(170.0f); // phase 85, all rows shown
    clock.music.position = 17;
    clock.music.row = 40;
    ASSERT_EQ(step(0.0f), 1); // sets the wipe
    ASSERT_EQ(step(90.0f), 1);
    ASSERT_EQ(step(0.0f), 1); // rows up to 90 wiped
    for (int32_t y = 1; y <= 90; ++y) expect_background_row(y);
    const pixmap* ref = reference_frame(130);
    for (int32_t y = 91; y < 159; ++y) expect_row(y, ref, y);
    EXPECT_EQ(step(71.0f), 0); // past 160
    EXPECT_EQ(step(0.0f), 0);
}

struct gate_case {
    uint32_t position, row;
    bool wipes;
};

struct rubber_gate : rubber_run, ::testing::WithParamInterface<gate_case> {};

TEST_P(rubber_gate, WipeNeedsPositionPastSixteenAndRowPastThirtyTwo) {
    clock.music.position = GetParam().position;
    clock.music.row = GetParam().row;
    ASSERT_EQ(step(0.0f), 1);
    clock.music.position = 0; // once set, the wipe stays
    clock.music.row = 0;
    EXPECT_EQ(step(200.0f), GetParam().wipes ? 0 : 1);
}

std::string gate_name(const ::testing::TestParamInfo<gate_case>& info) {
    return "position" + std::to_string(info.param.position) + "_row" +
           std::to_string(info.param.row);
}

INSTANTIATE_TEST_SUITE_P(Cases, rubber_gate,
                         ::testing::Values(gate_case{17, 20, false}, gate_case{17, 32, false},
                                           gate_case{17, 33, true}, gate_case{17, 40, true},
                                           gate_case{16, 63, false}, gate_case{40, 0, false}),
                         gate_name);

TEST_F(rubber_run, WildClockKeepsEveryWriteInsideTheBox) {
    for (float delta : {1e6f, 3e38f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), -1000.0f, 0.0f}) {
        step(delta);
        step(0.5f);
    }
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            if (x < 80 || x >= 240 || y < 40 || y >= 200) {
                ASSERT_EQ(frame->pixels[y * 320 + x], 0x00ABCDEFu) << x << "," << y;
            }
}

} // namespace
