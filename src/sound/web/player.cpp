// The player for the browser: the same calls as the desktop's, over the
// song's position track and the page's audio element (sound/web/page_song.h).
// player_render publishes, tick by tick, the status the desktop player
// published at the same point of the song, so the scenes wait on the same
// orders and rows.
#include "sound/player.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sound/clock.h"
#include "sound/player_steps.h"
#include "sound/song_clock.h"
#include "sound/song_table.h"
#include "sound/web/page_song.h"

// clang-format off
// The song lives with the page: the audio element plays the song's first
// pass and, at its end, goes back to the repeat's start; the song's time line
// runs on through the repeats. As play begins, the time waits for the sound
// to start, as the desktop's waits for its device (a loaded machine may take
// a second or more to ready the element), but for five seconds at most, and
// not once the browser has refused to play. A seek of the element and a
// page that was hidden are told to the song's clock (sound/song_clock.h),
// which then takes the element's time as it is.
EM_JS(void, page_song_play, (double end, double loop_from), {
    var a = document.getElementById('song');
    var s = Module.song = {audio: a, end: end, loopFrom: loop_from, loops: 0, reanchor: false,
                           waitUntil: a ? performance.now() / 1000 + 5 : 0};
    // The element's time on the song's time line, or -1 while it does not play.
    Module.songAudioTime = function(s) {
        var a = s.audio;
        if (!a) return -1;
        if (a.ended || (!a.seeking && a.currentTime >= s.end)) {
            // play() on an ended element seeks to the start: it comes first,
            // and the seek to the repeat then takes that one's place.
            var past = Math.max(0, Math.min(a.currentTime - s.end, 0.1));
            var p = a.play();
            if (p) p.catch(function() {});
            a.currentTime = s.loopFrom + past;
            s.loops++;
            return -1;
        }
        if (a.paused || a.seeking || a.readyState < 3) return -1;
        return a.currentTime + s.loops * (s.end - s.loopFrom);
    };
    if (!Module.songWatched) {
        Module.songWatched = true;
        var told = function() { if (Module.song) Module.song.reanchor = true; };
        document.addEventListener('visibilitychange', told);
        if (a) a.addEventListener('seeking', told);
    }
    if (!a) return;
    a.currentTime = 0;
    var p = a.play();
    if (p) p.catch(function() { s.waitUntil = 0; });
});

EM_JS(void, page_song_stop, (), {
    var s = Module.song;
    if (s && s.audio) s.audio.pause();
    Module.song = null;
});

EM_JS(double, page_song_audio, (), {
    var s = Module.song;
    if (!s) return -1;
    var t = Module.songAudioTime(s);
    if (t >= 0) s.waitUntil = 0;
    return t;
});

// What the song's clock is to be told since the last reading: bit 0, the
// sound is about to start; bit 1, the element was sought or the page hidden.
EM_JS(int, page_song_flags, (), {
    var s = Module.song;
    if (!s) return 0;
    var flags = s.waitUntil && performance.now() / 1000 < s.waitUntil ? 1 : 0;
    if (s.reanchor) flags |= 2;
    s.reanchor = false;
    return flags;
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
uint64_t page_ticks;
song_clock page_clock;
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
                page_audio ? "audio element" : "silence", rate);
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
    page_ticks = 0;
    page_clock = {};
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

// The page renders no blocks of its own; its song is the audio element's.
uint32_t player_device_frames() {
    return 0;
}

player_block_timing player_last_block() {
    return {block_end_frame, block_frames, int64_t(emscripten_get_now() * 1e6)};
}

// The page's audio element is no device that goes away.
player_block_timing player_lost_device_block() {
    return {};
}

uint64_t player_page_ticks() {
    if (!current || !page_audio) return page_ticks;
    const double audio = page_song_audio();
    const uint32_t flags = uint32_t(page_song_flags());
    static_assert(SONG_CLOCK_HOLD == 1 && SONG_CLOCK_REANCHOR == 2, "the page's flags");
    const double seconds = page_seconds =
        song_clock_read(&page_clock, emscripten_get_now() / 1000.0, audio, flags);
    // The nearest whole tick: the picture is shown a frame after its pass,
    // so the half tick's lead brings it nearer the sound, not past it.
    const uint64_t ticks =
        seconds > 0.0 ? uint64_t(seconds * 1000.0 / double(CLOCK_TICK_MS) + 0.5) : 0;
    if (ticks > page_ticks) page_ticks = ticks;
    return page_ticks;
}

double player_page_audio_seconds() {
    return current && page_audio ? page_song_audio() : -1.0;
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
