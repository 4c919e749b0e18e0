// The song's time in a page, from the audio context that plays it. The
// context's clock is steady but, in some engines, read in coarse steps (its
// time moves once per block it hands the device, tens of milliseconds apart):
// the song goes on by the page's own fine clock at the offset the freshest
// of the last second's readings give (a reading that has just moved is the
// freshest; the second freshest is taken, so that a stray one counts for
// nothing), drawn towards it a little each frame, so it moves evenly and
// stays with the sound. Where the sound does not play (not started
// yet, a context the browser holds or suspended, a time that stopped moving)
// the song stands with it a while, and then the page's own clock carries it
// on; a sound that comes back behind the song is started again at the song's
// place rather than holding the scenes back. The song never runs backwards.
// Pure arithmetic, so the desktop's tests drive it with clocks of their own.
#pragma once

#include <cstdint>

// How far back the freshest reading is looked for, in seconds, and the
// readings kept for it (a second at 256 frames a second; at a higher rate
// the window is shorter).
constexpr double PAGE_CLOCK_WINDOW = 1.0;
enum : uint32_t { PAGE_CLOCK_READINGS = 256 };

struct page_clock {
    double song = 0.0;   // seconds of song, the last answer
    double wall = -1.0;  // the page's clock at the last reading; < 0 before it
    double quiet = 0.0;  // seconds since the sound last played
    double offset = 0.0; // the sound's time less the page's, from the freshest readings
    // The last readings' page times and offsets, a ring from `first`.
    double read_at[PAGE_CLOCK_READINGS] = {};
    double read_offset[PAGE_CLOCK_READINGS] = {};
    uint32_t first = 0, count = 0;
    double began = 0.0;     // the page's clock when the sound last began to play
    double audio = -1.0;    // the last reading of the sound's time
    double moved_at = -1.0; // the page's clock when that reading last moved
    bool heard = false;     // the sound has played
    bool following = false; // offset holds since the sound last began to play
};

enum : uint32_t {
    // The sound is about to start: the song's time waits for it.
    PAGE_CLOCK_HOLD = 1,
};

// The longest the song stands with a silent sound before the page's clock
// carries it on, and how far behind the song a sound that plays again may
// be before it is started again at the song's place, in seconds.
constexpr double PAGE_CLOCK_STAND = 0.5;
constexpr double PAGE_CLOCK_BEHIND = 0.25;
// A sound's time that has not moved for this long has stopped, in seconds;
// and how fast the offset is drawn towards the freshest reading's, in
// seconds a second (0.8 ms a frame at 60 frames a second).
constexpr double PAGE_CLOCK_STOPPED = 0.15;
constexpr double PAGE_CLOCK_DRAW = 0.05;

// Seconds of song at the page's time `wall` (seconds), given the sound's time
// `audio` on the song's time line (< 0 while it does not play) and the flags
// above. Never less than the previous answer. *restart (may be null) is set
// when the sound should start again at the answer.
double page_clock_read(page_clock* c, double wall, double audio, uint32_t flags, bool* restart);
