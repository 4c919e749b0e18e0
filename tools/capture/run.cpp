/*
 * Steps the demo through simulated time, one pass per video frame. For each frame the song is
 * first brought up to the ticks due, then the song time is set, due keys are pressed, the demo
 * makes its pass, and the picture is hashed and handed to the sinks. pass_state carries what the
 * steps share, while results gather in capture_run. Time spent on hashing and output is kept apart
 * from the time of the passes.
 */
#include "run.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "display/headless_driver.h"
#include "effects/endpart.h"
#include "sound/clock.h"
#include "sound/scene_time.h"

namespace {

constexpr int32_t END_SCENE = DEMO_SCENES - 1;

// CPU time of this thread alone, so sleeping and the work of other threads do not count towards a
// pass.
double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lives for one call of capture_run_passes. next_key only moves forward through the sorted keys,
// and total_frames starts as the plan's limit and may be lowered by watch_for_end.
struct pass_state {
    const capture_options& opt;
    const capture_plan& plan;
    demo_loop* loop;
    capture_sinks* sinks;
    capture_run* run;
    const demo_clock* clock;
    std::vector<int16_t> audio;
    size_t next_key = 0;
    uint32_t total_frames;
};

song_table_entry song_place(const demo_clock* clock) {
    return {uint8_t(clock->music.position.load(std::memory_order_relaxed)),
            uint8_t(clock->music.pattern.load(std::memory_order_relaxed)),
            uint8_t(clock->music.row.load(std::memory_order_relaxed))};
}

// A tick at a time, to read the song's place after each; the sound stops
// before the tick that goes back. Gives the ticks made.
uint32_t ticks_with_table(pass_state* p, uint32_t ticks) {
    capture_run* run = p->run;
    for (uint32_t i = 0; i < ticks; ++i) {
        clock_advance(1, p->audio.data() + size_t(i) * 2 * CLOCK_TICK_FRAMES);
        const song_table_entry e = song_place(p->clock);
        // Needs an entry to compare with, which capture_run_passes puts in before the first pass.
        // Only a fall in the order counts as a repeat; a jump back within the same order does not.
        if (e.order < run->table.entries.back().order) {
            run->repeat_order = e.order;
            return i;
        }
        run->table.entries.push_back(e);
    }
    return ticks;
}

// Brings the clock and the song to the whole ticks elapsed at frame n.
void advance_to(pass_state* p, uint64_t n) {
    capture_run* run = p->run;
    const uint64_t tick_den = uint64_t(p->opt.fps) * CLOCK_TICK_MS;
    // Counted from the start of the run each time, not added up frame by frame, so rounding never
    // builds up: frame 60 at 60 fps is always 1000 / CLOCK_TICK_MS ticks, rounded down.
    const uint64_t target = n * 1000 / tick_den;
    // A frame that falls within a tick already made needs no new sound, and after the song's
    // repeat no more is made at all.
    if (target <= run->ticks_done || run->repeat_order >= 0) return;
    auto ticks = uint32_t(target - run->ticks_done);
    p->audio.resize(size_t(ticks) * CLOCK_TICK_FRAMES * 2);
    if (p->opt.song_table.empty())
        clock_advance(ticks, p->audio.data());
    else
        ticks = ticks_with_table(p, ticks);
    // Cuts off the tick that went back, so that it reaches neither the hash nor the sinks.
    p->audio.resize(size_t(ticks) * CLOCK_TICK_FRAMES * 2);
    run->ticks_done += ticks;
    const auto t0 = std::chrono::steady_clock::now();
    run->audio_hash.add(p->audio.data(), p->audio.size() * sizeof(int16_t));
    sinks_audio(p->sinks, p->audio.data(), ticks * CLOCK_TICK_FRAMES);
    run->extra_seconds += seconds_since(t0);
}

void press_keys(pass_state* p, uint32_t n) {
    const std::vector<capture_key>& keys = p->plan.keys;
    // A key waits for the first frame at or after its time: 1.01 s at 60 fps is 60.6, so pass 61.
    // Keys due at the same pass all go in before it, in order.
    for (; p->next_key < keys.size() && frame_from(keys[p->next_key].time, p->opt.fps) <= n;
         ++p->next_key) {
        headless_key_down(keys[p->next_key].vk);
        headless_key_up(keys[p->next_key].vk);
    }
}

// --until-end: from the end screen's first still frame, a few seconds more.
void watch_for_end(pass_state* p, uint32_t n) {
    capture_run* run = p->run;
    if (!p->opt.until_end || run->end_reached || p->loop->scene_index != END_SCENE ||
        !endpart_finished())
        return;
    run->end_reached = true;
    run->still_frame = n;
    // A still frame 1000 at 60 fps gives 1000 + 1 + 300 = 1301 passes, unless the limit comes
    // sooner.
    p->total_frames = std::min(p->total_frames, n + 1 + frame_from(END_HOLD_SECONDS, p->opt.fps));
}

// Pass n and its frame; false when the run ends here.
bool one_pass(pass_state* p, uint32_t n) {
    capture_run* run = p->run;
    demo_loop* loop = p->loop;
    const auto sim_begin = std::chrono::steady_clock::now();
    advance_to(p, n);
    // The song went back before this frame, so the pass is not made and the frame is not counted.
    if (run->repeat_order >= 0) return false;
    // The picture of frame n shows the song at n / fps exactly (to the audio
    // frame), however the whole ticks fall.
    demo_set_song_time(int64_t(n) * SCENE_RATE / p->opt.fps);
    press_keys(p, n);
    timeline_begin_pass(&run->timeline, loop, n);
    // Taken before the pass, which may itself change the scene or the pause.
    const shown_frame shown = {n, loop->scene_index, bool(loop->paused)};
    const bool shown_strip = strip.scroller_enabled;
    const double cpu_begin = thread_cpu_ms();
    const int more = demo_pass(loop);
    const double cpu_ms = thread_cpu_ms() - cpu_begin;
    run->sim_seconds += seconds_since(sim_begin);
    if (n == 0) run->first_pass_seconds = seconds_since(sim_begin);
    timeline_end_pass(&run->timeline, n, cpu_ms);
    motion_add(&run->motion, n, demo_scene_clock()->frame_delta,
               shown_strip ? scroller_moves() : -1);
    ++run->frames;

    const auto out_begin = std::chrono::steady_clock::now();
    const pixmap* out = headless_frame();
    run->frames_hash.add(out->pixels, size_t(out->width) * size_t(out->height) * 4);
    sinks_frame(p->sinks, out, shown);
    if (!p->sinks->ok) return false;
    run->extra_seconds += seconds_since(out_begin);

    // The change came during pass n, whose picture was noted with the old state, so the new one
    // counts from n + 1.
    if (bool(loop->paused) != shown.paused) run->pauses.push_back({n + 1, bool(loop->paused)});
    // Tested after the output, so the picture of the pass that ended the demo is still hashed and
    // written.
    if (!more) {
        run->escaped = true;
        return false;
    }
    watch_for_end(p, n);
    return true;
}

} // namespace

// Whatever ends the loop, the closing advance_to asks for the ticks up to run->frames, one past
// the last frame shown, so the sound covers that frame's whole length. After a repeat it adds
// nothing.
void capture_run_passes(const capture_options& opt, const capture_plan& plan, demo_loop* loop,
                        capture_sinks* sinks, capture_run* run, capture_progress* progress) {
    pass_state p = {.opt = opt,
                    .plan = plan,
                    .loop = loop,
                    .sinks = sinks,
                    .run = run,
                    .clock = clock_get(),
                    .audio = {},
                    .next_key = 0,
                    .total_frames = plan.total_frames};
    run->table.tick_frames = CLOCK_TICK_FRAMES;
    run->table.entries.push_back(song_place(p.clock));
    // The limit is read anew at each turn, as a pass may have lowered it.
    for (uint32_t n = 0; n < p.total_frames && sinks->ok; ++n) {
        if (!one_pass(&p, n)) break;
        progress_show(progress, double(n + 1) / opt.fps);
    }
    progress_end(progress, double(run->frames) / opt.fps);
    // The sound runs to the end of the last frame.
    advance_to(&p, run->frames);
}
