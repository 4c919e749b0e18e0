// The demo in a browser page. A page cannot block, so where the desktop's
// entry point runs the setup dialog's loop and then the pass loop, this one
// keeps a stage and does one step of it per display frame, on the browser's
// animation frames: the dialog's pending messages, or one pass of the demo
// with the clock brought to the sound's time. Quit, and Escape in the demo,
// leave a still "Vellumine" frame: a page has nothing to exit to.
//
// Chosen in the page's address, two test modes and the scaling:
//   ?simulate=S  runs S seconds of passes at 60 a second in simulated time, as
//                `vellumine-capture --seconds S --fps 60` does, and writes the
//                capture tool's report into <pre id="report"> and the last
//                frame, as a PNG data URL, into <textarea id="frame">;
//   ?scaling=M   draws the picture as the desktop's --scaling=M does: sharp
//                (the default), integer or nearest.
//   ?measure=S   skips the dialog, plays the demo in real time and, after S
//                seconds, writes its pace, the ticks each pass was given, how
//                often the picture changed, its sync with the sound and the
//                check of the scroller's strip in the frames it showed (every
//                glyph came into view whole and in the text's order) into
//                <pre id="measure">.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "display/fullscreen_driver.h"
#include "display/headless_driver.h"
#include "display/window_driver.h"
#include "effects/scroller.h"
#include "effects/strip_check.h"
#include "image/font.h"
#include "platform/canvas.h"
#include "platform/ui.h"
#include "shell/command_line.h"
#include "shell/demo.h"
#include "shell/dialog_face.h"
#include "shell/run_timeline.h"
#include "shell/setup_dialog.h"
#include "sound/clock.h"
#include "sound/scene_time.h"
#include "sound/web/page_song.h"
#include "vfs/vfs.h"

// clang-format off
// A value from the page's address into out (size bytes with its NUL): its
// length, or -1 where the address has none.
EM_JS(int, page_query_text, (const char* name, char* out, int size), {
    var v = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (v === null) return -1;
    stringToUTF8(v, out, size);
    return lengthBytesUTF8(v);
});

// What Run still waits for, which the page names while it does: the number
// of files on their way, or -1 where one cannot come (the page has said
// which).
EM_JS(int, page_waiting, (), {
    if (Module.filesLost) return -1;
    var names = Module.waitingFor ? Module.waitingFor() : [];
    var e = document.getElementById('message');
    if (!e) return names.length;
    if (names.length) {
        e.textContent = 'Loading ' + names.join(', ') + ': the demo starts as soon as ' +
                        (names.length > 1 ? 'they have' : 'it has') + ' arrived.';
        e.dataset.waiting = 1;
        e.hidden = false;
    } else if (e.dataset.waiting) {
        delete e.dataset.waiting;
        e.hidden = true;
    }
    return names.length;
});

// What the page is doing, for whoever watches it: dialog, waiting, demo,
// still, error; and when it began, in ms of the page's clock.
EM_JS(void, page_stage, (const char* stage), {
    document.body.dataset.stage = UTF8ToString(stage);
    document.body.dataset.stageAt = performance.now().toFixed(1);
});

// The scene the demo is at, for the same watchers.
EM_JS(void, page_scene, (int scene), {
    document.body.dataset.scene = scene;
});

EM_JS(void, page_text, (const char* id, const char* text), {
    var e = document.getElementById(UTF8ToString(id));
    if (e) e.textContent = UTF8ToString(text);
});

// The moment the frame is drawn for, in ms of the page's clock (the
// animation timeline's time); the page's clock where there is none.
EM_JS(double, page_frame_ms, (), {
    var t = document.timeline ? document.timeline.currentTime : null;
    return t !== null && isFinite(t) ? t : performance.now();
});

// A frame of pixmap words (red in the low byte, opaque) as a PNG data URL.
EM_JS(void, page_frame_png, (const uint8_t* rgba, int width, int height), {
    var c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    c.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    var e = document.getElementById('frame');
    if (e) e.textContent = c.toDataURL('image/png');
});
// clang-format on

