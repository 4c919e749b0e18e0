#include "sound/song_clock.h"

#include <algorithm>
#include <cmath>

double song_clock_read(song_clock* c, double wall, double audio, uint32_t flags) {
    if (!c->started) {
        c->started = true;
        c->wall = wall;
        c->audio = audio;
        c->heard = c->waiting = audio >= 0.0;
        c->anchor = audio;
        c->song = std::max(0.0, audio);
        return c->song;
    }
    const double dt = std::max(0.0, wall - c->wall);
    c->wall = wall;
    if (audio < 0.0) {
        c->audio = -1.0;
        c->gap = 0.0;
        // A wait longer than a frame was the page's or the process's own (a
        // hidden tab, a stopped process): it says nothing of the sound.
        if (dt <= SONG_CLOCK_ASLEEP) c->quiet += dt;
        const bool stands = (flags & SONG_CLOCK_HOLD) || (c->heard && c->quiet <= SONG_CLOCK_STAND);
        if (!stands) c->song += dt;
        return c->song;
    }
    const bool resumed = c->audio < 0.0; // a stall's end, or the sound's start
    const bool moved = audio != c->audio;
    c->audio = audio;
    c->heard = true;
    c->quiet = 0.0;
    if (moved && !resumed && dt <= SONG_CLOCK_LATE && c->moved_at >= 0.0)
        c->step += 0.2 * (std::min(wall - c->moved_at, 0.1) - c->step);
    if (moved) c->moved_at = wall;
    if (resumed || (flags & SONG_CLOCK_REANCHOR) || dt > SONG_CLOCK_ASLEEP) {
        // Forward outright; backward, the song waits for the element. An
        // element that plays on (the page was hidden) last moved half a step
        // ago, on average; one that was not playing reports its time a while
        // before its sound comes: the song waits for that time to move.
        const double at = resumed ? audio : audio + 0.5 * c->step;
        c->gap = std::min(0.0, at - c->song);
        c->song = std::max(c->song, at);
        c->waiting = resumed;
        c->anchor = audio;
        return c->song;
    }
    if (c->waiting) {
        // Until the element's time has gone on a while, the song follows it
        // and no further: a sound that has just started may run slow.
        if (moved) c->song = std::max(c->song, audio + 0.5 * std::min(dt, 0.04));
        c->gap = 0.0;
        c->waiting = audio < c->anchor + SONG_CLOCK_SETTLE;
        return c->song;
    }
    if (moved && dt <= SONG_CLOCK_LATE) {
        // A reading that has just moved changed at some moment since the last
        // one, half the interval ago on average; the coarsest element moves
        // every 40 ms, so its reading is never staler than that. After a late
        // frame its age is anyone's guess: the page's clock carries on.
        const double fresh = audio + 0.5 * std::min(dt, 0.04);
        c->gap = fresh - (c->song + dt);
        if (c->gap > SONG_CLOCK_LOST) {
            c->song = fresh;
            c->gap = 0.0;
            return c->song;
        }
        if (c->gap < -SONG_CLOCK_AHEAD && c->gap >= -SONG_CLOCK_LOST) {
            // Further ahead than the sound may be: no further this frame
            // (an element that has just started may run slow a while).
            const double song = std::max(c->song, fresh + SONG_CLOCK_AHEAD);
            c->gap = fresh - song;
            c->song = song;
            return c->song;
        }
    }
    if (c->gap < -SONG_CLOCK_LOST) {
        // Far ahead of the sound: the song waits for it.
        c->gap += dt;
        return c->song;
    }
    // A share of the gap each reading, as a first-order filter closes it;
    // behind, the song slows to half speed at most, so it never stands.
    const double close = std::max(c->gap * std::min(1.0, dt / SONG_CLOCK_CLOSE), -0.5 * dt);
    c->song += dt + close;
    c->gap -= close;
    return c->song;
}
