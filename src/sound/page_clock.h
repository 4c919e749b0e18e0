// The song's time in a page, from the audio context that plays it. The
// context's clock is steady but, in some engines, read in coarse steps (its
// time moves once per block it hands the device, tens of milliseconds apart):
// the song goes on by the page's own fine clock at the offset the freshest
// readings give (a reading that has just moved is the freshest), so it moves
// evenly and stays with the sound. Where the sound does not play (not started
// yet, a context the browser holds or suspended, a time that stopped moving)
// the song stands with it a while, and then the page's own clock carries it
// on; a sound that comes back behind the song is started again at the song's
// place rather than holding the scenes back. The song never runs backwards.
// Pure arithmetic, so the desktop's tests drive it with clocks of their own.
#pragma once

#include <cstdint>

struct page_clock {
    double song = 0.0;      // seconds of song, the last answer
    double wall = -1.0;     // the page's clock at the last reading; < 0 before it
    double quiet = 0.0;     // seconds since the sound last played
    double offset = 0.0;    // the sound's time less the page's, from the freshest readings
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
// and how fast the offset gives way to staler readings, in seconds a second
// (a sound that runs slower than the page's clock).
constexpr double PAGE_CLOCK_STOPPED = 0.15;
constexpr double PAGE_CLOCK_YIELD = 0.005;

// Seconds of song at the page's time `wall` (seconds), given the sound's time
// `audio` on the song's time line (< 0 while it does not play) and the flags
// above. Never less than the previous answer. *restart (may be null) is set
// when the sound should start again at the answer.
double page_clock_read(page_clock* c, double wall, double audio, uint32_t flags, bool* restart);
