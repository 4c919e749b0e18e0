// The page's song clock against simulated audio elements: one whose reported
// time moves in 40 ms steps and one that moves every 16 ms, read on 30, 60
// and 144 Hz pages, with seeks, stalls, a late sound, a page held up for
// 100 ms and a hidden tab. The song's time must never run backwards, must
// stay within 20 ms of the sound, and must hand the scenes the ticks a steady
// clock gives at that rate (1, 1, 1, 1, 2 at 60 Hz).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/clock.h"
#include "sound/song_clock.h"

namespace {

constexpr double kTick = double(CLOCK_TICK_MS) / 1000.0;

struct page_case {
    const char* name;
    double step;  // seconds between changes of the element's reported time
    double frame; // seconds between the page's animation frames
    // One disturbance, from `at` for `length` seconds, if `kind` is set:
    enum disturbance { none, seek, stall, hidden, late };
    disturbance kind = none;
    double at = 0.0, length = 0.0;
    double seek_by = 0.0;      // seek: how far the sound jumps
    double settle_after = 0.0; // seconds after the disturbance left unchecked
    bool flagged = true;       // the page reports the seek or the stall
    friend std::ostream& operator<<(std::ostream& os, const page_case& c) { return os << c.name; }
};

// The song's true time at wall time w: the sound plays from w = 0 (from the
// end of a late start), stands through a stall and jumps at a seek.
double truth(const page_case& c, double w) {
    double s = w;
    if (c.kind == page_case::late) s = std::max(0.0, w - c.at - c.length);
    if (c.kind == page_case::stall) s -= std::clamp(w - c.at, 0.0, c.length);
    if (c.kind == page_case::seek && w >= c.at) s += c.seek_by;
    return s;
}

// What the element reports at w: the true time at its last step, but at once
// after a seek or a stall's end, as browsers do; -1 through a stall. Starting
// late, it plays, but its time stands at 0 until the sound comes.
double reported(const page_case& c, double w) {
    if (c.kind == page_case::stall && w >= c.at && w < c.at + c.length) return -1.0;
    double last = std::floor(w / c.step) * c.step;
    if (c.kind == page_case::late) last = std::max(last, c.at + c.length);
    if (c.kind == page_case::seek && w >= c.at) last = std::max(last, c.at);
    if (c.kind == page_case::stall && w >= c.at + c.length) last = std::max(last, c.at + c.length);
    return truth(c, last);
}

struct reading {
    double wall, song, truth;
    int64_t ticks;
    bool checked; // outside the disturbance and its settling time
};

// Twenty seconds of frames, with a millisecond of jitter in when each one
// reads the clock, as a browser's animation frames have.
std::vector<reading> run(const page_case& c) {
    song_clock clock;
    std::vector<reading> out;
    uint32_t noise = 12345;
    bool flag_pending = false;
    for (int64_t n = 0; n * c.frame < 20.0; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double w = double(n) * c.frame + 0.001 * double(noise >> 8) / double(1u << 24);
        const bool disturbed = c.kind != page_case::none && w >= c.at;
        if (c.kind == page_case::hidden && disturbed && w < c.at + c.length) continue;
        if (c.kind != page_case::none && c.flagged && disturbed && out.size() &&
            out.back().wall < c.at)
            flag_pending = true;
        const double audio = reported(c, w);
        const uint32_t flags = flag_pending ? uint32_t(SONG_CLOCK_REANCHOR) : 0u;
        if (audio >= 0.0) flag_pending = false;
        const double song = song_clock_read(&clock, w, audio, flags);
        const bool quiet =
            c.kind != page_case::none && w >= c.at && w < c.at + c.length + c.settle_after;
        out.push_back({w, song, truth(c, w), int64_t(std::floor(song / kTick)), w > 0.5 && !quiet});
    }
    return out;
}

class PageClock : public ::testing::TestWithParam<page_case> {};

TEST_P(PageClock, NeverRunsBackwards) {
    const std::vector<reading> r = run(GetParam());
    for (size_t i = 1; i < r.size(); ++i)
        ASSERT_GE(r[i].song, r[i - 1].song) << "at " << r[i].wall << " s";
}

TEST_P(PageClock, StaysWithin20msOfTheSound) {
    double worst = 0.0;
    for (const reading& x : run(GetParam()))
        if (x.checked) worst = std::max(worst, std::fabs(x.song - x.truth));
    EXPECT_LE(worst, 0.020);
}

// Each frame gets the whole ticks a steady clock at the frame rate gives:
// floor or ceiling of frame / tick, never a frame without a tick and then a
// frame with two more.
TEST_P(PageClock, HandsTheScenesASteadyClocksTicks) {
    const page_case& c = GetParam();
    const int64_t low = int64_t(std::floor(c.frame / kTick));
    const std::vector<reading> r = run(c);
    int64_t twos = 0, counted = 0;
    for (size_t i = 1; i < r.size(); ++i) {
        if (!r[i].checked || !r[i - 1].checked) continue;
        const int64_t delta = r[i].ticks - r[i - 1].ticks;
        ASSERT_TRUE(delta == low || delta == low + 1)
            << delta << " ticks in the frame at " << r[i].wall << " s";
        twos += delta == low + 1;
        ++counted;
    }
    // The share of frames with the extra tick is the rate's own.
    const double share = c.frame / kTick - double(low);
    EXPECT_NEAR(double(twos) / double(counted), share, 0.02);
}

const page_case page_cases[] = {
    {"CoarseClock60Hz", 0.040, 1 / 60.0},
    {"FineClock60Hz", 0.016, 1 / 60.0},
    {"CoarseClock30Hz", 0.040, 1 / 30.0},
    {"CoarseClock144Hz", 0.040, 1 / 144.0},
    {"FineClock144Hz", 0.016, 1 / 144.0},
    {"SeekForward", 0.040, 1 / 60.0, page_case::seek, 8.0, 0.0, 5.0, 0.5},
    {"SeekBack", 0.040, 1 / 60.0, page_case::seek, 8.0, 0.0, -3.0, 4.0},
    {"UnreportedSeek", 0.040, 1 / 60.0, page_case::seek, 8.0, 0.0, 2.0, 0.5, false},
    {"RepeatsShortSeek", 0.040, 1 / 60.0, page_case::stall, 8.0, 0.03, 0.0, 0.5},
    {"Stall", 0.040, 1 / 60.0, page_case::stall, 8.0, 0.3, 0.0, 0.5},
    {"HiddenTab", 0.040, 1 / 60.0, page_case::hidden, 8.0, 3.0, 0.0, 0.5, false},
    {"LateSound", 0.016, 1 / 60.0, page_case::late, 0.0, 0.3, 0.0, 0.5, false},
    {"CoarseLateSound", 0.040, 1 / 60.0, page_case::late, 0.0, 0.3, 0.0, 0.5, false},
    {"HeldUpPage", 0.040, 1 / 60.0, page_case::hidden, 8.0, 0.1, 0.0, 0.5, false},
};
INSTANTIATE_TEST_SUITE_P(Pages, PageClock, ::testing::ValuesIn(page_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through a stall the song stands with the sound; it picks up where the
// sound does.
TEST(PageClockStall, TheSongStandsWithTheSound) {
    const page_case c = page_cases[9];
    for (const reading& x : run(c)) {
        if (x.wall >= c.at + 0.02 && x.wall < c.at + c.length) {
            EXPECT_NEAR(x.song, c.at, 0.04) << "at " << x.wall << " s";
        }
    }
}

// A process stopped while its sound stalls (a debugger, Ctrl-Z): the stop
// is no silence of the sound's, so the song stands till the sound goes on
// and then picks up where it does, however long the stop.
TEST(PageClockStoppedInAStall, TheSongStandsThroughTheStop) {
    for (const double stop : {0.3, 2.0, 10.0}) {
        song_clock clock;
        const double frame = 1 / 60.0;
        double wall = 0.0;
        for (; wall < 2.0; wall += frame) song_clock_read(&clock, wall, wall, 0);
        const double stood = song_clock_read(&clock, wall, -1.0, 0);
        wall += stop;
        EXPECT_NEAR(song_clock_read(&clock, wall, -1.0, 0), stood, frame) << stop << " s stop";
        const double heard = stood;
        for (int i = 1; i < 30; ++i) {
            wall += frame;
            const double song = song_clock_read(&clock, wall, heard + i * frame, 0);
            EXPECT_NEAR(song, heard + i * frame, 0.05) << stop << " s stop, frame " << i;
        }
    }
}

// Back from a hidden tab, the next frame takes the sound's time in one step,
// and the frame after it is a frame like any other: no run of catching up.
TEST(PageClockHidden, PicksTheSongUpInOneFrame) {
    const page_case c = page_cases[10];
    const std::vector<reading> r = run(c);
    size_t back = 0;
    while (r[back].wall < c.at) ++back;
    EXPECT_NEAR(r[back].song, r[back].truth, 0.040);
    for (size_t i = back + 1; i < back + 30; ++i)
        EXPECT_LE(r[i].ticks - r[i - 1].ticks, 2) << "frame " << i - back << " after";
}

// An element whose time stands while its sound starts: the song waits with
// it.
TEST(PageClockLateSound, TheSongWaitsForTheSound) {
    for (const page_case& c : {page_cases[11], page_cases[12]}) {
        for (const reading& x : run(c)) {
            if (x.wall < c.length) {
                EXPECT_EQ(x.song, 0.0) << c.name << " at " << x.wall << " s";
            }
        }
    }
}

// An element that never plays (refused, absent): the page's clock carries
// the song; told to hold, it waits for the sound.
TEST(PageClockSilent, ThePagesClockCarriesTheSong) {
    song_clock clock;
    EXPECT_EQ(song_clock_read(&clock, 5.0, -1.0, 0), 0.0);
    EXPECT_EQ(song_clock_read(&clock, 5.5, -1.0, SONG_CLOCK_HOLD), 0.0);
    EXPECT_DOUBLE_EQ(song_clock_read(&clock, 6.5, -1.0, 0), 1.0);
    EXPECT_DOUBLE_EQ(song_clock_read(&clock, 7.0, 0.2, 0), 1.0);  // the sound, behind: waited for
    EXPECT_NEAR(song_clock_read(&clock, 9.0, 2.2, 0), 2.2, 0.02); // asleep, then ahead: taken
}

} // namespace
