/*
 * Turns a song's position track into file bytes and back, and finds the entry for a tick count.
 * The lookup checks nothing itself: it relies on the bounds that parsing enforces, which a table
 * filled in by hand must meet too.
 */
#include "sound/song_table.h"

#include <cstring>

namespace {

constexpr char SIGNATURE[8] = {'V', 'L', 'S', 'O', 'N', 'G', 'T', '1'};
constexpr size_t HEADER_BYTES = 8 + 3 * 4;
// A song of hours is not a song: the count is held to what a day of ticks needs.
constexpr uint32_t MAX_ENTRIES = 24u * 3600u * 1000u / 14u;

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(const uint8_t* p) {
    // Widened before shifting: as a promoted int, a high byte moved up 24 bits would reach the
    // sign.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

song_table_entry song_table_at(const song_table& table, uint64_t ticks) {
    const uint64_t last = table.entries.size() - 1;
    if (ticks <= last) return table.entries[size_t(ticks)];
    // With 5 entries and loop_from 1, last is 4 and period 3: tick 5 reads entry 2, tick 7 entry
    // 1.
    const uint64_t period = last - table.loop_from;
    return table.entries[size_t(table.loop_from + (ticks - last) % period)];
}

std::vector<uint8_t> song_table_bytes(const song_table& table) {
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    put32(&out, table.tick_frames);
    put32(&out, uint32_t(table.entries.size()));
    put32(&out, table.loop_from);
    for (const song_table_entry& e : table.entries) {
        out.push_back(e.order);
        out.push_back(e.pattern);
        out.push_back(e.row);
        out.push_back(0);
    }
    return out;
}

bool song_table_parse(const uint8_t* data, size_t size, song_table* table, std::string* error) {
    if (!data || size < HEADER_BYTES) {
        *error = "the song table is too short";
        return false;
    }
    if (std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0) {
        *error = "not a song table";
        return false;
    }
    const uint32_t tick_frames = get32(data + 8), count = get32(data + 12),
                   loop_from = get32(data + 16);
    if (count < 2 || count > MAX_ENTRIES || tick_frames == 0) {
        *error = "the song table holds no song";
        return false;
    }
    // The header check above keeps this subtraction from wrapping; bytes past the last entry are
    // ignored.
    if (size - HEADER_BYTES < size_t(count) * 4) {
        *error = "the song table ends early";
        return false;
    }
    // Keeps the lookup's period at 1 or more, so its remainder never divides by zero.
    if (loop_from >= count - 1) {
        *error = "the song table repeats from outside itself";
        return false;
    }
    // Written only once the checks have passed, so a refused file leaves the table as it was.
    table->tick_frames = tick_frames;
    table->loop_from = loop_from;
    table->entries.resize(count);
    const uint8_t* p = data + HEADER_BYTES;
    for (song_table_entry& e : table->entries) {
        e = {p[0], p[1], p[2]};
        p += 4;
    }
    return true;
}
