// The page's song clock against a simulated audio context: read on 60 and
// 144 Hz pages with a millisecond of jitter, from a fine clock and from one
// whose time moves in 40 ms steps, through a late start, a short and a long
// suspension of the sound, a hidden tab, stray readings 40 ms ahead and a
// sound that never plays. The
// song's time must never run backwards, must follow a playing sound within
// 4 ms, moving by each frame's time, and must never leave the scenes waiting
// for a sound that fell behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "sound/page_clock.h"

namespace {

struct page_case {
    const char* name;
    double frame; // seconds between the page's animation frames
    double step;  // seconds between moves of the sound's reported time; 0: fine
    enum disturbance { none, late, suspended, hidden, silent, stray };
    disturbance kind = none;
    double at = 0.0, length = 0.0; // the disturbance, in wall seconds
    friend std::ostream& operator<<(std::ostream& os, const page_case& c) { return os << c.name; }
};

struct reading {
    double wall, song, sound; // sound < 0: not playing
    bool restart;
    // The sound has played a while since it began: a coarse clock's first
    // readings after a start are of unknown age.
    bool settled;
};

// The context plays from wall 0 (from the end of a late start), stands while
// suspended and starts again wherever the page asks. Its reading carries up to
// half a millisecond of error either way, as the output timestamps do; a
// coarse one gives the time of its last step.
std::vector<reading> run(const page_case& c) {
    page_clock clock;
    std::vector<reading> out;
    uint32_t noise = 12345;
    auto jitter = [&] {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 24) - 0.5;
    };
    double sound = 0.0, last = 0.0, settles = 0.5;
    bool played = false;
    for (int64_t n = 0; n * c.frame < 12.0; ++n) {
        const double w = double(n) * c.frame + 0.001 * (jitter() + 0.5);
        const bool in = w >= c.at && w < c.at + c.length;
        const bool plays = c.kind == page_case::silent      ? false
                           : c.kind == page_case::late      ? w >= c.at + c.length
                           : c.kind == page_case::suspended ? !in
                                                            : true;
        if (plays) sound += w - last;
        if (plays && !played) settles = w + 0.5;
        played = plays;
        last = w;
        if (c.kind == page_case::hidden && in) continue;
        const double read =
            c.step > 0.0 ? sound - std::fmod(sound, c.step) : sound + 0.001 * jitter();
        // Stray: a reading a second 40 ms ahead of the sound.
        const double strayed =
            c.kind == page_case::stray && n % int64_t(1.0 / c.frame + 0.5) == 7 ? 0.04 : 0.0;
        const double audio = plays ? std::max(0.0, read + strayed) : -1.0;
        const uint32_t flags = c.kind == page_case::late && !plays ? PAGE_CLOCK_HOLD : 0u;
        bool restart = false;
        const double song = page_clock_read(&clock, w, audio, flags, &restart);
        out.push_back({w, song, plays ? sound : -1.0, restart, plays && w >= settles});
        if (restart) {
            sound = song; // the page starts the sound again there
            settles = w + 0.5;
        }
    }
    return out;
}

class PageClock : public ::testing::TestWithParam<page_case> {};

TEST_P(PageClock, NeverRunsBackwards) {
    const std::vector<reading> r = run(GetParam());
    for (size_t i = 1; i < r.size(); ++i)
        ASSERT_GE(r[i].song, r[i - 1].song) << "at " << r[i].wall << " s";
}

// Wherever the sound has played a while, the song is its time.
TEST_P(PageClock, FollowsAPlayingSoundWithin4ms) {
    double worst = 0.0;
    for (const reading& x : run(GetParam()))
        if (x.settled) worst = std::max(worst, std::fabs(x.song - x.sound));
    EXPECT_LE(worst, 0.004);
}

// The song moves between frames by the frame's time, not in lurches, while
// the sound plays on; apart from the frame after the hidden tab, which takes
// the sound's time in one step, it never moves further.
TEST_P(PageClock, MovesByTheFramesTime) {
    const page_case& c = GetParam();
    const std::vector<reading> r = run(c);
    for (size_t i = 1; i < r.size(); ++i) {
        const double dt = r[i].wall - r[i - 1].wall, step = r[i].song - r[i - 1].song;
        if (c.kind == page_case::hidden && dt > c.frame * 2) continue;
        if (r[i - 1].settled) {
            ASSERT_LE(step, dt + 0.002) << "at " << r[i].wall << " s";
        }
        if (r[i].settled && r[i - 1].settled) {
            ASSERT_GE(step, dt - 0.002) << "at " << r[i].wall << " s";
        }
    }
}

const page_case page_cases[] = {
    {"Steady60Hz", 1 / 60.0, 0.0},
    {"Steady144Hz", 1 / 144.0, 0.0},
    {"Coarse60Hz", 1 / 60.0, 0.04},
    {"Coarse144Hz", 1 / 144.0, 0.04},
    {"LateSound", 1 / 60.0, 0.0, page_case::late, 0.0, 1.5},
    {"ShortSuspension", 1 / 60.0, 0.0, page_case::suspended, 5.0, 0.3},
    {"LongSuspension", 1 / 144.0, 0.04, page_case::suspended, 5.0, 2.0},
    {"HiddenTab", 1 / 60.0, 0.04, page_case::hidden, 5.0, 3.0},
    {"Silent", 1 / 60.0, 0.0, page_case::silent},
    {"StrayReadings", 1 / 60.0, 0.0, page_case::stray},
    {"CoarseStrayReadings", 1 / 144.0, 0.04, page_case::stray},
};
INSTANTIATE_TEST_SUITE_P(Pages, PageClock, ::testing::ValuesIn(page_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Held for a sound about to start, the song waits at 0 until it plays.
TEST(PageClockLateSound, TheSongWaitsForTheSound) {
    const page_case c = page_cases[4];
    for (const reading& x : run(c))
        if (x.wall < c.length) {
            EXPECT_EQ(x.song, 0.0) << "at " << x.wall << " s";
        }
}

// A short suspension: the song stands with the sound and picks up where it
// does, with no restart. A long one: the song stands half a second, the
// page's clock then carries it, and the sound, back behind it, is started
// again at the song's place, once.
TEST(PageClockSuspension, TheSongStandsAWhileThenGoesOn) {
    for (const page_case& c : {page_cases[5], page_cases[6]}) {
        const std::vector<reading> r = run(c);
        int restarts = 0;
        for (const reading& x : r) {
            restarts += x.restart;
            if (x.wall >= c.at + 0.02 && x.wall < c.at + std::min(c.length, PAGE_CLOCK_STAND)) {
                EXPECT_NEAR(x.song, c.at, 0.02) << c.name << " at " << x.wall << " s";
            }
        }
        EXPECT_EQ(restarts, c.length > PAGE_CLOCK_STAND ? 1 : 0) << c.name;
        // At the end the song is the sound's, which ran on only while it played
        // or from the song's place after the restart.
        const double lost = c.length > PAGE_CLOCK_STAND ? PAGE_CLOCK_STAND : c.length;
        EXPECT_NEAR(r.back().song, r.back().wall - lost, 0.03) << c.name;
    }
}

// A sound that never plays: the page's clock carries the song at its pace.
TEST(PageClockSilent, ThePagesClockCarriesTheSong) {
    const std::vector<reading> r = run(page_cases[8]);
    EXPECT_NEAR(r.back().song, r.back().wall - r.front().wall, 0.002);
}

} // namespace
