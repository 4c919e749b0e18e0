// The player for the browser: the same calls as the desktop's, over the
// song's position track and the page's audio context (sound/web/page_song.h).
// player_render publishes, tick by tick, the status the desktop player
// published at the same point of the song, so the scenes wait on the same
// orders and rows.
#include "sound/player.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sound/clock.h"
#include "sound/page_clock.h"
#include "sound/player_steps.h"
#include "sound/song_table.h"
#include "sound/web/page_song.h"

// clang-format off
// The song lives with the page, decoded once into Module.songData
// (web/index.html): a buffer source plays it from memory through the audio
// context and goes back to the repeat's start at its end by itself, sample
// for sample; the song's time line runs on through the repeats, as the
// context's clock does. As play begins, the time waits for the sound to
// start, as the desktop's waits for its device, but for five seconds at
// most, and not where there is no sound to wait for.
EM_JS(void, page_song_play, (double end, double loop_from), {
    var d = Module.songData;
    var s = Module.song = {end: end, loopFrom: loop_from, source: null, startAt: 0, from: 0,
                           ctx: d && d.ctx, waitUntil: performance.now() / 1000 + 5};
    Module.songTime = function() { return -1; };
    if (!d || d.state !== 'ready') {
        s.waitUntil = 0;
        return;
    }
    var whole = d.buffer.duration >= end - 0.05;
    if (!whole) {
        Module.say('The song, ' + d.file + ', stops at ' + d.buffer.duration.toFixed(1) +
                   ' s, before its end at ' + end.toFixed(1) + ' s: the rest plays silent.');
    }
    // From `song` seconds of the time line: the buffer's place, a little
    // ahead of the context's time, so that the sound starts whole.
    Module.songFrom = function(s, song) {
        var ctx = s.ctx;
        if (s.source) {
            try { s.source.stop(); } catch (e) {}
            s.source.disconnect();
        }
        var src = ctx.createBufferSource();
        src.buffer = d.buffer;
        if (whole) {
            src.loop = true;
            src.loopStart = s.loopFrom;
            src.loopEnd = s.end;
        }
        src.connect(ctx.destination);
        var at = song < s.end || !whole ? song : s.loopFrom + (song - s.end) % (s.end - s.loopFrom);
        var when = ctx.currentTime + 0.03;
        src.start(when, Math.min(at, d.buffer.duration));
        s.source = src;
        s.startAt = when - song;
        s.from = song;
    };
    // The sound's time on the song's time line at this moment, or -1 while
    // it does not play: the context's time at its output, as its output
    // timestamp tells it, carried to the page's moment; where the browser
    // gives none (or one that cannot be), its time less the latencies it
    // reports.
    Module.songTime = function() {
        var s = Module.song;
        if (!s || !s.source || s.ctx.state !== 'running') return -1;
        var ctx = s.ctx, t = -1;
        if (ctx.getOutputTimestamp) {
            // One engine's moment runs at twice the page's clock: a stamp
            // more than a fifth of a second from now is taken for none.
            var o = ctx.getOutputTimestamp(), age = (performance.now() - o.performanceTime) / 1000;
            if (o.contextTime > 0 && o.performanceTime > 0 && age > -0.05 && age < 0.2)
                t = o.contextTime + age;
        }
        if (t < 0) t = ctx.currentTime - (ctx.baseLatency || 0) - (ctx.outputLatency || 0);
        var song = t - s.startAt;
        if (!isFinite(song) || song < s.from) return -1;
        s.waitUntil = 0;
        return song;
    };
    if (s.ctx.state !== 'running') s.ctx.resume().catch(function() {});
    Module.songFrom(s, 0);
});

EM_JS(void, page_song_from, (double song), {
    var s = Module.song;
    if (s && s.source) Module.songFrom(s, song);
});

EM_JS(void, page_song_stop, (), {
    var s = Module.song;
    if (s && s.source) {
        try { s.source.stop(); } catch (e) {}
        s.source.disconnect();
    }
    Module.song = null;
});

EM_JS(double, page_song_audio, (), {
    return Module.song ? Module.songTime() : -1;
});

// The moment the page's frame is drawn for, in ms of the page's clock: the
// animation timeline's time, which is the frame's own (steady from frame to
// frame, where the moment a callback runs is not); the page's clock where
// there is none.
EM_JS(double, page_song_frame_ms, (), {
    var t = document.timeline ? document.timeline.currentTime : null;
    return t !== null && isFinite(t) ? t : performance.now();
});

// Whether the song's time is to wait for the sound to start.
EM_JS(int, page_song_waiting, (), {
    var s = Module.song;
    return s && s.waitUntil && performance.now() / 1000 < s.waitUntil ? 1 : 0;
});

// clang-format on

struct player_module {
    song_table table;
    int played;
};

namespace {

player_module* current;
uint32_t current_play;
uint32_t next_play = 1;
uint64_t song_frames;
int64_t page_frames;
double page_reading = -1.0, page_read_at = 0.0; // the sound's time at the last reading, and when
page_clock page_time;
double page_seconds;

uint32_t status_position, status_pattern, status_row, status_frame, status_play;
uint64_t block_end_frame;
uint32_t block_frames;

int offline_requested;
int page_audio;
player_output output = PLAYER_OUTPUT_NONE;
uint32_t rate;
std::string load_error; // why the last load failed

void publish_status() {
    const song_table& t = current->table;
    const song_table_entry e = song_table_at(t, song_frames / t.tick_frames);
    status_position = e.order;
    status_pattern = e.pattern;
    status_row = e.row;
    status_frame = uint32_t(song_frames);
}

// The position track of a module file: the same name with ".pos" for its
// extension.
std::string table_file_of(const char* file) {
    std::string name = file;
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + ".pos";
}

} // namespace

