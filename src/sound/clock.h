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
    // The player's own: song frames rendered when the status was taken (modulo
    // 2^32), so the status can be set against the sound.
    std::atomic<uint32_t> frame;
};

// The tick count up to which the float ticks counts every tick.
constexpr float CLOCK_FLOAT_EXACT = 16777216.0f;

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
    MUSIC_ERR_LOAD = 4100, // the module file could not be loaded
    MUSIC_ERR_PLAY = 4101, // the loaded module could not be played
};

enum : uint32_t { MUSIC_AUTOPLAY = 0x100, MUSIC_AUTOTIMER = 0x001 };

// One tick of the clock, and the audio frames it spans in simulated time.
enum : uint32_t { CLOCK_TICK_MS = 14, CLOCK_TICK_FRAMES = 48000 * CLOCK_TICK_MS / 1000 };

int music_start(const char* module_file, uint32_t options);
int music_play();
int music_shutdown();
const char* music_error_text();

int clock_timer_start();
int clock_timer_stop();
demo_clock* clock_get();
void clock_update();

// The timer callback: a tick carrying another timer's identifier is ignored.
void clock_tick(uint32_t timer_id);
uint32_t clock_timer_id(); // the identifier of the last timer started, 0 before

// Simulated time, for tests and the capture tool. Switch it on before
// music_start: the player then opens no audio device, clock_timer_start
// starts no thread, and time moves only through clock_advance.
void clock_set_simulated(int on);
int clock_simulated();
// Whether a song plays: its status is then the song as heard.
int music_playing();
// Renders ticks * CLOCK_TICK_FRAMES frames of the song (interleaved 16-bit
// stereo at 48000 Hz) into audio (may be null), ticking the clock once after
// each tick's audio when its timer runs. Returns the frames written to audio,
// 0 outside simulated time.
uint32_t clock_advance(uint32_t ticks, int16_t* audio);
