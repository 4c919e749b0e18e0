// The song's position track: for every 14 ms tick of the song's first pass,
// the order, pattern and row the player had reached. The capture tool writes
// it from the real player at build time; the browser's player, which has no
// module player of its own, reads it and publishes what the real one would
// have, tick for tick.
//
// The file, little-endian: "VLSONGT1", then three 32-bit words (the frames a
// tick spans, the entry count, the loop tick) and one 4-byte entry per tick
// (order, pattern, row, 0). Entry i is the status after i ticks of play;
// entry 0 is the status as play starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct song_table_entry {
    uint8_t order, pattern, row;
};

struct song_table {
    uint32_t tick_frames = 0;
    // After the last entry the song repeats: the tick after the last one is
    // loop_from + 1, and so on, as the sound rewinds to tick loop_from.
    uint32_t loop_from = 0;
    std::vector<song_table_entry> entries;
};

// The status after `ticks` ticks of play, repeating as the table says. The
// table must hold at least two entries and loop_from must lie before the last.
song_table_entry song_table_at(const song_table& table, uint64_t ticks);

// The file's bytes, and back. Reading refuses (false, with the reason) a file
// that is short, has another signature, names a loop outside itself or holds
// fewer than two entries.
std::vector<uint8_t> song_table_bytes(const song_table& table);
bool song_table_parse(const uint8_t* data, size_t size, song_table* table, std::string* error);
