// The scenes' own clock: the exact song time each pass hands them, from any
// start (65 hours, 1000 hours), and the follower of the song as heard.
#include "sound/scene_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int64_t HOUR = 3600LL * SCENE_RATE;

// A pass at 60 a second is 800 frames: 800 / 672 of a tick, from any start.
class SceneTimeFrom : public ::testing::TestWithParam<int64_t> {};

TEST_P(SceneTimeFrom, EveryPassGetsTheExactStep) {
    demo_clock ticks{}, scenes{};
    ticks.music.position = 5, ticks.music.row = 12, ticks.music.frame = 999;
    scene_time t;
    scene_time_start(&t, &scenes);
    const int64_t start = GetParam();
    scene_time_show(&t, &scenes, &ticks, start);
    double sum = 0.0;
    for (int64_t n = 1; n <= 1000; ++n) {
        scene_time_show(&t, &scenes, &ticks, start + 800 * n);
        ASSERT_EQ(scenes.frame_delta, float(800.0 / 672.0)) << n;
        sum += double(scenes.frame_delta);
    }
    EXPECT_NEAR(sum, 800000.0 / 672.0, 1e-3);
    EXPECT_EQ(scenes.tick_count.load(), int32_t((start + 800000) / 672));
    EXPECT_EQ(scenes.music.position.load(), 5u);
    EXPECT_EQ(scenes.music.row.load(), 12u);
    EXPECT_EQ(scenes.music.frame.load(), 999u);
}

INSTANTIATE_TEST_SUITE_P(Starts, SceneTimeFrom,
                         ::testing::Values(int64_t(0), ((int64_t(1) << 24) - 3) * 672,
                                           (int64_t(1) << 24) * 672 + 5, 1000 * HOUR),
                         [](const auto& info) { return "frame" + std::to_string(info.param); });

TEST(SceneTime, NeverRunsBackAndCountsTheTicksCrossed) {
    demo_clock ticks{}, scenes{};
    scene_time t;
    scene_time_start(&t, &scenes);
    scene_time_show(&t, &scenes, &ticks, 1000);
    EXPECT_EQ(scenes.frame_delta_ticks, 1);
    scene_time_show(&t, &scenes, &ticks, 500); // behind: no time at all
    EXPECT_EQ(scenes.frame_delta, 0.0f);
    EXPECT_EQ(scenes.frame_delta_ticks, 1); // kept, as the tick clock keeps it
    scene_time_show(&t, &scenes, &ticks, 1000 + 672 * 3);
    EXPECT_EQ(scenes.frame_delta, 3.0f);
    EXPECT_EQ(scenes.frame_delta_ticks, 3);
    EXPECT_EQ(scenes.tick_count.load(), 4);
}

// The song as a player publishes it: the frame heard at the end of each
// 512-frame step, copied by a 14 ms tick that wakes up to 2 ms late; the
// passes come at the display's rate and ask for the song at the next
// refresh. A stall holds the sound (and the reading) for a while.
struct follow_case {
    const char* name;
    double hz;            // passes a second
    double stall_at = -1; // seconds; < 0: none
    double stall_for = 0; // seconds
    bool playing = true;  // false: no song plays
    uint32_t first = 0;   // the reading's first value (it counts modulo 2^32)
};

void PrintTo(const follow_case& c, std::ostream* os) {
    *os << c.name;
}

struct follow_pass {
    double wall, due, song, truth; // seconds
};

// The song heard by wall time w: it starts at 0.1 s and stands through the
// stall; the player's count may start anywhere.
double heard_at(const follow_case& c, double w) {
    double s = std::max(0.0, w - 0.1) + double(c.first) / double(SCENE_RATE);
    if (c.stall_at >= 0 && w > c.stall_at) s -= std::min(w - c.stall_at, c.stall_for);
    return s;
}

std::vector<follow_pass> follow(const follow_case& c) {
    song_follow f;
    std::vector<follow_pass> out;
    uint32_t copied = c.first;
    double next_tick = 0.014;
    uint32_t noise = 777;
    for (int64_t n = 0; double(n) / c.hz < 10.0; ++n) {
        const double wall = double(n) / c.hz + 0.0005;
        while (next_tick <= wall) {
            noise = noise * 1664525u + 1013904223u;
            const double woke = next_tick + 0.002 * double(noise >> 8) / double(1u << 24);
            const double heard = heard_at(c, woke) - double(c.first) / double(SCENE_RATE);
            const auto steps = int64_t(std::floor(heard * double(SCENE_RATE) / 512.0));
            copied = c.first + uint32_t(steps * 512);
            next_tick += 0.014;
        }
        const double due = double(n + 1) / c.hz;
        const int64_t frames = song_follow_at(&f, c.playing, copied, SCENE_RATE,
                                              int64_t(wall * 1e9), int64_t(due * 1e9));
        out.push_back({wall, due, double(frames) / double(SCENE_RATE), heard_at(c, due)});
    }
    return out;
}

class SongFollow : public ::testing::TestWithParam<follow_case> {};

// The song at each picture's moment within 6 ms of the sound (the reading
// is up to a step and a tick old), once the sound has run a while (and a
// while after a stall), never backwards, in steps as even as the passes.
TEST_P(SongFollow, ShowsTheSongAsHeardWhenThePictureIsDue) {
    const follow_case& c = GetParam();
    const std::vector<follow_pass> r = follow(c);
    double worst = 0.0;
    std::vector<double> steps;
    for (size_t i = 1; i < r.size(); ++i) {
        ASSERT_GE(r[i].song, r[i - 1].song) << "at " << r[i].wall << " s";
        const bool settling = r[i].wall < 1.0 || (c.stall_at >= 0 && r[i].wall >= c.stall_at &&
                                                  r[i].wall < c.stall_at + c.stall_for + 1.0);
        if (settling) continue;
        worst = std::max(worst, std::fabs(r[i].song - r[i].truth));
        steps.push_back(r[i].song - r[i - 1].song);
    }
    EXPECT_LE(worst, 0.006);
    double mean = 0.0, var = 0.0;
    for (double s : steps) mean += s / double(steps.size());
    for (double s : steps) var += (s - mean) * (s - mean) / double(steps.size());
    EXPECT_LT(std::sqrt(var) / mean, 0.05) << "the step's CV";
}

const follow_case follow_cases[] = {
    {"At60Hz", 60.0},
    {"At144Hz", 144.0},
    {"At50Hz", 50.0},
    {"AcrossTheCountsWrap", 144.0, -1, 0, true, 0xFFFF0000u},
    {"AfterAStall", 60.0, 4.0, 0.3},
};
INSTANTIATE_TEST_SUITE_P(Songs, SongFollow, ::testing::ValuesIn(follow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through a stall the scenes stand with the sound (no further ahead than
// the pass's wait for the screen), and take it up again with it.
TEST(SongFollowStall, TheScenesWaitForTheSound) {
    const follow_case c = follow_cases[4];
    for (const follow_pass& p : follow(c))
        if (p.wall >= c.stall_at + 0.15 && p.wall < c.stall_at + c.stall_for) {
            EXPECT_LE(p.song - p.truth, 0.15) << "at " << p.wall << " s";
        }
}

// With no song the steady clock carries the time on.
TEST(SongFollowSilent, TheSteadyClockCarriesTheTime) {
    follow_case c{"Silent", 60.0};
    c.playing = false;
    const std::vector<follow_pass> r = follow(c);
    EXPECT_NEAR(r.back().song - r[60].song, r.back().wall - r[60].wall, 0.001);
}

} // namespace
