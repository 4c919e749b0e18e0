// The song's time in a page, from an audio element whose reported time moves
// in coarse steps (every 40 ms in some browsers) and the page's own fine clock.
// Between two changes of the element's time the song goes on by the page's
// clock; when the element's time moves, the song follows it, closing the
// difference over a few hundred milliseconds rather than jumping, and never
// running backwards. It takes the element's time outright only after a seek,
// a stall or a page that was not drawn for a while (a hidden tab); after a
// stall (a seek is one) it then follows the element's time strictly until it
// has gone on a while, as an element that has just started reports its time
// some while before its sound, and then runs slow. Pure
// arithmetic, so the desktop's tests drive it with clocks of their own.
#pragma once

#include <cstdint>

struct song_clock {
    double song = 0.0;      // seconds of song, the last answer
    double wall = 0.0;      // the page's clock at the last answer, seconds
    double audio = -1.0;    // the element's last reading; < 0: it was not playing
    double gap = 0.0;       // the element's time less ours, still to be closed
    double quiet = 0.0;     // seconds since the element last played
    bool heard = false;     // the element has played
    bool waiting = false;   // the element resumed; its time has not gone on since
    double anchor = 0.0;    // the element's time as it resumed
    double step = 0.02;     // seconds between the element's moves, on average
    double moved_at = -1.0; // the page's clock at its last move
    bool started = false;
};

enum : uint32_t {
    // The sound is about to start: the song's time waits for it.
    SONG_CLOCK_HOLD = 1,
    // The element was sent elsewhere (a seek) or the page was hidden since
    // the last reading: its time is taken as it is.
    SONG_CLOCK_REANCHOR = 2,
};

// How quickly a difference is closed (its time constant), and the largest
// one that is closed smoothly rather than taken outright, in seconds.
constexpr double SONG_CLOCK_CLOSE = 0.3;
constexpr double SONG_CLOCK_LOST = 0.25;
// The furthest the song may run ahead of a fresh reading before it waits.
constexpr double SONG_CLOCK_AHEAD = 0.02;
// How far the element's time goes on after a stall before the page's clock
// carries the song between its steps again.
constexpr double SONG_CLOCK_SETTLE = 0.1;
// The longest the song stands with a silent element before the page's clock
// carries it on.
constexpr double SONG_CLOCK_STAND = 0.5;
// A frame later than this is a late one (the page was held up): the
// element's reading at it is of unknown age and corrects nothing.
constexpr double SONG_CLOCK_LATE = 0.05;
// A page that went this long without a reading was not drawing (hidden, or
// blocked): the element's time is taken as it is.
constexpr double SONG_CLOCK_ASLEEP = 0.25;

// Seconds of song at the page's time `wall` (seconds), given the element's
// time `audio` on the song's time line (< 0 while it does not play) and the
// flags above. Never less than the previous answer. Where the element stops
// playing (a stall, a seek), the song stands with the sound, for
// SONG_CLOCK_STAND at most; where it never played, or stays silent longer
// (blocked, absent), the page's clock carries the song on.
double song_clock_read(song_clock* c, double wall, double audio, uint32_t flags);