namespace {

enum class stage { DIALOG, WAIT, DEMO, STILL };

stage now = stage::DIALOG;
const display_driver* chosen = nullptr; // the driver Run chose
bool awaited = false;                   // the page has said what Run waits for
demo_loop loop;
uint64_t ticks_done = 0;
int32_t scene_shown = -1;

// A strip moved by this many ticks may have gone further than the follower
// looks (about a pixel a tick): a stall or a hidden page. Following begins
// again after it; the stretch before it has been checked up to there.
constexpr uint64_t STRIP_JUMP_TICKS = 48;
// A pass further than this from the one before is a late one.
constexpr double LATE_PASS_MS = 50.0;

// The figures of ?measure=S.
struct measure_state {
    double seconds = 0.0; // 0: not measuring
    double begin = 0.0;   // ms, the first pass
    double last_pass = 0.0;
    std::vector<float> script_ms, interval_ms;
    std::vector<float> frame_ms; // between the moments the frames were drawn for
    double last_frame = 0.0;
    std::vector<int32_t> scenes;             // the scene each pass ran
    std::vector<uint8_t> ticks;              // the whole ticks each pass crossed (255: more)
    std::vector<float> steps;                // the song time each pass moved the scenes, ticks
    std::vector<uint8_t> moves;              // the strip's pixels each pass moved (255: more)
    int64_t strip_moves = -1;                // the strip's moves at the last pass
    double sync_min = 1e9, sync_max = -1e9;  // sound's time less the scene clock's, s
    double song_min = 1e9, song_max = -1e9;  // the song clock's time less the sound's, s
    size_t sync_min_at = 0, sync_max_at = 0; // the passes of the extremes
    double sync_sum = 0.0;
    std::vector<float> sync_ms; // every reading of it, for its percentiles
    uint32_t heard = 0;         // passes with the sound playing
    size_t first_heard_pass = 0;
    uint32_t late_readings = 0; // and those left out, after a late pass
    double audio_first = -1.0, audio_first_at = 0.0, audio_last = -1.0, audio_last_at = 0.0;
    double audio_seen = -1.0;                       // the sound's time at the last pass
    std::vector<std::pair<double, double>> offsets; // recent readings: page's s, sound less it
    // The picture at the last pass, and the passes with the scroller on and
    // those of them whose picture differed from the pass before.
    std::vector<uint32_t> picture;
    uint32_t strip_passes = 0, strip_changed = 0;
    uint32_t strip_moved = 0, strip_moved_changed = 0; // of those, the passes the strip moved in
    // The strip followed from frame to frame, the text it should read, and
    // how the following went.
    strip_check::follower strip_seen;
    std::string strip_text;
    bool strip_followed = false;
    uint32_t strip_restarts = 0;
    std::string strip_lost;
    bool done = false;
};
measure_state measure;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// A pixmap shown in a window of its own that fills the page.
void show_pixmap(const pixmap* pm) {
    static ui_window* window = nullptr;
    if (!window) {
        window = ui_create_window("Vellumine", UI_CENTERED, UI_CENTERED, pm->width, pm->height,
                                  UI_RESIZABLE, ui_default_procedure, nullptr);
        if (!window || !ui_canvas_create(window, pm->width, pm->height, UI_PIXELS_PIXMAP)) return;
    }
    dialog_present(window, pm);
}

// The frame a page shows once the demo is over: the name, alone on black.
void show_still() {
    pixmap* still = pixmap_create(FRAME_WIDTH, FRAME_HEIGHT, PIXMAP_CLEAR);
    if (still) {
        const char* name = "Vellumine";
        text_draw(still, (FRAME_WIDTH - dialog_text_width(name)) / 2, (FRAME_HEIGHT - 8) / 2,
                  0xFFFFFFFFu, name);
        show_pixmap(still);
    }
    now = stage::STILL;
    page_stage("still");
    emscripten_cancel_main_loop();
}

void start_demo(const display_driver* driver) {
    player_page_audio(1);
    // The page keeps the clock: the player renders "offline", and each frame
    // the clock is brought to the sound's time.
    const demo_options options = {
        .driver = driver,
        .setup_dialog = false,
        .start_timer = false,
        .clock = nullptr,
        .data_dir = nullptr,
    };
    demo_start(&options, &loop);
    ticks_done = 0;
    now = stage::DEMO;
    page_stage("demo");
}

float percentile(std::vector<float> v, double p) {
    if (v.empty()) return 0.0f;
    const size_t k = std::min(v.size() - 1, size_t(std::ceil(double(v.size()) * p)) - 1);
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

double mean(const std::vector<float>& v) {
    double sum = 0.0;
    for (float x : v) sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
}

// The coefficient of variation: the deviation over the mean, 0 for none.
double cv(const std::vector<float>& v) {
    const double m = mean(v);
    if (v.size() < 2 || m <= 0.0) return 0.0;
    double squares = 0.0;
    for (float x : v) squares += (double(x) - m) * (double(x) - m);
    return std::sqrt(squares / double(v.size())) / m;
}

// Kept out of the pass's own code: the browser compiles each function at its
// first call, and this one runs once, after the last measured pass.
__attribute__((noinline)) void measure_report(const measure_state& m) {
    const double rate = m.interval_ms.empty() ? 0.0 : 1e3 / mean(m.interval_ms);
    const float median = percentile(m.interval_ms, 0.5);
    size_t late = 0;
    for (float i : m.interval_ms)
        if (i > median * 1.5f) ++late;
    std::string text;
    text += format("passes %zu in %.3f s: %.2f a second, interval median %.3f ms, "
                   "%zu late (over 1.5 x the median)\n",
                   m.script_ms.size(), (m.last_pass - m.begin) / 1e3, rate, double(median), late);
    const auto worst = std::max_element(m.script_ms.begin(), m.script_ms.end());
    text += format("script per pass: mean %.3f ms, 99%% within %.3f ms, worst %.3f ms "
                   "(pass %zu)\n",
                   mean(m.script_ms), double(percentile(m.script_ms, 0.99)), double(*worst),
                   size_t(worst - m.script_ms.begin()));
    // The slowest few, to show where they fall.
    std::vector<size_t> order(m.script_ms.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const size_t few = std::min<size_t>(8, order.size());
    std::partial_sort(order.begin(), order.begin() + long(few), order.end(),
                      [&](size_t a, size_t b) { return m.script_ms[a] > m.script_ms[b]; });
    text += "slowest passes:";
    for (size_t i = 0; i < few; ++i)
        text += format(" %zu (scene %d) %.3f ms;", order[i], m.scenes[order[i]],
                       double(m.script_ms[order[i]]));
    text += "\n";
    // The ticks each pass was given: how many passes had 0, 1, 2, 3 or more,
    // and a stretch of them from the middle of the run.
    uint32_t counts[4] = {};
    for (uint8_t t : m.ticks) ++counts[std::min<uint8_t>(t, 3)];
    text += format("ticks per pass: 0 in %u, 1 in %u, 2 in %u, 3 or more in %u; from pass %zu:",
                   counts[0], counts[1], counts[2], counts[3], m.ticks.size() / 2);
    for (size_t i = m.ticks.size() / 2; i < std::min(m.ticks.size(), m.ticks.size() / 2 + 30); ++i)
        text += format(" %d", int(m.ticks[i]));
    text += "\n";
    // The song time each pass moved the scenes by, from the first pass that
    // heard the sound (before it, the song waits for it): its mean and its
    // spread (0 = every step the same), and against the frame's own
    // interval, which an exact clock follows to the millisecond.
    const size_t from = std::max<size_t>(1, m.first_heard_pass + 1);
    if (m.steps.size() > from + 1) {
        std::vector<float> steps_ms, frames_ms, off_ms;
        size_t late = 0;
        for (size_t i = from; i < m.steps.size(); ++i) {
            if (m.frame_ms[i - 1] > LATE_PASS_MS) {
                ++late;
                continue;
            }
            steps_ms.push_back(m.steps[i] * float(CLOCK_TICK_MS));
            frames_ms.push_back(m.frame_ms[i - 1]);
            off_ms.push_back(std::fabs(steps_ms.back() - m.frame_ms[i - 1]));
        }
        const double step = mean(steps_ms);
        text += format("per-frame step: mean %.4f ticks (%.3f ms), CV %.4f (the frames' "
                       "interval's CV %.4f); step less the frame's interval, 98 %% within %.3f "
                       "ms; %zu frames over %.0f ms apart left out\n",
                       step / double(CLOCK_TICK_MS), step, cv(steps_ms), cv(frames_ms),
                       double(percentile(off_ms, 0.98)), late, LATE_PASS_MS);
    }
    uint32_t moved[4] = {};
    for (uint8_t v : m.moves) ++moved[std::min<uint8_t>(v, 3)];
    text += format("strip moves per pass: 0 px in %u, 1 in %u, 2 in %u, 3 or more in %u\n",
                   moved[0], moved[1], moved[2], moved[3]);
    text += format("picture changed in %u of %u passes with the scroller on (%.1f %%), "
                   "in %u of the %u that moved the strip (%.1f %%)\n",
                   m.strip_changed, m.strip_passes,
                   m.strip_passes ? 100.0 * m.strip_changed / m.strip_passes : 0.0,
                   m.strip_moved_changed, m.strip_moved,
                   m.strip_moved ? 100.0 * m.strip_moved_changed / m.strip_moved : 0.0);
    if (!m.strip_lost.empty()) {
        text += "strip check: FAULT: " + m.strip_lost + "\n";
    } else if (!m.strip_followed) {
        text += "strip check: FAULT: the strip never showed\n";
    } else {
        const strip_check::verdict v = strip_check::check(m.strip_seen, m.strip_text);
        if (!v.fault.empty())
            text += "strip check: FAULT: " + v.fault + "\n";
        else
            text += format("strip check: %zu glyphs came into view whole and in the text's "
                           "order, over %zu columns in %zu stretch(es) (%u begun again after a "
                           "move of %d ticks or more)\n",
                           v.glyphs, m.strip_seen.tape.size(), m.strip_seen.stretches.size(),
                           m.strip_restarts, int(STRIP_JUMP_TICKS));
    }
    if (m.heard) {
        const double wall = (m.audio_last_at - m.audio_first_at) / 1e3;
        text += format("sound heard in %u passes: sound less scene clock from %.3f to %.3f ms "
                       "(passes %zu, %zu), mean %.3f ms; song clock less sound from %.3f to "
                       "%.3f ms; sound time %.3f s over %.3f s of wall clock; %u readings "
                       "after a late pass left out\n"
                       "sound less scene clock, 98 %% of readings: from %.3f to %.3f ms\n",
                       m.heard, m.sync_min * 1e3, m.sync_max * 1e3, m.sync_min_at, m.sync_max_at,
                       m.sync_sum / m.heard * 1e3, m.song_min * 1e3, m.song_max * 1e3,
                       m.audio_last - m.audio_first, wall, m.late_readings,
                       double(percentile(m.sync_ms, 0.01)), double(percentile(m.sync_ms, 0.99)));
    } else {
        text += "sound heard in 0 passes\n";
    }
    page_text("measure", text.c_str());
}

// The strip's rows as the frame shows them, followed from the pass before.
void follow_strip(measure_state& m) {
    if (!m.strip_lost.empty()) return;
    // The scroller steps first in a pass, by the pass's own song time.
    const size_t pass = m.ticks.size() - 1;
    const uint64_t ticks = uint64_t(m.steps[pass]);
    const uint32_t* rows = frame->pixels + frame->rows[strip.scroller_row];
    if (!m.strip_followed) {
        int size = 0;
        if (void* text = vfs_load("data/scroll.txt", &size)) {
            m.strip_text = strip_check::printed_glyphs(static_cast<const uint8_t*>(text),
                                                       size_t(std::max(size, 0)));
            mem_free(text);
        }
        m.strip_seen.start(rows, frame->width);
        m.strip_followed = true;
    } else if (!m.strip_seen.follow(rows, frame->width)) {
        if (ticks >= STRIP_JUMP_TICKS) {
            m.strip_seen.start(rows, frame->width);
            ++m.strip_restarts;
        } else {
            m.strip_lost = format("pass %zu, moved by %d ticks: the strip is not the one "
                                  "before moved left",
                                  pass, int(ticks));
        }
    }
}

void measure_pass(double begin, double end, uint64_t ticks) {
    measure_state& m = measure;
    if (m.done) return;
    const double interval = m.script_ms.empty() ? 0.0 : begin - m.last_pass;
    if (m.script_ms.empty())
        m.begin = begin;
    else
        m.interval_ms.push_back(float(interval));
    m.last_pass = begin;
    const double frame_at = page_frame_ms();
    if (!m.script_ms.empty()) m.frame_ms.push_back(float(frame_at - m.last_frame));
    m.last_frame = frame_at;
    m.script_ms.push_back(float(end - begin));
    m.scenes.push_back(loop.scene_index);
    m.ticks.push_back(uint8_t(std::min<uint64_t>(ticks, 255)));
    m.steps.push_back(demo_scene_clock()->frame_delta);
    // Each picture against the move that made it: the strip's pixels in this
    // pass, by this pass's song time.
    const int64_t moves = strip.scroller_enabled ? scroller_moves() : -1;
    const int64_t moved = moves >= 0 && m.strip_moves >= 0 ? moves - m.strip_moves : -1;
    m.strip_moves = moves;
    if (moved >= 0) m.moves.push_back(uint8_t(std::min<int64_t>(moved, 255)));
    if (strip.scroller_enabled) {
        const size_t words = size_t(frame->width) * size_t(frame->height);
        if (m.picture.size() == words) {
            const bool changed = std::memcmp(m.picture.data(), frame->pixels, words * 4) != 0;
            m.strip_changed += changed;
            ++m.strip_passes;
            if (moved > 0) m.strip_moved_changed += changed, ++m.strip_moved;
        }
        m.picture.assign(frame->pixels, frame->pixels + words);
        follow_strip(m);
    }
    // The sound's time, as the pass read it to set the clocks, against them,
    // at the moment the frame is drawn for, which the pass showed. An engine whose audio time moves
    // in coarse steps reads it late by up to a step: the sound's time is the page's moment at the
    // freshest offset of the last half second's readings (the largest: a reading that has just
    // moved; the second largest, so that a stray one counts for nothing). After a late pass (the
    // page was held up) the figures are of a page that was not drawing: left out.
    double now_s = 0.0;
    const double audio = player_page_audio_seconds(&now_s);
    const bool heard = audio >= 0.0 && m.audio_seen >= 0.0;
    m.audio_seen = audio;
    if (audio >= 0.0) m.offsets.push_back({now_s, audio - now_s});
    while (!m.offsets.empty() && m.offsets.front().first < now_s - 0.5)
        m.offsets.erase(m.offsets.begin());
    if (heard && interval > LATE_PASS_MS) ++m.late_readings;
    if (heard && interval > 0.0 && interval <= LATE_PASS_MS) {
        double top[2] = {-1e9, -1e9};
        for (const auto& o : m.offsets) {
            double v = o.second;
            for (double& t : top)
                if (v > t) std::swap(v, t);
        }
        const double offset = m.offsets.size() >= 3 ? top[1] : top[0];
        const double sound = m.last_frame / 1e3 + offset;
        const double scene = double(demo_scene_clock()->ticks.load(std::memory_order_relaxed)) *
                             double(CLOCK_TICK_MS) / 1e3;
        const size_t pass = m.script_ms.size() - 1;
        if (sound - scene < m.sync_min) m.sync_min = sound - scene, m.sync_min_at = pass;
        if (sound - scene > m.sync_max) m.sync_max = sound - scene, m.sync_max_at = pass;
        m.sync_sum += sound - scene;
        m.sync_ms.push_back(float((sound - scene) * 1e3));
        m.song_min = std::min(m.song_min, player_page_song_seconds() - sound);
        m.song_max = std::max(m.song_max, player_page_song_seconds() - sound);
        ++m.heard;
        if (m.audio_first < 0.0)
            m.audio_first = sound, m.audio_first_at = begin, m.first_heard_pass = pass;
        m.audio_last = sound, m.audio_last_at = begin;
    }
    if (end - m.begin < m.seconds * 1e3) return;
    m.done = true;
    measure_report(m);
}

void animation_frame() {
    const double begin = emscripten_get_now();
    switch (now) {
    case stage::DIALOG:
        ui_pump();
        if (!setup_ended()) break;
        if (setup_outcome() == SETUP_QUIT) {
            show_still();
            return;
        }
        chosen = setup_outcome() == SETUP_FULLSCREEN ? &FULLSCREEN_DRIVER : &WINDOW_DRIVER;
        now = stage::WAIT;
        [[fallthrough]];
    case stage::WAIT: {
        // Run waits for the pack, the song's track and the song, saying so.
        // A song that cannot come has been named by the page, and the demo
        // runs without it; without the others there is no demo.
        const int waiting = page_waiting();
        if (waiting < 0) {
            page_stage("error");
            emscripten_cancel_main_loop();
            return;
        }
        if (waiting > 0) {
            if (!awaited) page_stage("waiting");
            awaited = true;
            break;
        }
        start_demo(chosen);
        break;
    }
    case stage::DEMO: {
        // The tick clock to the whole ticks of the song's time, for the
        // song's events; the scenes to its exact time.
        const int64_t song = player_page_song_frames();
        const uint64_t due = uint64_t(song / CLOCK_TICK_FRAMES);
        const uint64_t given = due > ticks_done ? due - ticks_done : 0;
        if (given) clock_advance(uint32_t(given), nullptr);
        ticks_done = std::max(ticks_done, due);
        demo_set_song_time(song);
        if (!demo_pass(&loop)) {
            demo_shutdown();
            show_still();
            return;
        }
        if (loop.scene_index != scene_shown) page_scene(scene_shown = loop.scene_index);
        if (measure.seconds > 0.0) measure_pass(begin, emscripten_get_now(), given);
        break;
    }
    case stage::STILL:
        break;
    }
}

// A run of passes at a fixed rate in simulated time, as the capture tool makes
// one: before pass n, the clock and the song are brought to the whole ticks
// elapsed at n / fps.
void simulate(double seconds) {
    constexpr uint32_t fps = 60;
    page_stage("simulate");
    const demo_options options = {
        .driver = &HEADLESS_DRIVER,
        .setup_dialog = false,
        .start_timer = false,
        .clock = nullptr,
        .data_dir = nullptr,
    };
    demo_start(&options, &loop);
    const uint32_t total = std::max(1u, uint32_t(std::ceil(seconds * fps - 1e-6)));
    const uint64_t tick_den = uint64_t(fps) * CLOCK_TICK_MS;
    uint64_t done = 0;
    auto advance_to = [&](uint64_t n) {
        const uint64_t target = n * 1000 / tick_den;
        if (target > done) clock_advance(uint32_t(target - done), nullptr);
        done = std::max(done, target);
    };
    std::vector<scene_stretch> timeline;
    run_hasher hash;
    double passes_ms = 0.0;
    uint32_t frames = 0;
    bool escaped = false;
    for (uint32_t n = 0; n < total; ++n) {
        advance_to(n);
        // Frame n shows the song at n / fps exactly, as the capture tool's.
        demo_set_song_time(int64_t(n) * SCENE_RATE / fps);
        timeline_begin_pass(&timeline, &loop, n);
        const double t0 = emscripten_get_now();
        const int more = demo_pass(&loop);
        const double ms = emscripten_get_now() - t0;
        passes_ms += ms;
        timeline_end_pass(&timeline, n, ms);
        ++frames;
        const pixmap* out = headless_frame();
        hash.add(out->pixels, size_t(out->width) * size_t(out->height) * 4);
        if (!more) {
            escaped = true;
            break;
        }
    }
    advance_to(frames);
    demo_shutdown();

    std::string report = timeline_report(timeline, frames, fps, escaped);
    report += format("frames hash %016llx (%llu ticks)\n", (unsigned long long)hash.h,
                     (unsigned long long)done);
    report += format("real-time factor %.1f: %.3f s of demo in %.3f s of passes\n",
                     passes_ms > 0.0 ? double(frames) / fps / (passes_ms / 1e3) : 0.0,
                     double(frames) / fps, passes_ms / 1e3);
    page_text("report", report.c_str());
    const pixmap* last = headless_frame();
    page_frame_png(reinterpret_cast<const uint8_t*>(last->pixels), last->width, last->height);
    show_pixmap(last);
    page_stage("simulated");
}

} // namespace

// A start-up failure: the message shows in the page (the platform's message
// box) and the frames stop; fatal_error then ends the program.
void page_fatal(const char* message) {
    ui_message_box(message, "Error");
    emscripten_cancel_main_loop();
    page_stage("error");
}

namespace {

// Seconds from the page's address, as the capture tool takes them: digits
// with at most one point, more than 0 and at most 86400. 0 where the address
// has none; -1, with the page's message naming it, where it is refused.
double query_seconds(const char* name) {
    char text[64] = {};
    const int n = page_query_text(name, text, sizeof text);
    if (n < 0) return 0.0;
    bool digits = false, point = false, good = n < int(sizeof text);
    for (const char* p = text; good && *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digits = true;
        else if (*p == '.' && !point)
            point = true;
        else
            good = false;
    }
    const double seconds = good && digits ? std::strtod(text, nullptr) : -1.0;
    if (seconds > 0.0 && seconds <= 86400.0) return seconds;
    const std::string message = format("?%s takes a number of seconds, more than 0 and at most "
                                       "86400, not \"%s%s\"",
                                       name, text, n < int(sizeof text) ? "" : "...");
    ui_message_box(message.c_str(), "Vellumine");
    page_stage("error");
    return -1.0;
}

// ?scaling=sharp|integer|nearest, as the desktop's --scaling; false, with
// the page's message naming it, where it is refused.
bool query_scaling() {
    char text[64] = {};
    const int n = page_query_text("scaling", text, sizeof text);
    if (n < 0) return true;
    uint32_t mode = 0;
    if (n < int(sizeof text) && command_line_scaling(text, &mode)) {
        ui_canvas_set_scaling(mode);
        return true;
    }
    const std::string message = format("?scaling takes sharp, integer or nearest, not \"%s%s\"",
                                       text, n < int(sizeof text) ? "" : "...");
    ui_message_box(message.c_str(), "Vellumine");
    page_stage("error");
    return false;
}

} // namespace

int main() {
    fatal_error_hook = page_fatal;
    if (!query_scaling()) return 0;
    const double simulate_seconds = query_seconds("simulate");
    if (simulate_seconds != 0.0) {
        if (simulate_seconds > 0.0) simulate(simulate_seconds);
        return 0;
    }
    measure.seconds = query_seconds("measure");
    if (measure.seconds < 0.0) return 0;
    if (measure.seconds > 0.0) {
        // Straight into the demo, once everything is there.
        chosen = &WINDOW_DRIVER;
        now = stage::WAIT;
    } else {
        // The fullscreen driver collects its modes before the dialog, as on
        // the desktop.
        int32_t modes = 0;
        FULLSCREEN_DRIVER.probe(&modes);
        setup_open();
        page_stage("dialog");
    }
    // 0 frames a second: the browser's animation frames, at the display's rate.
    emscripten_set_main_loop(animation_frame, 0, 0);
    return 0;
}
