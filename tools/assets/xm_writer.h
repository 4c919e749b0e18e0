// FastTracker 2 extended module writer (XM 1.04, the layout FT2 itself saves):
// header, order table, packed patterns, instruments with their envelopes and
// delta-encoded samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t { XM_NOTE_NONE = 0, XM_NOTE_C0 = 1, XM_NOTE_LAST = 96, XM_NOTE_OFF = 97 };
enum : uint8_t { XM_LOOP_NONE = 0, XM_LOOP_FORWARD = 1, XM_LOOP_PINGPONG = 2 };

// One cell as the tracker shows it. volume is the raw volume-column byte
// (0 empty, 0x10 + v for volume v), effect and param the effect column.
struct xm_cell {
    uint8_t note = XM_NOTE_NONE;
    uint8_t instrument = 0; // 1-based, 0 none
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct xm_pattern {
    int rows = 64;
    std::vector<xm_cell> cells; // rows x channels, row after row
};

struct xm_envelope_point {
    uint16_t tick;
    uint16_t value; // 0..64 (volume) or 0..64 around 32 (panning)
};

struct xm_envelope {
    std::vector<xm_envelope_point> points; // at most 12, ticks rising; empty = off
    int sustain = -1;                      // point index, -1 none
    int loop_start = -1, loop_end = -1;    // point indices, -1 none
};

struct xm_sample {
    std::string name;
    std::vector<int16_t> data; // frames; stored as 16 bits unless eight_bit
    bool eight_bit = false;    // then only the high byte of each frame is kept
    uint8_t loop_type = XM_LOOP_NONE;
    uint32_t loop_start = 0, loop_length = 0; // in frames
    uint8_t volume = 64;                      // 0..64
    int8_t finetune = 0;                      // 1/128 semitone
    uint8_t panning = 128;
    int8_t relative_note = 0; // semitones added to the played note
};

struct xm_instrument {
    std::string name;
    std::vector<xm_sample> samples; // at most 16
    std::vector<uint8_t> keymap;    // 96 entries (sample per note) or empty = all 0
    xm_envelope volume_envelope;
    xm_envelope panning_envelope;
    uint16_t fadeout = 0; // 0..0xFFF, per tick after key-off
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct xm_module {
    std::string name;
    int channels = 8; // 2..32, even, as FT2 requires
    int speed = 6;    // ticks per row
    int bpm = 125;
    int restart = 0; // order index the song loops back to
    bool linear_frequency = true;
    std::vector<uint8_t> orders; // pattern indices, 1..256 entries
    std::vector<xm_pattern> patterns;
    std::vector<xm_instrument> instruments; // at most 128
};

// Serialises the module. 1 on success; 0 with a reason in error when the
// module breaks a limit of the format (nothing is written then).
int xm_encode(const xm_module& module, std::vector<uint8_t>& out, std::string& error);

// Encodes and writes the module to path. 1 or 0 with a reason in error.
int xm_save(const xm_module& module, const char* path, std::string& error);
