// The song's position track: its bytes, its refusals and its repeat.
#include "sound/song_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Orders 0, 1, 2, 3 over eight ticks, repeating from tick 3.
song_table small_song() {
    song_table t;
    t.tick_frames = 672;
    t.loop_from = 3;
    for (uint8_t i = 0; i < 8; ++i) t.entries.push_back({uint8_t(i / 2), uint8_t(10 + i / 2), i});
    return t;
}

TEST(SongTable, BytesReadBackAsWritten) {
    const song_table t = small_song();
    const std::vector<uint8_t> bytes = song_table_bytes(t);
    ASSERT_EQ(bytes.size(), 20u + 4u * t.entries.size());
    song_table back;
    std::string error;
    ASSERT_TRUE(song_table_parse(bytes.data(), bytes.size(), &back, &error)) << error;
    EXPECT_EQ(back.tick_frames, 672u);
    EXPECT_EQ(back.loop_from, 3u);
    ASSERT_EQ(back.entries.size(), t.entries.size());
    for (size_t i = 0; i < t.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].order, t.entries[i].order);
        EXPECT_EQ(back.entries[i].pattern, t.entries[i].pattern);
        EXPECT_EQ(back.entries[i].row, t.entries[i].row);
    }
}

// After the last entry the ticks run on from loop_from + 1 through the last
// but one, again and again, as the sound rewinds to the loop tick.
TEST(SongTable, TicksPastTheEndRepeat) {
    const song_table t = small_song();
    const uint8_t expected_rows[] = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 3, 4, 5, 6, 3, 4};
    for (uint64_t tick = 0; tick < std::size(expected_rows); ++tick)
        EXPECT_EQ(song_table_at(t, tick).row, expected_rows[tick]) << "tick " << tick;
    EXPECT_EQ(song_table_at(t, 7 + 4 * 1000000001ull).row, 3);
}

struct damage {
    const char* name;
    size_t offset; // where a 32-bit word goes, or the size to cut to
    int64_t value; // the word; -1 cuts
    const char* error;
};

class SongTableDamage : public ::testing::TestWithParam<damage> {};

TEST_P(SongTableDamage, IsRefused) {
    std::vector<uint8_t> bytes = song_table_bytes(small_song());
    const damage& d = GetParam();
    if (d.value < 0)
        bytes.resize(d.offset);
    else
        for (size_t i = 0; i < 4; ++i) bytes[d.offset + i] = uint8_t(d.value >> (8 * i));
    song_table t;
    std::string error;
    EXPECT_FALSE(song_table_parse(bytes.data(), bytes.size(), &t, &error));
    EXPECT_EQ(error, d.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongTableDamage,
    ::testing::Values(damage{"Empty", 0, -1, "the song table is too short"},
                      damage{"HeaderCut", 19, -1, "the song table is too short"},
                      damage{"Signature", 4, 0, "not a song table"},
                      damage{"OneEntry", 12, 1, "the song table holds no song"},
                      damage{"NoTick", 8, 0, "the song table holds no song"},
                      damage{"EntriesCut", 20 + 4 * 7 + 3, -1, "the song table ends early"},
                      damage{"LoopAtTheEnd", 16, 7, "the song table repeats from outside itself"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
