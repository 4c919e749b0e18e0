// Music playback and the demo clock every effect reads. The timer thread
// writes the atomic fields and the main thread reads them, relaxed: a reader
// may see a value one tick old, as the design allows.
#pragma once

#include <atomic>
#include <cstdint>

struct music_status {
    std::atomic<uint32_t> position; // song order position
    std::atomic<uint32_t> pattern;
    std::atomic<uint32_t> row;
};

struct demo_clock {
    float frame_delta; // 14 ms ticks between the last two updates that saw time advance
    std::atomic<float> ticks;
    int32_t frame_delta_ticks;
    std::atomic<int32_t> tick_count;
    music_status music;
};

enum : int32_t {
    MUSIC_ERR_TIMER = 256,
    MUSIC_ERR_STARTUP = 4096,
    MUSIC_ERR_CONFIG = 4097,
    MUSIC_ERR_INIT = 4098,
    MUSIC_ERR_BACKGROUND = 4099,
};

enum : uint32_t { MUSIC_AUTOPLAY = 0x100, MUSIC_AUTOTIMER = 0x001 };

int music_start(const char* module_file, uint32_t options);
int music_play();
int music_shutdown();
const char* music_error_text();

int clock_timer_start();
int clock_timer_stop();
demo_clock* clock_get();
void clock_update();
