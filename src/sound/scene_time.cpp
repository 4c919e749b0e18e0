/*
 * Turns song time, counted in whole audio frames, into the record the scenes read. song_follow_at
 * can supply that count from the heard position and the steady clock; scene_time_show then derives
 * the tick values from it. Both keep the highest value reached so far, so a source that steps back
 * holds time still.
 */
#include "sound/scene_time.h"

#include <algorithm>
#include <cmath>

// Mark and record are reset together: a mark left from an earlier run would hold time still until
// the new song passed it.
void scene_time_start(scene_time* t, demo_clock* scenes) {
    *t = {};
    scenes->frame_delta = 0.0f;
    scenes->ticks.store(0.0f, std::memory_order_relaxed);
    scenes->frame_delta_ticks = 0;
    scenes->tick_count.store(0, std::memory_order_relaxed);
    scenes->music.position.store(0, std::memory_order_relaxed);
    scenes->music.pattern.store(0, std::memory_order_relaxed);
    scenes->music.row.store(0, std::memory_order_relaxed);
    scenes->music.frame.store(0, std::memory_order_relaxed);
}

void scene_time_show(scene_time* t, demo_clock* scenes, const demo_clock* ticks,
                     int64_t song_frames) {
    const int64_t shown = std::max(t->shown, song_frames);
    const int64_t delta = shown - t->shown;
    // Whole ticks are the difference of two floors, so no fraction is lost between passes: at 672
    // frames a tick, going from 600 to 700 crosses one tick although only 100 frames passed.
    const int64_t whole_before = t->shown / CLOCK_TICK_FRAMES;
    const int64_t whole = shown / CLOCK_TICK_FRAMES;
    t->shown = shown;
    // In double first: the quotient of two exact integers, rounded once.
    constexpr double tick = CLOCK_TICK_FRAMES;
    scenes->frame_delta = float(double(delta) / tick);
    scenes->ticks.store(float(double(shown) / tick), std::memory_order_relaxed);
    if (delta > 0) scenes->frame_delta_ticks = int32_t(whole - whole_before);
    scenes->tick_count.store(int32_t(whole), std::memory_order_relaxed);
    const music_status& m = ticks->music;
    scenes->music.position.store(m.position.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
    scenes->music.pattern.store(m.pattern.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
    scenes->music.row.store(m.row.load(std::memory_order_relaxed), std::memory_order_relaxed);
    scenes->music.frame.store(m.frame.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

int64_t song_follow_at(song_follow* f, bool playing, uint32_t heard_frame, uint32_t rate,
                       int64_t now_ns, int64_t due_ns) {
    if (rate == 0) rate = SCENE_RATE;
    double audio = -1.0; // no song: the steady clock carries the time
    if (playing) {
        if (f->heard < 0) {
            f->heard = heard_frame;
            f->moved_ns = now_ns;
        } else if (heard_frame != f->raw) {
            // Unsigned subtraction survives the wrap: from 4294967290 to 10 adds 16.
            f->heard += uint32_t(heard_frame - f->raw); // the status counts modulo 2^32
            f->moved_ns = now_ns;
        }
        f->raw = heard_frame;
        // A reading that stands is a stall: the song waits with the sound.
        if (now_ns - f->moved_ns <= SONG_FOLLOW_STALL_NS) audio = double(f->heard) / rate;
    }
    const double song = song_clock_read(&f->filter, double(now_ns) * 1e-9, audio, 0);
    // The picture is shown at due_ns: the song will have gone on by then.
    const double ahead = double(std::max<int64_t>(0, due_ns - now_ns)) * 1e-9;
    const auto frames = int64_t(std::llround((song + ahead) * double(int32_t(SCENE_RATE))));
    // A later pass may compute less, for instance when due_ns lies less far ahead; the earlier
    // answer then stands.
    f->answer = std::max(f->answer, frames);
    return f->answer;
}
