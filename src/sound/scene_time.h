// The time the scenes see. The tick clock counts whole 14 ms ticks as the
// original's timer did; the scenes are handed a clock record of their own,
// set once a pass from the song time that pass shows, kept as a whole number
// of 48 kHz audio frames (64-bit: no precision lost in any run). Its
// frame_delta is the exact song time since the last pass in ticks, a
// fraction at a high pass rate; its music fields are the song's status as
// the tick clock copied it, which the scenes time their events by.
//
// scene_time_show takes the song frames from any source: the capture's frame
// times, the page's own clock, or song_follow below, which follows the song
// as heard.
#pragma once

#include <cstdint>

#include "sound/clock.h"
#include "sound/song_clock.h"

// The scenes' time line: 48 kHz frames, CLOCK_TICK_FRAMES to a tick.
enum : int32_t { SCENE_RATE = 48000 };

struct scene_time {
    int64_t shown = 0; // the song frames the last pass showed
};

// Starts the scenes' time over: every field of their record 0.
void scene_time_start(scene_time* t, demo_clock* scenes);

// The scenes' record for a pass showing the song at song_frames (48 kHz
// frames since the tick clock started): frame_delta the time since the last
// pass in ticks (0 if the song time did not move on: it never runs back),
// ticks and tick_count the song time in ticks, frame_delta_ticks the whole
// ticks crossed, music the tick clock's copy of the song's status.
void scene_time_show(scene_time* t, demo_clock* scenes, const demo_clock* ticks,
                     int64_t song_frames);

// Follows the song as heard in real time: the player publishes the song frame
// each step of its sound is heard at, and the tick clock copies it every
// tick, so the reading moves in steps of a few milliseconds and now and
// then stands (a stall, a lost device). song_clock smooths it with the
// steady clock; the answer is the song time at the moment the pass's
// picture is due on the screen, and never runs back.
struct song_follow {
    song_clock filter;
    int64_t heard = -1;   // the reading, unwrapped; -1 before the first
    uint32_t raw = 0;     // the reading as the status gives it (modulo 2^32)
    int64_t moved_ns = 0; // when it last moved
    int64_t answer = 0;   // the last answer, frames
};

// A reading that has not moved for this long is a stall: the song stands.
constexpr int64_t SONG_FOLLOW_STALL_NS = 100000000;

// The song time in 48 kHz frames at the steady clock's due_ns, given the
// reading heard_frame (song frames at rate a second) taken at now_ns.
// playing: a song plays; without one, the steady clock carries the time on.
int64_t song_follow_at(song_follow* f, bool playing, uint32_t heard_frame, uint32_t rate,
                       int64_t now_ns, int64_t due_ns);
