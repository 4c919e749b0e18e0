// The player on a tiny XM built here: the status it publishes in simulated
// time, looping to the restart position, the silent real-time output, and
// the real timer against the offline song. The cases named *RealTime* wait
// for the real clock: the realtime label, which a quick run leaves out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sound/clock.h"
#include "sound/player.h"

namespace {

// The fixture song: orders {0, 2, 1}, restart position 1, four rows a
// pattern, speed 3 at 125 BPM (20 ms a tick, 60 ms a row), one looped square
// wave instrument struck on row 0 of every pattern.
constexpr uint32_t ROWS = 4;
constexpr uint32_t ROW_MS = 60;
const std::vector<uint8_t> ORDERS = {0, 2, 1};
constexpr uint32_t RESTART = 1;

struct xm_writer {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v), u16(v >> 16); }
    void text(const char* s, size_t n) {
        for (size_t i = 0; i < n; i++) u8(i < std::strlen(s) ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

std::vector<uint8_t> make_xm() {
    xm_writer w;
    w.text("Extended Module: ", 17);
    w.text("fixture", 20);
    w.u8(0x1A);
    w.text("vellumine tests", 20);
    w.u16(0x0104);
    w.u32(276); // header size, counted from this field
    w.u16(uint32_t(ORDERS.size()));
    w.u16(RESTART);
    w.u16(2);   // channels
    w.u16(3);   // patterns
    w.u16(1);   // instruments
    w.u16(1);   // linear frequency table
    w.u16(3);   // speed
    w.u16(125); // BPM
    for (size_t i = 0; i < 256; i++) w.u8(i < ORDERS.size() ? ORDERS[i] : 0);

    for (uint32_t p = 0; p < 3; p++) {
        std::vector<uint8_t> cells;
        for (uint32_t row = 0; row < ROWS; row++) {
            for (int ch = 0; ch < 2; ch++) {
                if (row == 0 && ch == 0) {
                    cells.insert(cells.end(), {0x83, uint8_t(49 + 12 * p), 1}); // note, instrument
                } else {
                    cells.push_back(0x80); // empty
                }
            }
        }
        w.u32(9);
        w.u8(0);
        w.u16(ROWS);
        w.u16(uint32_t(cells.size()));
        w.b.insert(w.b.end(), cells.begin(), cells.end());
    }

    w.u32(263);
    w.text("square", 22);
    w.u8(0);
    w.u16(1);         // samples
    w.u32(40);        // sample header size
    w.zeros(96);      // every note plays sample 0
    w.zeros(48 + 48); // envelopes
    w.zeros(2 + 6 + 2 + 4);
    w.u16(0); // fadeout
    w.zeros(22);

    const uint32_t length = 32;
    w.u32(length);
    w.u32(0);      // loop start
    w.u32(length); // loop length
    w.u8(64);      // volume
    w.u8(0);       // finetune
    w.u8(1);       // forward loop, 8-bit
    w.u8(128);     // panning
    w.u8(0);       // relative note
    w.u8(0);
    w.text("square", 22);
    // Delta-coded: +64 for half the period, then -64.
    for (uint32_t i = 0; i < length; i++) w.u8(i == 0 ? 64 : i == length / 2 ? 0x80 : 0);
    return w.b;
}

std::string write_file(const char* name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(name, "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return name;
}

demo_clock& clk() {
    return *clock_get();
}

struct song_point {
    uint32_t position, pattern, row;
    bool operator==(const song_point&) const = default;
};

song_point seen() {
    return {clk().music.position, clk().music.pattern, clk().music.row};
}

// The fixture's rows in play order, looping from the restart position.
song_point expected_point(uint32_t row_index) {
    const uint32_t intro = RESTART * ROWS;
    const uint32_t loop = uint32_t(ORDERS.size()) * ROWS - intro;
    if (row_index >= intro) row_index = intro + (row_index - intro) % loop;
    const uint32_t order = row_index / ROWS;
    return {order, ORDERS[order], row_index % ROWS};
}

// Distance in rows between two points of the looped part of the song.
uint32_t loop_distance(song_point a, song_point b) {
    const uint32_t loop = uint32_t(ORDERS.size() - RESTART) * ROWS;
    auto index = [](song_point p) { return p.position * ROWS + p.row - RESTART * ROWS; };
    const uint32_t d = (index(a) + loop - index(b)) % loop;
    return std::min(d, loop - d);
}

class Player : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests never make a sound, whatever the machine has.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Each test runs in a process of its own, several at once: a shared
        // file would be rewritten under another test's load.
        const std::string name = "player_fixture_" + std::to_string(getpid()) + ".xm";
        song = write_file(name.c_str(), make_xm());
    }
    void TearDown() override {
        music_shutdown();
        clock_set_simulated(0);
        std::remove(song.c_str());
    }
    std::string song;
};

TEST_F(Player, StatusWalksTheOrdersAndLoopsToTheRestartPosition) {
    clock_set_simulated(1);
    ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOPLAY), 1);
    // Two and a half times through the song, one tick at a time.
    const uint32_t ticks = 5 * ORDERS.size() * ROWS * ROW_MS / (2 * CLOCK_TICK_MS);
    std::vector<song_point> visited;
    for (uint32_t tick = 1; tick <= ticks; tick++) {
        clock_advance(1, nullptr);
        const song_point p = seen();
        if (visited.empty() || !(visited.back() == p)) {
            // Each row shows up within a tick of the time it starts.
            const uint32_t starts_ms = uint32_t(visited.size()) * ROW_MS;
            EXPECT_NEAR(double(tick * CLOCK_TICK_MS), double(starts_ms), CLOCK_TICK_MS)
                << "row " << visited.size();
            visited.push_back(p);
        }
    }
    ASSERT_GT(visited.size(), 2 * ORDERS.size() * ROWS);
    for (uint32_t i = 0; i < visited.size(); i++) {
        const song_point want = expected_point(i);
        EXPECT_EQ(visited[i], want) << "row " << i << ": got " << visited[i].position << "/"
                                    << visited[i].pattern << "/" << visited[i].row;
    }
}

