// How far the song status the clock holds is from the sound the output is
// playing, in milliseconds; then the cost of a tick and of a simulated tick's
// audio. Usage: bench_clock [song.xm] [benchmark flags]; without a song (or
// when kt_ba.xm is missing) it plays a small silent module of its own.
//
// The sound being played is taken as the last block handed to the output,
// advancing at the sample rate from the moment it was handed over: the
// device's own latency after that is not seen by SDL and is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/clock.h"
#include "sound/player.h"

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One 64-row pattern of empty rows on two channels: enough for a position
// that moves.
bool write_plain_xm(const char* path) {
    const char id[] = "Extended Module: ";
    std::vector<uint8_t> b(id, id + 17);
    auto u8 = [&](uint32_t v) { b.push_back(uint8_t(v)); };
    auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
    b.resize(b.size() + 20);
    u8(0x1A);
    b.resize(b.size() + 20);
    u16(0x0104);
    u32(276);
    for (uint32_t v : {1, 0, 2, 1, 0, 1, 6, 125}) u16(v);
    b.resize(b.size() + 256);
    u32(9), u8(0), u16(64), u16(128);
    b.insert(b.end(), 128, 0x80);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

struct lag_stats {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char* what) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double v : ms) sum += v;
        std::printf("%-34s n=%5zu  min %6.2f  mean %6.2f  p99 %6.2f  max %6.2f ms\n", what,
                    ms.size(), ms.front(), sum / double(ms.size()),
                    ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back());
    }
};

// Status frame minus the frame being played, in ms. Positive: the status runs
// ahead of the sound.
double status_lead_ms(uint32_t status_frame) {
    const player_block_timing b = player_last_block();
    const double rate = player_rate();
    double played =
        double(b.end_frame) - double(b.frames) + double(now_ns() - b.written_ns) * rate / 1e9;
    played = std::min(played, double(b.end_frame));
    // The status counts frames modulo 2^32; the run is far shorter than that.
    return (double(status_frame) - played) * 1000.0 / rate;
}

void measure_lag(const char* song, int seconds) {
    clock_set_simulated(0);
    if (!music_start(song, MUSIC_AUTOPLAY)) {
        std::printf("music_start failed: %s", music_error_text());
        return;
    }
    demo_clock* clk = clock_get();
    lag_stats at_tick, any_time;
    const int64_t end = now_ns() + int64_t(seconds) * 1000000000;
    int32_t last_tick = clk->tick_count;
    while (now_ns() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        const int32_t tick = clk->tick_count;
        const double lead = status_lead_ms(clk->music.frame);
        any_time.add(lead);
        if (tick != last_tick) at_tick.add(lead);
        last_tick = tick;
    }
    const char* output =
        player_output_in_use() == PLAYER_OUTPUT_DEVICE ? "audio device" : "silent output";
    std::printf("status against sound, %s, block %u frames = %.2f ms:\n", output,
                unsigned(player_device_frames()),
                double(player_device_frames()) * 1000.0 / player_rate());
    at_tick.print("  just after a tick (lead)");
    any_time.print("  at any moment (lead; <0 behind)");
    music_shutdown();
}

std::string song_path;

void BM_ClockTick(benchmark::State& state) {
    clock_set_simulated(1);
    music_start(song_path.c_str(), MUSIC_AUTOPLAY);
    const uint32_t id = clock_timer_id();
    for (auto _ : state) clock_tick(id);
    music_shutdown();
    clock_set_simulated(0);
}
BENCHMARK(BM_ClockTick);

void BM_SimulatedTickAudio(benchmark::State& state) {
    clock_set_simulated(1);
    music_start(song_path.c_str(), MUSIC_AUTOPLAY);
    std::vector<int16_t> audio(2 * CLOCK_TICK_FRAMES);
    for (auto _ : state) clock_advance(1, audio.data());
    music_shutdown();
    clock_set_simulated(0);
}
BENCHMARK(BM_SimulatedTickAudio);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    song_path = "kt_ba.xm";
    if (args.size() > 1 && args[1][0] != '-') {
        song_path = args[1];
        args.erase(args.begin() + 1);
    } else if (std::FILE* f = std::fopen("kt_ba.xm", "rb")) {
        std::fclose(f);
    } else {
        song_path = "bench_clock.xm";
        if (!write_plain_xm(song_path.c_str())) return 1;
    }
    measure_lag(song_path.c_str(), 3);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
