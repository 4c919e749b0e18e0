// The demo clock: the delta rules of clock_update, the timer identifier, the
// real timer thread, and the music calls' error texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sound/clock.h"
#include "sound/player.h"
#include "sound/player_testing.h"

namespace {

demo_clock& clk() {
    return *clock_get();
}

TEST(Music, NoErrorBeforeAnyFailure) {
    EXPECT_STREQ(music_error_text(), "No error");
}

// Simulated time with the timer running and a fresh baseline update.
class SimulatedClock : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_set_simulated(1);
        ASSERT_EQ(clock_timer_start(), 1);
        clock_update();
    }
    void TearDown() override {
        clock_timer_stop();
        clock_set_simulated(0);
    }
};

struct delta_case {
    uint32_t before;  // ticks before the first update
    uint32_t between; // ticks between it and the second
};

class ClockDelta : public SimulatedClock, public ::testing::WithParamInterface<delta_case> {};

TEST_P(ClockDelta, CountsTheTicksBetweenUpdates) {
    const delta_case c = GetParam();
    clock_advance(c.before, nullptr);
    clock_update();
    ASSERT_EQ(clk().frame_delta, float(c.before));
    ASSERT_EQ(clk().frame_delta_ticks, int32_t(c.before));

    clock_advance(c.between, nullptr);
    clock_update();
    EXPECT_EQ(clk().frame_delta, float(c.between));
    // A pass with no tick keeps the last counted delta.
    EXPECT_EQ(clk().frame_delta_ticks, int32_t(c.between ? c.between : c.before));
}

INSTANTIATE_TEST_SUITE_P(Ticks, ClockDelta,
                         ::testing::Values(delta_case{2, 0}, delta_case{2, 1}, delta_case{1, 3}));

TEST_F(SimulatedClock, TwoEmptyPassesThenATickCountsOnlyThatTick) {
    clock_advance(4, nullptr);
    clock_update();
    clock_update();
    clock_update();
    EXPECT_EQ(clk().frame_delta, 0.0f);
    clock_advance(1, nullptr);
    clock_update();
    EXPECT_EQ(clk().frame_delta, 1.0f);
    EXPECT_EQ(clk().frame_delta_ticks, 1);
}

TEST_F(SimulatedClock, ForeignTimerIdentifierChangesNothing) {
    const uint32_t id = clock_timer_id();
    ASSERT_NE(id, 0u);
    const float ticks = clk().ticks;
    const int32_t count = clk().tick_count;
    for (uint32_t other : {0u, id + 1, id - 1, 0xFFFFFFFFu}) clock_tick(other);
    EXPECT_EQ(clk().ticks, ticks);
    EXPECT_EQ(clk().tick_count, count);
    clock_tick(id);
    EXPECT_EQ(clk().ticks, ticks + 1.0f);
    EXPECT_EQ(clk().tick_count, count + 1);
}

TEST_F(SimulatedClock, UpdateDoesNothingOnceTheTimerStops) {
    clock_advance(2, nullptr);
    clock_update();
    const uint32_t id = clock_timer_id();
    ASSERT_EQ(clock_timer_stop(), 1);
    EXPECT_EQ(clock_timer_stop(), 0);
    // Time no longer moves in simulated mode, and a stray tick is not folded in.
    const int32_t count = clk().tick_count;
    clock_advance(3, nullptr);
    EXPECT_EQ(clk().tick_count, count);
    clock_tick(id);
    clock_update();
    EXPECT_EQ(clk().frame_delta, 2.0f);
    EXPECT_EQ(clk().frame_delta_ticks, 2);
}

TEST_F(SimulatedClock, AdvanceWithoutMusicGivesSilence) {
    std::vector<int16_t> audio(2 * CLOCK_TICK_FRAMES * 2, 123);
    EXPECT_EQ(clock_advance(2, audio.data()), 2 * CLOCK_TICK_FRAMES);
    for (int16_t s : audio) ASSERT_EQ(s, 0);
}

TEST(Clock, AdvanceOutsideSimulatedTimeDoesNothing) {
    clock_set_simulated(0);
    const int32_t count = clk().tick_count;
    EXPECT_EQ(clock_advance(5, nullptr), 0u);
    EXPECT_EQ(clk().tick_count, count);
}