TEST_F(Player, SimulatedAudioIsTheSameOnEveryRun) {
    const uint32_t ticks = 100;
    std::vector<int16_t> runs[2];
    for (auto& audio : runs) {
        clock_set_simulated(1);
        ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOPLAY), 1);
        audio.resize(size_t(ticks) * 2 * CLOCK_TICK_FRAMES);
        ASSERT_EQ(clock_advance(ticks, audio.data()), ticks * CLOCK_TICK_FRAMES);
        music_shutdown();
    }
    EXPECT_EQ(runs[0], runs[1]);
    size_t loud = 0;
    for (int16_t s : runs[0]) loud += std::abs(s) > 1000;
    EXPECT_GT(loud, runs[0].size() / 4) << "the square wave should be heard";
}

TEST_F(Player, OptionsZeroLoadsButNeitherPlaysNorTicks) {
    clock_set_simulated(1);
    ASSERT_EQ(music_start(song.c_str(), 0), 1);
    EXPECT_EQ(clock_timer_stop(), 0);
    const int32_t count = clk().tick_count;
    std::vector<int16_t> audio(size_t(20) * 2 * CLOCK_TICK_FRAMES, 7);
    clock_advance(20, audio.data());
    EXPECT_EQ(clk().tick_count, count);
    for (int16_t s : audio) ASSERT_EQ(s, 0);

    // The shell's order: play, then start the timer; both begin together.
    ASSERT_EQ(music_play(), 1);
    ASSERT_EQ(clock_timer_start(), 1);
    clock_advance(20, audio.data());
    EXPECT_EQ(clk().tick_count, count + 20);
    EXPECT_EQ(seen(), expected_point(20 * CLOCK_TICK_MS / ROW_MS));
    bool sound = false;
    for (int16_t s : audio) sound |= s != 0;
    EXPECT_TRUE(sound);
}