void player_set_offline(int on) {
    offline_requested = on;
}

// Muted or not, the page plays only what player_page_audio asks for.
void player_set_mute(int) {}

void player_page_audio(int on) {
    page_audio = on;
}

// Whatever was asked, the page's player renders offline: there is no thread
// to render in real time, and the caller keeps the clock.
int player_init() {
    if (player_step_fails(PLAYER_STEP_INIT)) return 0;
    if (output != PLAYER_OUTPUT_NONE) return 1;
    rate = PLAYER_RATE;
    output = PLAYER_OUTPUT_OFFLINE;
    std::printf("[SND] output: the page's %s, %u Hz song track\n",
                page_audio ? "audio context" : "silence", rate);
    return 1;
}

int player_start_background_play(int) {
    if (player_step_fails(PLAYER_STEP_BACKGROUND)) return 0;
    return output != PLAYER_OUTPUT_NONE ? 1 : 0;
}

player_module* player_load_module(const char* file) {
    load_error.clear();
    if (!file) {
        load_error = "no file named";
        return nullptr;
    }
    // The page reads the song's table, not the song: a reason names it.
    const std::string name = table_file_of(file);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        load_error = name + ": " + std::strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> data;
    uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        data.insert(data.end(), block, block + n);
    const int read_errno = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (read_errno) {
        load_error = name + ": " + std::strerror(read_errno);
        return nullptr;
    }
    player_module* module = new (std::nothrow) player_module{};
    std::string error;
    if (!module) {
        load_error = std::strerror(ENOMEM);
        return nullptr;
    }
    if (!song_table_parse(data.data(), data.size(), &module->table, &error) ||
        module->table.tick_frames != CLOCK_TICK_FRAMES) {
        load_error = name + ": " + (error.empty() ? "ticks of another length" : error);
        delete module;
        return nullptr;
    }
    return module;
}

const char* player_load_error() {
    return load_error.c_str();
}

uint32_t player_play_module(player_module* module, int) {
    if (!module) return 0;
    module->played = 1;
    current = module;
    current_play = next_play++;
    if (next_play == 0) next_play = 1;
    song_frames = 0;
    page_frames = 0;
    page_reading = -1.0;
    page_time = {};
    page_seconds = 0.0;
    publish_status();
    status_play = current_play;
    if (page_audio) {
        const song_table& t = module->table;
        const double tick = double(t.tick_frames) / double(PLAYER_RATE);
        page_song_play(double(t.entries.size() - 1) * tick, double(t.loop_from) * tick);
    }
    return current_play;
}

int player_get_play_status(uint32_t play, music_status* status) {
    if (play == 0 || play != status_play) return 0;
    status->position.store(status_position, std::memory_order_relaxed);
    status->pattern.store(status_pattern, std::memory_order_relaxed);
    status->row.store(status_row, std::memory_order_relaxed);
    status->frame.store(status_frame, std::memory_order_relaxed);
    return 1;
}

void player_stop_module(uint32_t play) {
    if (play == 0 || play != current_play) return;
    current = nullptr;
    current_play = 0;
    status_play = 0;
    page_song_stop();
}

void player_free_module(player_module* module) {
    if (!module) return;
    if (current == module) player_stop_module(current_play);
    delete module;
}

void player_stop_background_play() {
    page_song_stop();
}

void player_close() {
    player_stop_background_play();
    output = PLAYER_OUTPUT_NONE;
    rate = 0;
}

size_t player_render(int16_t* out, size_t frames) {
    if (output != PLAYER_OUTPUT_OFFLINE || !out) return 0;
    std::memset(out, 0, frames * 2 * sizeof(int16_t));
    if (current) {
        song_frames += frames;
        publish_status();
    }
    block_end_frame = song_frames;
    block_frames = uint32_t(frames);
    return frames;
}

player_output player_output_in_use() {
    return output;
}

uint32_t player_rate() {
    return rate;
}

// The page renders no blocks of its own; its song is the audio context's.
uint32_t player_device_frames() {
    return 0;
}

player_block_timing player_last_block() {
    return {block_end_frame, block_frames, int64_t(emscripten_get_now() * 1e6)};
}

// The page's audio context is no device that goes away.
player_block_timing player_lost_device_block() {
    return {};
}

int64_t player_page_song_frames() {
    if (!current || !page_audio) return page_frames;
    const double audio = page_song_audio();
    const uint32_t flags = page_song_waiting() ? uint32_t(PAGE_CLOCK_HOLD) : 0u;
    bool restart = false;
    const double now = emscripten_get_now() / 1000.0;
    page_reading = audio;
    page_read_at = now;
    const double seconds = page_seconds = page_clock_read(&page_time, now, audio, flags, &restart);
    if (restart) page_song_from(seconds);
    // The song at the moment the frame is drawn for, a little before now.
    const double early = std::clamp(now - page_song_frame_ms() / 1000.0, 0.0, 0.05);
    page_frames =
        std::max(page_frames, int64_t(std::floor((seconds - early) * double(PLAYER_RATE))));
    return page_frames;
}

double player_page_audio_seconds(double* read_at) {
    if (read_at) *read_at = page_read_at;
    return current && page_audio ? page_reading : -1.0;
}

double player_page_song_seconds() {
    return current && page_audio ? page_seconds : 0.0;
}

int player_threads() {
#ifdef __EMSCRIPTEN_PTHREADS__
    return 1;
#else
    return 0;
#endif
}
