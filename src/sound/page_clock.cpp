#include "sound/page_clock.h"

#include <algorithm>
#include <utility>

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
    // The freshest reading has the largest offset: the freshest of the
    // window's is the target, taken as it is for the first window after the
    // sound begins to play (its first readings may be stale) and then drawn
    // towards. A page that was not drawing (hidden) keeps its offset: the
    // sound went on at its pace.
    if (!c->following) c->count = 0, c->began = wall;
    if (c->count == PAGE_CLOCK_READINGS)
        c->first = (c->first + 1) % PAGE_CLOCK_READINGS, --c->count;
    const uint32_t last = (c->first + c->count) % PAGE_CLOCK_READINGS;
    c->read_at[last] = wall;
    c->read_offset[last] = audio - wall;
    ++c->count;
    while (c->count > 1 && c->read_at[c->first] < wall - PAGE_CLOCK_WINDOW)
        c->first = (c->first + 1) % PAGE_CLOCK_READINGS, --c->count;
    // Of three or more, the second largest, so that a stray reading (a page
    // held up between its reading and its moment) moves nothing.
    double top[2] = {-1e300, -1e300};
    for (uint32_t i = 0; i < c->count; ++i) {
        double v = c->read_offset[(c->first + i) % PAGE_CLOCK_READINGS];
        for (double& t : top)
            if (v > t) std::swap(v, t);
    }
    const bool settled = wall - c->began >= PAGE_CLOCK_WINDOW;
    const double target = c->count >= 3 ? top[1] : top[0];
    if (!settled)
        c->offset = target;
    else
        c->offset += std::clamp(target - c->offset, -PAGE_CLOCK_DRAW * dt, PAGE_CLOCK_DRAW * dt);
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
