#include "sound/page_clock.h"

#include <algorithm>

double page_clock_read(page_clock* c, double wall, double audio, uint32_t flags, bool* restart) {
    if (restart) *restart = false;
    const double dt = c->wall < 0.0 ? 0.0 : std::max(0.0, wall - c->wall);
    c->wall = wall;
    if (audio >= 0.0 && audio != c->audio) {
        c->audio = audio;
        c->moved_at = wall;
    } else if (audio >= 0.0 && wall - c->moved_at > PAGE_CLOCK_STOPPED) {
        audio = -1.0;
    }
    if (audio < 0.0) {
        c->following = false;
        c->quiet += dt;
        const bool stands = (flags & PAGE_CLOCK_HOLD) || (c->heard && c->quiet <= PAGE_CLOCK_STAND);
        if (!stands) c->song += dt;
        return c->song;
    }
    c->quiet = 0.0;
    c->heard = true;
    // The freshest reading has the largest offset: it is taken at once; a
    // staler one draws the offset down only slowly.
    const double offset = audio - wall;
    if (!c->following || offset > c->offset)
        c->offset = offset;
    else
        c->offset = std::max(offset, c->offset - PAGE_CLOCK_YIELD * dt);
    c->following = true;
    const double sound = wall + c->offset;
    if (sound < c->song - PAGE_CLOCK_BEHIND) {
        // Until the sound comes back at the song's place, the page's clock
        // carries the song: the scenes never wait for a sound left behind.
        if (restart) *restart = true;
        c->following = false;
        c->song += dt;
        return c->song;
    }
    c->song = std::max(c->song, sound);
    return c->song;
}