TEST_F(Player, AutoTimerOptionStartsTheTimerWithoutPlaying) {
    clock_set_simulated(1);
    ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOTIMER), 1);
    const int32_t count = clk().tick_count;
    clock_advance(3, nullptr);
    EXPECT_EQ(clk().tick_count, count + 3);
    EXPECT_EQ(clock_timer_stop(), 1);
}

// A song file that will not load, and the reason the player gives: the
// system's words, or the decoder's after its name.
enum class song_kind { bytes, folder, fifo, unreadable, missing };
constexpr const char* DECODER = "libopenmpt: "; // then its words, whatever they are
struct bad_song {
    const char* name;
    song_kind kind;
    std::vector<uint8_t> bytes;
    const char* reason;
};

void PrintTo(const bad_song& bad, std::ostream* os) {
    *os << bad.name;
}

class BadSong : public Player, public ::testing::WithParamInterface<bad_song> {
  protected:
    void TearDown() override {
        Player::TearDown();
        std::filesystem::remove(GetParam().name);
    }
};

TEST_P(BadSong, FailsWithAMessageNamingTheFileAndAReason) {
    const bad_song& bad = GetParam();
    clock_set_simulated(1);
    switch (bad.kind) {
    case song_kind::bytes:
        write_file(bad.name, bad.bytes);
        break;
    case song_kind::folder:
        ASSERT_TRUE(std::filesystem::create_directory(bad.name));
        break;
    case song_kind::fifo:
        ASSERT_EQ(mkfifo(bad.name, 0600), 0); // no writer: a blocking open would hang
        break;
    case song_kind::unreadable:
        write_file(bad.name, make_xm());
        ASSERT_EQ(chmod(bad.name, 0), 0);
        if (access(bad.name, R_OK) == 0) GTEST_SKIP() << "this user reads any file";
        break;
    case song_kind::missing:
        break;
    }
    EXPECT_EQ(music_start(bad.name, MUSIC_AUTOPLAY), 0);
    EXPECT_EQ(music_error_text(), "Unable to load module " + std::string(bad.name) + "\n");
    const std::string why = player_load_error();
    if (std::string(bad.reason) == DECODER)
        EXPECT_TRUE(why.starts_with(DECODER) && why.size() > std::strlen(DECODER)) << why;
    else
        EXPECT_EQ(why, bad.reason);
    EXPECT_EQ(clock_timer_stop(), 0);

    // A good load after it leaves no reason behind.
    music_shutdown();
    ASSERT_EQ(music_start(song.c_str(), 0), 1);
    EXPECT_STREQ(player_load_error(), "");
}

std::vector<uint8_t> truncated_header() {
    std::vector<uint8_t> xm = make_xm();
    xm.resize(40);
    return xm;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSong,
    ::testing::Values(bad_song{"empty.xm", song_kind::bytes, {}, "empty file"},
                      bad_song{
                          "text.xm", song_kind::bytes, {'n', 'o', 't', ' ', 'x', 'm'}, DECODER},
                      bad_song{"header_only.xm", song_kind::bytes, truncated_header(), DECODER},
                      bad_song{"folder.xm", song_kind::folder, {}, "not a regular file"},
                      bad_song{"fifo.xm", song_kind::fifo, {}, "not a regular file"},
                      bad_song{"locked.xm", song_kind::unreadable, {}, "Permission denied"},
                      bad_song{"missing.xm", song_kind::missing, {}, "No such file or directory"}),
    [](const auto& info) {
        std::string n = info.param.name;
        return n.substr(0, n.find('.'));
    });