TEST(Clock, RealTimerTicksAndStops) {
    using namespace std::chrono;
    clock_set_simulated(0);
    const int32_t count = clk().tick_count;
    const auto start = steady_clock::now();
    ASSERT_EQ(clock_timer_start(), 1);
    // A loaded machine may be slow to tick: wait for the ticks, not a time.
    const auto limit = start + seconds(20);
    while (clk().tick_count - count < 3 && steady_clock::now() < limit)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(clock_timer_stop(), 1);
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    const int32_t ticked = clk().tick_count - count;
    EXPECT_GE(ticked, 3);
    // Late is possible, early never: the ticks fall on 14 ms deadlines.
    EXPECT_LE(ticked, elapsed / CLOCK_TICK_MS + 1);
    // Stopped means stopped: a tick would have come within two periods.
    const int32_t stopped = clk().tick_count;
    std::this_thread::sleep_for(milliseconds(3 * CLOCK_TICK_MS));
    EXPECT_EQ(clk().tick_count, stopped);
}

TEST(Music, ShutdownBeforeStartIsHarmless) {
    EXPECT_EQ(music_shutdown(), 1);
    EXPECT_EQ(clock_timer_stop(), 0);
    EXPECT_EQ(player_output_in_use(), PLAYER_OUTPUT_NONE);
    EXPECT_EQ(music_shutdown(), 1);
}

TEST(Music, StartWithoutModuleOrOptionsStartsNoTimer) {
    clock_set_simulated(1);
    ASSERT_EQ(music_start(nullptr, 0), 1);
    EXPECT_EQ(player_output_in_use(), PLAYER_OUTPUT_OFFLINE);
    EXPECT_EQ(clock_timer_stop(), 0);
    music_shutdown();
    clock_set_simulated(0);
}

struct failure_case {
    player_step step;
    const char* text;
};

class MusicFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(MusicFailure, ReportsItsTextAndKeepsIt) {
    clock_set_simulated(1);
    player_fail_next(GetParam().step);
    EXPECT_EQ(music_start(nullptr, MUSIC_AUTOPLAY), 0);
    EXPECT_STREQ(music_error_text(), GetParam().text);
    EXPECT_STREQ(music_error_text(), GetParam().text); // reading does not reset
    // A failed start starts no timer.
    EXPECT_EQ(clock_timer_stop(), 0);
    EXPECT_EQ(music_shutdown(), 1);
    EXPECT_STREQ(music_error_text(), GetParam().text);
    clock_set_simulated(0);
}

INSTANTIATE_TEST_SUITE_P(Steps, MusicFailure,
                         ::testing::Values(failure_case{PLAYER_STEP_STARTUP, "Midas startup"},
                                           failure_case{PLAYER_STEP_CONFIG, "Midas config"},
                                           failure_case{PLAYER_STEP_INIT, "Midas init"},
                                           failure_case{PLAYER_STEP_BACKGROUND,
                                                        "Midas background player"}));

TEST(Music, MissingModuleNamesTheFile) {
    clock_set_simulated(1);
    EXPECT_EQ(music_start("no_such_song.xm", 0), 0);
    EXPECT_STREQ(music_error_text(), "Unable to load module no_such_song.xm\n");
    EXPECT_EQ(music_shutdown(), 1);
    // A later success does not clear the code either.
    ASSERT_EQ(music_start(nullptr, 0), 1);
    EXPECT_STREQ(music_error_text(), "Unable to load module no_such_song.xm\n");
    music_shutdown();
    clock_set_simulated(0);
}

// Past 2^24 ticks (65 hours) the float no longer counts single ticks; the
// delta then comes from the whole-tick count, so nothing freezes.
class PastFloatTicks : public SimulatedClock, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PastFloatTicks, DeltaStillCountsEveryTick) {
    clk().ticks.store(float(GetParam()));
    clk().tick_count.store(GetParam());
    clock_update(); // the baseline
    for (uint32_t between : {1u, 1u, 3u, 0u, 1u, 2u}) {
        clock_advance(between, nullptr);
        clock_update();
        EXPECT_EQ(clk().frame_delta, float(between))
            << clk().tick_count.load() << " ticks, " << between << " since";
        if (between) {
            EXPECT_EQ(clk().frame_delta_ticks, int32_t(between));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, PastFloatTicks,
                         ::testing::Values((1 << 24) - 4, 1 << 24, (1 << 24) + 1001,
                                           257142857 /* 1000 hours */),
                         [](const auto& info) { return "at" + std::to_string(info.param); });

} // namespace
