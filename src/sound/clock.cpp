#include "sound/clock.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sound/player.h"

static_assert(uint32_t(CLOCK_TICK_FRAMES) * 1000 == uint32_t(PLAYER_RATE) * CLOCK_TICK_MS,
              "a tick must span a whole number of frames");

namespace {

demo_clock the_clock;

int32_t last_error;
// Room for a song path as long as the system takes, so a message names it whole.
char module_error_text[PATH_MAX + 32];
char module_name[PATH_MAX]; // for the play failure's message

player_module* module_handle;
std::atomic<uint32_t> play_handle; // read by the tick
int playing = -1;

std::atomic<uint32_t> timer_id; // read by the tick
uint32_t last_timer_id;
int timer_running;
float previous_ticks;
int32_t previous_tick_count;

int simulated;

std::thread timer_thread;
std::mutex timer_lock;
std::condition_variable timer_wake;
bool timer_stop_requested;

void set_module_error(int32_t code, const char* verb, const char* file) {
    last_error = code;
    std::snprintf(module_error_text, sizeof module_error_text, "Unable to %s module %s\n", verb,
                  file);
}

// Ticks on absolute deadlines, start + k * 14 ms: a late wake-up delays one
// tick but never shifts the ones after it.
void timer_main(uint32_t id) {
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t k = 1;; k++) {
        auto due = start + std::chrono::milliseconds(k * CLOCK_TICK_MS);
        {
            std::unique_lock<std::mutex> hold(timer_lock);
            if (timer_wake.wait_until(hold, due, [] { return timer_stop_requested; })) return;
        }
        clock_tick(id);
    }
}

} // namespace

int music_start(const char* module_file, uint32_t options) {
    if (!player_startup()) {
        last_error = MUSIC_ERR_STARTUP;
        return 0;
    }
    if (!player_config()) {
        last_error = MUSIC_ERR_CONFIG;
        return 0;
    }
    if (!player_init()) {
        last_error = MUSIC_ERR_INIT;
        return 0;
    }
    if (!player_start_background_play(0)) {
        last_error = MUSIC_ERR_BACKGROUND;
        return 0;
    }
    if (module_file) {
        // A second start replaces the module rather than leaking it.
        if (playing != -1) {
            player_stop_module(play_handle.load(std::memory_order_relaxed));
            playing = -1;
        }
        player_free_module(module_handle);
        module_handle = player_load_module(module_file);
        if (!module_handle) {
            set_module_error(MUSIC_ERR_LOAD, "load", module_file);
            return 0;
        }
        std::snprintf(module_name, sizeof module_name, "%s", module_file);
        if ((options & MUSIC_AUTOPLAY) && !music_play()) return 0;
    }
    if (options & (MUSIC_AUTOPLAY | MUSIC_AUTOTIMER)) clock_timer_start();
    return 1;
}

int music_play() {
    uint32_t play = player_play_module(module_handle, 1);
    play_handle.store(play, std::memory_order_relaxed);
    if (!play) {
        // Only a loaded module can fail here; with none the start-up already failed.
        if (module_handle) set_module_error(MUSIC_ERR_PLAY, "play", module_name);
        return 0;
    }
    playing = 1;
    return 1;
}

int music_shutdown() {
    if (playing != -1) {
        player_stop_module(play_handle.load(std::memory_order_relaxed));
        playing = -1;
    }
    // Freed even when it never played: a start-up that fails after the load
    // would otherwise keep it.
    player_free_module(module_handle);
    module_handle = nullptr;
    clock_timer_stop();
    player_stop_background_play();
    player_close();
    return 1;
}

const char* music_error_text() {
    switch (last_error) {
    case MUSIC_ERR_TIMER:
        return "Timer error!";
    case MUSIC_ERR_STARTUP:
        return "Midas startup";
    case MUSIC_ERR_CONFIG:
        return "Midas config";
    case MUSIC_ERR_INIT:
        return "Midas init";
    case MUSIC_ERR_BACKGROUND:
        return "Midas background player";
    case MUSIC_ERR_LOAD:
    case MUSIC_ERR_PLAY:
        return module_error_text;
    default:
        return "No error";
    }
}

int clock_timer_start() {
    // One timer at a time: a second start keeps the one that runs.
    if (timer_running) return 1;
    uint32_t id = ++last_timer_id;
    if (id == 0) id = ++last_timer_id;
    timer_id.store(id, std::memory_order_relaxed);
    if (!simulated) {
        timer_stop_requested = false;
        try {
            timer_thread = std::thread(timer_main, id);
        } catch (const std::system_error&) {
            last_error = MUSIC_ERR_TIMER;
            return 0;
        }
    }
    timer_running = 1;
    return 1;
}

int clock_timer_stop() {
    if (!timer_running) return 0;
    if (timer_thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(timer_lock);
            timer_stop_requested = true;
        }
        timer_wake.notify_all();
        timer_thread.join();
    }
    timer_running = 0;
    return 1;
}

void clock_tick(uint32_t id) {
    if (id != timer_id.load(std::memory_order_relaxed)) return;
    // The song first: a reader that acquires the new count sees this tick's song.
    player_get_play_status(play_handle.load(std::memory_order_relaxed), &the_clock.music);
    // This thread is the only writer of both counts.
    the_clock.ticks.store(the_clock.ticks.load(std::memory_order_relaxed) + 1.0f,
                          std::memory_order_relaxed);
    the_clock.tick_count.store(the_clock.tick_count.load(std::memory_order_relaxed) + 1,
                               std::memory_order_release);
}

int music_playing() {
    return playing == 1;
}

uint32_t clock_timer_id() {
    return timer_id.load(std::memory_order_relaxed);
}

demo_clock* clock_get() {
    return &the_clock;
}

void clock_update() {
    if (!timer_running) return;
    // Read once: a tick landing during this update counts in the next delta.
    float ticks = the_clock.ticks.load(std::memory_order_relaxed);
    int32_t count = the_clock.tick_count.load(std::memory_order_relaxed);
    the_clock.frame_delta = ticks - previous_ticks;
    // From 2^24 on the float no longer counts single ticks (adding 1 leaves
    // it as it is), so the whole-tick count gives the delta there: nothing
    // freezes after 65 hours.
    if (ticks >= CLOCK_FLOAT_EXACT) the_clock.frame_delta = float(count - previous_tick_count);
    if (the_clock.frame_delta > 0.0f) {
        the_clock.frame_delta_ticks = count - previous_tick_count;
        previous_tick_count = count;
        previous_ticks = ticks;
    }
}

void clock_set_simulated(int on) {
    simulated = on;
    player_set_offline(on);
}

int clock_simulated() {
    return simulated;
}

uint32_t clock_advance(uint32_t ticks, int16_t* audio) {
    if (!simulated) return 0;
    static std::vector<int16_t> scratch(2 * CLOCK_TICK_FRAMES);
    for (uint32_t i = 0; i < ticks; i++) {
        int16_t* out = audio ? audio + size_t(i) * 2 * CLOCK_TICK_FRAMES : scratch.data();
        // Before music_start there is no song yet, only silence.
        if (player_render(out, CLOCK_TICK_FRAMES) != CLOCK_TICK_FRAMES)
            std::memset(out, 0, 2 * CLOCK_TICK_FRAMES * sizeof(int16_t));
        if (timer_running) clock_tick(timer_id.load(std::memory_order_relaxed));
    }
    return ticks * CLOCK_TICK_FRAMES;
}