TEST_F(Player, SilentOutputAdvancesTheSongInRealTime) {
    const int32_t first = clk().tick_count;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOPLAY), 1);
    ASSERT_EQ(player_output_in_use(), PLAYER_OUTPUT_SILENT);
    const auto limit = start + std::chrono::seconds(5);
    // Order position 1 begins 240 ms into the song; until the first tick the
    // clock still holds the last song's status.
    while ((clk().tick_count == first || clk().music.position.load() < 1) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    ASSERT_EQ(clk().music.position.load(), 1u) << "no progress after " << ms << " ms";
    // Never faster than real time: the status leads the sound by one block at most.
    EXPECT_GE(ms, int64_t(ROWS * ROW_MS) - 11);
}

// About 3 s: the timer's ticks follow real time, and the song the clock sees
// is where the offline render is after the same number of ticks.
TEST_F(Player, RealTimeTicksAndSongMatchTheOfflineRender) {
    using namespace std::chrono;
    ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOPLAY), 1);
    const auto start = steady_clock::now();
    const int32_t first = clk().tick_count;
    // Until the clock has counted 200 ticks, however long a loaded machine
    // takes; the time it took is what the ticks are held to.
    constexpr int32_t wanted = 200;
    const auto limit = start + seconds(15);
    while (clk().tick_count - first < wanted && steady_clock::now() < limit)
        std::this_thread::sleep_for(milliseconds(2));
    const song_point live = seen();
    const int32_t ticks = clk().tick_count - first;
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    music_shutdown();
    ASSERT_GE(ticks, wanted) << "the timer stalled";

    // Never early; late by at most what a starved thread has not yet caught up.
    EXPECT_LE(ticks, elapsed / CLOCK_TICK_MS + 1);
    EXPECT_GE(ticks, elapsed / CLOCK_TICK_MS - 36) << "the timer fell behind real time";

    clock_set_simulated(1);
    ASSERT_EQ(music_start(song.c_str(), MUSIC_AUTOPLAY), 1);
    clock_advance(uint32_t(ticks), nullptr);
    const song_point offline = seen();
    EXPECT_LE(loop_distance(live, offline), 1u)
        << "live " << live.position << "/" << live.row << ", offline " << offline.position << "/"
        << offline.row;
}

// The device's block from the environment: a power of two from 256 to 8192,
// in digits only; anything else is named and the usual block taken.
struct frames_case {
    const char* what;
    const char* value;
    uint32_t frames;
};

class AudioFrames : public ::testing::TestWithParam<frames_case> {};

TEST_P(AudioFrames, TakesAPowerOfTwoInDigitsAndNamesAnythingElse) {
    const frames_case& c = GetParam();
    setenv("VELLUMINE_AUDIO_FRAMES", c.value, 1);
    player_set_mute(1); // the silent output reads the block too, and needs no device
    testing::internal::CaptureStderr();
    const int ok = player_init();
    const uint32_t frames = player_device_frames();
    player_close();
    const std::string said = testing::internal::GetCapturedStderr();
    player_set_mute(0);
    unsetenv("VELLUMINE_AUDIO_FRAMES");
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(frames, c.frames);
    const std::string refusal = std::string("[SND] VELLUMINE_AUDIO_FRAMES=") + c.value +
                                " is not a power of two from 256 to 8192: 2048 frames\n";
    EXPECT_EQ(said.find(refusal) != std::string::npos, c.frames == PLAYER_DEVICE_FRAMES) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Values, AudioFrames,
    ::testing::Values(frames_case{"Taken", "1024", 1024},
                      frames_case{"SignWrappingTo1024", "-18446744073709550592", 2048},
                      frames_case{"Plus", "+1024", 2048}, frames_case{"Space", " 1024", 2048},
                      frames_case{"Overflow", "99999999999999999999999", 2048},
                      frames_case{"NotAPowerOfTwo", "1000", 2048},
                      frames_case{"Trailing", "1024k", 2048}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
