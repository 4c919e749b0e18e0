#include "sound/player.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sound/clock.h"
#include "sound/player_steps.h"

struct player_module {
    openmpt_module* mod;
    int played; // a replay seeks back to the start
};

namespace {

using steady = std::chrono::steady_clock;

// The largest module we read; the song is a few hundred kilobytes.
constexpr long MAX_MODULE_BYTES = 64L << 20;

// Held by whoever renders (audio callback, silent thread, offline caller) and
// by the calls that change what is rendered.
std::mutex render_lock;
player_module* current;     // the module being rendered, or null
uint32_t current_play;      // its play handle
uint32_t next_play = 1;     // play handles are never 0
uint64_t song_frames;       // frames rendered since the song started
std::vector<int16_t> spare; // scratch for the silent output
std::string load_error;     // why the last load failed

// Published after every rendered block; read by the clock's tick.
std::atomic<uint32_t> status_position, status_pattern, status_row, status_frame;
std::atomic<uint32_t> status_play;
std::atomic<uint64_t> block_end_frame;
std::atomic<uint32_t> block_frames;
std::atomic<int64_t> block_written_ns;

int offline_requested;
int mute_requested;
uint32_t rate;
uint32_t device_frames = PLAYER_DEVICE_FRAMES; // a block, the device's and the silent output's
int sdl_audio_up;

// A device can go away on SDL's own thread, which then hands the song over to
// the silent output: whatever that changes is held by output_lock. Never held
// while calling into SDL, whose own locks the hand-over runs under. Who
// renders the song (`output`, the device's serial, its loss) changes under
// render_lock too, so that no block lands from an output that gave it up.
std::mutex output_lock;
std::atomic<player_output> output{PLAYER_OUTPUT_NONE};
SDL_AudioDeviceID device;
// Each device opened has a serial of its own, handed to its callback: a
// device replaced by a newer one, still called, renders nothing.
std::atomic<uint32_t> device_serial;
bool background_on;                    // the output was started and not stopped since
int64_t device_started_ns;             // when the device was last set playing
player_block_timing lost_block;        // the lost device's last block (under render_lock)
std::atomic<int64_t> device_called_ns; // the device's callback last asked for a block
std::atomic<uint64_t> device_asked;    // frames the device's callback has asked for
// How the device was lost. A device that only went quiet (its server held
// up, or the driver silent about a loss) takes the song back when it asks
// again; one that SDL reports removed goes on being called to keep time, and
// those calls mean nothing.
enum device_loss : int { LOSS_NONE, LOSS_STALLED, LOSS_REMOVED };
std::atomic<int> loss{LOSS_NONE};
// Held around SDL's audio calls that open, close, start or stop a device, or
// the subsystem, from any of our threads. Never taken by the callback or the
// hand-over, and never while output_lock is held.
std::mutex sdl_lock;

// Some drivers never say their device went away (SDL's pipewire driver, its
// daemon killed, just stops calling): a device that has asked for nothing for
// half a second while playing is taken for lost. A busy machine holds a
// callback up for a few of its periods, far less than that. Only time the
// watch itself was awake counts: a process stopped (a debugger, a terminal's
// Ctrl-Z) or a machine asleep stops the watch too, and that wait is no sign
// of a lost device.
constexpr int64_t WATCH_NS = 500000000;
// A server may take its time to start a stream: PulseAudio's null sink, idle,
// sleeps up to 2 s before it asks for the first blocks, or the next ones.
// Until the device has asked for a second of sound, it is given this long.
constexpr int64_t WATCH_START_NS = 3000000000;
// While the silent output stands in for a lost device, the system's default
// output is opened again this often: a server restarted, a card plugged back.
constexpr int64_t REOPEN_NS = 2000000000;
std::thread watch_thread;
std::mutex watch_lock;
std::condition_variable watch_wake;
bool watch_stop;
bool watch_done;    // the watch has returned and can be joined at once
bool sdl_abandoned; // a watch stuck in SDL was left behind: SDL's audio is not ours to end

std::thread silent_thread;
std::mutex silent_lock;
std::condition_variable silent_wake;
bool silent_stop;
bool silent_running;
std::atomic<bool> silent_done; // the thread returned on its own: a device took the song back

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
        .count();
}

// Caller holds render_lock.
void publish_status() {
    openmpt_module* mod = current->mod;
    status_position.store(uint32_t(openmpt_module_get_current_order(mod)),
                          std::memory_order_relaxed);
    status_pattern.store(uint32_t(openmpt_module_get_current_pattern(mod)),
                         std::memory_order_relaxed);
    status_row.store(uint32_t(openmpt_module_get_current_row(mod)), std::memory_order_relaxed);
    status_frame.store(uint32_t(song_frames), std::memory_order_relaxed);
}

// A block is heard over its whole period, and a larger block is heard later:
// the status of a block of several steps is published step by step, step s
// of n when the device has played n - 1 + s steps since it asked. The status
// then moves as the sound does, and leads it by as much as a block of one
// step does, which is published as it is rendered.
struct status_step {
    int64_t due_ns;
    uint32_t position, pattern, row, frame;
};
// The steps due later, oldest first; the audio and silent threads add to
// them, the clock's thread takes them as they come due.
std::mutex steps_lock;
std::array<status_step, 2 * 8192 / STATUS_STEP_FRAMES> steps;
size_t steps_first, steps_count;

// Caller holds steps_lock.
void publish_step(const status_step& step) {
    status_position.store(step.position, std::memory_order_relaxed);
    status_pattern.store(step.pattern, std::memory_order_relaxed);
    status_row.store(step.row, std::memory_order_relaxed);
    status_frame.store(step.frame, std::memory_order_relaxed);
}

// Caller holds steps_lock.
void publish_due_steps(int64_t now) {
    while (steps_count > 0 && steps[steps_first].due_ns <= now) {
        publish_step(steps[steps_first]);
        steps_first = (steps_first + 1) % steps.size();
        steps_count--;
    }
}

// Caller holds render_lock.
void queue_step(int64_t due_ns) {
    openmpt_module* mod = current->mod;
    const status_step step{due_ns, uint32_t(openmpt_module_get_current_order(mod)),
                           uint32_t(openmpt_module_get_current_pattern(mod)),
                           uint32_t(openmpt_module_get_current_row(mod)), uint32_t(song_frames)};
    std::lock_guard<std::mutex> hold(steps_lock);
    if (steps_count == steps.size()) publish_due_steps(INT64_MAX); // nobody is reading
    steps[(steps_first + steps_count) % steps.size()] = step;
    steps_count++;
}

// Caller holds render_lock: the status of the song just started or stopped
// replaces whatever was still to come.
void drop_steps() {
    std::lock_guard<std::mutex> hold(steps_lock);
    steps_count = 0;
}

// Renders frames of the playing song (silence when none plays, or past the
// end of a song that does not loop).
void render_frames(int16_t* out, size_t frames) {
    size_t done = 0;
    if (current) {
        while (done < frames) {
            size_t n = openmpt_module_read_interleaved_stereo(current->mod, int32_t(rate),
                                                              frames - done, out + 2 * done);
            if (n == 0) break;
            done += n;
        }
        song_frames += frames;
    }
    std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(int16_t));
}

// Renders one block and publishes the status it reached: at once for the
// offline caller, whose time is its own; step by step for the real-time
// outputs. Caller holds render_lock.
void render_block_locked(int16_t* out, size_t frames, bool stepped) {
    const int64_t asked_ns = now_ns();
    const size_t n = stepped && frames > STATUS_STEP_FRAMES ? frames / STATUS_STEP_FRAMES : 1;
    const int64_t step_ns = int64_t(frames / n) * 1000000000 / int64_t(rate);
    for (size_t s = 0; s < n; s++) {
        const size_t part = s + 1 < n ? frames / n : frames - s * (frames / n);
        render_frames(out + 2 * s * (frames / n), part);
        if (!current) continue;
        if (n == 1)
            publish_status();
        else
            queue_step(asked_ns + int64_t(n - 1 + s) * step_ns);
    }
    block_end_frame.store(song_frames, std::memory_order_relaxed);
    block_frames.store(uint32_t(frames), std::memory_order_relaxed);
    block_written_ns.store(asked_ns, std::memory_order_relaxed);
}

void device_callback(void* user, Uint8* stream, int len) {
    const uint32_t serial = uint32_t(reinterpret_cast<uintptr_t>(user));
    const size_t frames = size_t(len) / (2 * sizeof(int16_t));
    if (serial == device_serial.load(std::memory_order_relaxed)) {
        device_called_ns.store(now_ns(), std::memory_order_relaxed);
        device_asked.fetch_add(frames, std::memory_order_relaxed);
    }
    uint64_t back_at = UINT64_MAX;
    {
        std::lock_guard<std::mutex> hold(render_lock);
        const bool ours = serial == device_serial.load(std::memory_order_relaxed);
        // A device given up for quiet that asks again is playing after all:
        // it takes the song back from the silent output where the song is.
        if (ours && output.load(std::memory_order_relaxed) == PLAYER_OUTPUT_SILENT &&
            loss.load(std::memory_order_relaxed) == LOSS_STALLED) {
            loss.store(LOSS_NONE, std::memory_order_relaxed);
            output.store(PLAYER_OUTPUT_DEVICE, std::memory_order_relaxed);
            lost_block = {};
            back_at = song_frames;
        }
        // SDL goes on calling a device it has lost, to keep time, and a
        // replaced one until it is closed; the song is another output's.
        if (ours && output.load(std::memory_order_relaxed) == PLAYER_OUTPUT_DEVICE)
            render_block_locked(reinterpret_cast<int16_t*>(stream), frames, true);
        else
            std::memset(stream, 0, size_t(len));
    }
    if (back_at != UINT64_MAX)
        std::fprintf(stderr, "[SND] audio device back at song frame %llu: the song plays on it\n",
                     static_cast<unsigned long long>(back_at));
}

std::chrono::nanoseconds block_period() {
    return std::chrono::nanoseconds(device_frames * 1000000000ull / rate);
}

// Stands in for a device: block k is rendered at start + k block periods, on
// absolute deadlines, so the song keeps real time however late a wake-up is.
// Far behind (the process was stopped, or starved for a while) it goes on
// from now, as a device would, rather than catching up in one burst. It ends
// once the song is no longer the silent output's.
void silent_main(steady::time_point start) {
    const auto period = block_period();
    for (uint64_t k = 0;; k++) {
        auto due = start + k * period;
        {
            std::unique_lock<std::mutex> hold(silent_lock);
            if (silent_wake.wait_until(hold, due, [] { return silent_stop; })) return;
        }
        const auto late = steady::now() - due;
        if (late > 4 * period) start += late;
        std::lock_guard<std::mutex> hold(render_lock);
        if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_SILENT) {
            silent_done.store(true, std::memory_order_relaxed);
            return;
        }
        render_block_locked(spare.data(), device_frames, true);
    }
}

// Caller holds output_lock.
int silent_begin(steady::time_point start) {
    if (silent_running && silent_done.load(std::memory_order_relaxed)) {
        silent_thread.join();
        silent_running = false;
    }
    if (silent_running) return 1;
    silent_stop = false;
    silent_done.store(false, std::memory_order_relaxed);
    try {
        silent_thread = std::thread(silent_main, start);
    } catch (const std::system_error&) {
        return 0;
    }
    silent_running = true;
    return 1;
}

// Caller holds output_lock.
void silent_halt() {
    if (!silent_running) return;
    {
        std::lock_guard<std::mutex> hold(silent_lock);
        silent_stop = true;
    }
    silent_wake.notify_all();
    silent_thread.join();
    silent_running = false;
}

// The device went away (unplugged, its server gone, its file unwritable): the
// silent output takes the song on from where the device left it, one block
// period after the device's last block, so the song keeps real time across.
// A device that stalled first has left the song standing meanwhile: the song
// goes on from now, rather than catching up in one burst. The device is the
// one of that serial, or for SDL's report (serial 0) the one of that id.
void hand_over(uint32_t serial, SDL_AudioDeviceID which, device_loss kind) {
    std::lock_guard<std::mutex> hold(output_lock);
    if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_DEVICE) return;
    if (serial ? serial != device_serial.load(std::memory_order_relaxed) : which != device) return;
    player_block_timing last;
    {
        // No device block lands after the one the silent output follows on.
        std::lock_guard<std::mutex> rendering(render_lock);
        loss.store(kind, std::memory_order_relaxed);
        output.store(PLAYER_OUTPUT_SILENT, std::memory_order_relaxed);
        // A block from before the device was last started is no time to
        // follow on from.
        last = {song_frames, block_frames.load(std::memory_order_relaxed),
                std::max(block_written_ns.load(std::memory_order_relaxed), device_started_ns)};
        if (kind == LOSS_STALLED)
            last.written_ns = std::max(last.written_ns, now_ns() - block_period().count());
        lost_block = last;
    }
    std::fprintf(stderr, "[SND] audio device lost at song frame %llu: silent output from there\n",
                 static_cast<unsigned long long>(last.end_frame));
    if (background_on)
        silent_begin(steady::time_point(std::chrono::nanoseconds(last.written_ns)) +
                     block_period());
}

int SDLCALL device_event(void*, SDL_Event* event) {
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture)
        hand_over(0, event->adevice.which, LOSS_REMOVED);
    return 0;
}

// libasound prints what its probe did not find ("cannot find card '0'") on a
// machine without sound, before SDL gives up on it and says so itself. SDL
// loads the same library, whose error handler is the process's.
void alsa_says_nothing(const char*, int, const char*, int, const char*, ...) {}

void alsa_quiet(bool on) {
    using handler = void (*)(const char*, int, const char*, int, const char*, ...);
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(on ? alsa_says_nothing : nullptr);
}

// The block a device is asked for: PLAYER_DEVICE_FRAMES, or a power of two
// from 256 to 8192 frames in VELLUMINE_AUDIO_FRAMES, for measuring how each
// rides out a busy machine. Digits only: strtoul would take a sign, and turn
// "-18446744073709550592" into 1024.
uint32_t chosen_device_frames() {
    const char* set = std::getenv("VELLUMINE_AUDIO_FRAMES");
    if (!set || !*set) return PLAYER_DEVICE_FRAMES;
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(set, &end, 10);
    const bool digits = std::strspn(set, "0123456789") == std::strlen(set);
    if (digits && errno == 0 && *end == '\0' && n >= 256 && n <= 8192 && (n & (n - 1)) == 0)
        return uint32_t(n);
    std::fprintf(stderr,
                 "[SND] VELLUMINE_AUDIO_FRAMES=%s is not a power of two from 256 to 8192: "
                 "%u frames\n",
                 set, unsigned(PLAYER_DEVICE_FRAMES));
    return PLAYER_DEVICE_FRAMES;
}

// Starts SDL's audio, and says why not; SDL's dummy driver swallows the sound
// on a coarse relative sleep and runs fast: it is no device, and our silent
// output keeps better time. Caller holds sdl_lock.
int sdl_audio_start(const char** why) {
    alsa_quiet(true);
    const int started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    alsa_quiet(false);
    if (!started) {
        *why = SDL_GetError();
        return 0;
    }
    sdl_audio_up = 1;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
        *why = "no audio device";
        return 0;
    }
    // Called on the thread that posts the event, which for a lost device is
    // SDL's audio thread: the hand-over needs no one to read the queue.
    SDL_DelEventWatch(device_event, nullptr);
    SDL_AddEventWatch(device_event, nullptr);
    return 1;
}

// Caller holds sdl_lock.
void sdl_audio_stop() {
    if (!sdl_audio_up) return;
    SDL_DelEventWatch(device_event, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_up = 0;
}

// The system's default output, paused, its callback told the serial. Caller
// holds sdl_lock.
SDL_AudioDeviceID open_default(uint32_t serial, const char** why) {
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = PLAYER_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = uint16_t(device_frames);
    want.callback = device_callback;
    want.userdata = reinterpret_cast<void*>(uintptr_t(serial));
    alsa_quiet(true);
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    alsa_quiet(false);
    if (opened == 0) *why = SDL_GetError();
    return opened;
}

int open_device(const char** why) {
    std::lock_guard<std::mutex> sdl(sdl_lock);
    if (!sdl_audio_start(why)) return 0;
    const uint32_t serial = device_serial.load(std::memory_order_relaxed) + 1;
    const SDL_AudioDeviceID opened = open_default(serial, why);
    if (opened == 0) {
        SDL_DelEventWatch(device_event, nullptr);
        return 0;
    }
    std::lock_guard<std::mutex> hold(output_lock);
    std::lock_guard<std::mutex> rendering(render_lock);
    device = opened;
    device_serial.store(serial, std::memory_order_relaxed);
    loss.store(LOSS_NONE, std::memory_order_relaxed);
    lost_block = {};
    output.store(PLAYER_OUTPUT_DEVICE, std::memory_order_relaxed);
    return 1;
}

// While the silent output stands in for a lost device: opens the default
// output again, and the song moves to it where it stands. A driver whose
// server went away may hold on to its broken connection, so where a plain
// open fails, SDL's audio starts over first.
void reopen_device() {
    std::lock_guard<std::mutex> sdl(sdl_lock);
    SDL_AudioDeviceID old;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_SILENT ||
            loss.load(std::memory_order_relaxed) == LOSS_NONE || !background_on)
            return;
        old = device;
    }
    uint32_t serial = device_serial.load(std::memory_order_relaxed) + 1;
    const char* why = nullptr;
    SDL_AudioDeviceID fresh = sdl_audio_up ? open_default(serial, &why) : 0;
    if (fresh == 0) {
        {
            std::lock_guard<std::mutex> hold(output_lock);
            std::lock_guard<std::mutex> rendering(render_lock);
            // The old device took the song back meanwhile: nothing to do.
            if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_SILENT) return;
            // Closed below: it takes nothing back from here on.
            device_serial.store(serial, std::memory_order_relaxed);
            device = 0;
        }
        if (old) SDL_CloseAudioDevice(old);
        old = 0;
        sdl_audio_stop();
        serial++;
        if (sdl_audio_start(&why)) fresh = open_default(serial, &why);
        if (fresh == 0) {
            sdl_audio_stop();
            return;
        }
    }
    bool moved = false;
    uint64_t at = 0;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        std::lock_guard<std::mutex> rendering(render_lock);
        if (output.load(std::memory_order_relaxed) == PLAYER_OUTPUT_SILENT &&
            loss.load(std::memory_order_relaxed) != LOSS_NONE && background_on) {
            device = fresh;
            device_serial.store(serial, std::memory_order_relaxed);
            loss.store(LOSS_NONE, std::memory_order_relaxed);
            lost_block = {};
            device_started_ns = now_ns();
            output.store(PLAYER_OUTPUT_DEVICE, std::memory_order_relaxed);
            moved = true;
            at = song_frames;
        }
    }
    if (!moved) {
        SDL_CloseAudioDevice(fresh);
        return;
    }
    if (old) SDL_CloseAudioDevice(old);
    SDL_PauseAudioDevice(fresh, 0);
    std::fprintf(stderr,
                 "[SND] audio device opened again (%s) at song frame %llu: the song plays on it\n",
                 SDL_GetCurrentAudioDriver(), static_cast<unsigned long long>(at));
}

// Runs while the output plays. It hands the song over once the device has
// stopped asking for it, counting only the time it was awake itself, and
// opens the default output again now and then while a lost device's song
// plays silent.
void watch_main() {
    std::unique_lock<std::mutex> hold(watch_lock);
    const int64_t interval = 4 * block_period().count();
    uint32_t watched = 0;
    uint64_t asked_seen = 0, asked_start = 0;
    int64_t quiet = 0, last = now_ns(), next_reopen = 0;
    while (
        !watch_wake.wait_for(hold, std::chrono::nanoseconds(interval), [] { return watch_stop; })) {
        const int64_t now = now_ns();
        // Beyond its own period, the time this thread did not run is time the
        // process, or the machine, stood still.
        const int64_t awake = std::min(now - last, interval);
        last = now;
        if (output.load(std::memory_order_relaxed) == PLAYER_OUTPUT_DEVICE) {
            next_reopen = 0;
            const uint32_t serial = device_serial.load(std::memory_order_relaxed);
            const uint64_t asked = device_asked.load(std::memory_order_relaxed);
            if (serial != watched) {
                watched = serial;
                asked_seen = asked_start = asked;
                quiet = 0;
                continue;
            }
            if (asked != asked_seen) {
                asked_seen = asked;
                const int64_t since = now - device_called_ns.load(std::memory_order_relaxed);
                quiet = std::clamp<int64_t>(since, 0, awake);
            } else {
                quiet += awake;
            }
            const bool started = asked - asked_start >= rate;
            if (quiet > (started ? WATCH_NS : WATCH_START_NS)) {
                hold.unlock();
                hand_over(serial, 0, LOSS_STALLED);
                hold.lock();
                next_reopen = now_ns() + REOPEN_NS;
            }
            continue;
        }
        if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_SILENT ||
            loss.load(std::memory_order_relaxed) == LOSS_NONE)
            continue;
        if (next_reopen == 0) next_reopen = now + REOPEN_NS;
        if (now < next_reopen) continue;
        hold.unlock();
        reopen_device();
        hold.lock();
        next_reopen = now_ns() + REOPEN_NS;
        last = now_ns(); // the open's own wait was no stall of the device
    }
    watch_done = true;
    watch_wake.notify_all();
}

// Caller holds output_lock.
void watch_begin() {
    if (watch_thread.joinable()) return;
    watch_stop = false;
    watch_done = false;
    try {
        watch_thread = std::thread(watch_main);
    } catch (const std::system_error&) {
        // Unwatched, the device plays as well; only a driver's silent loss goes unnoticed.
    }
}

// Not under output_lock, which a hand-over on the watching thread takes. A
// watch held up in SDL (opening a device on a server that is itself stopped)
// is left behind after a while: the program can end all the same.
void watch_end() {
    if (!watch_thread.joinable()) return;
    std::unique_lock<std::mutex> hold(watch_lock);
    watch_stop = true;
    watch_wake.notify_all();
    if (watch_wake.wait_for(hold, std::chrono::seconds(2), [] { return watch_done; })) {
        hold.unlock();
        watch_thread.join();
    } else {
        hold.unlock();
        watch_thread.detach();
        sdl_abandoned = true;
    }
}

} // namespace

void player_set_offline(int on) {
    offline_requested = on;
}

void player_set_mute(int on) {
    mute_requested = on;
}

int player_init() {
    if (player_step_fails(PLAYER_STEP_INIT)) return 0;
    if (output != PLAYER_OUTPUT_NONE) return 1;
    rate = PLAYER_RATE;
    if (offline_requested) {
        output.store(PLAYER_OUTPUT_OFFLINE, std::memory_order_relaxed);
        std::fprintf(stderr, "[SND] output: offline rendering, %u Hz (simulated time)\n", rate);
        return 1;
    }
    device_frames = chosen_device_frames();
    spare.assign(2 * device_frames, 0);
    const char* why = nullptr;
    if (!mute_requested && open_device(&why)) {
        std::fprintf(stderr, "[SND] output: audio device (%s), %u Hz, %u frames\n",
                     SDL_GetCurrentAudioDriver(), rate, unsigned(device_frames));
        return 1;
    }
    {
        std::lock_guard<std::mutex> sdl(sdl_lock);
        sdl_audio_stop();
    }
    output.store(PLAYER_OUTPUT_SILENT, std::memory_order_relaxed);
    if (why)
        std::fprintf(stderr,
                     "[SND] output: silent, %u Hz in real time: no sound device or server "
                     "could be opened (%s); the demo plays on without sound\n",
                     rate, why);
    else
        std::fprintf(stderr, "[SND] output: silent, %u Hz in real time (muted)\n", rate);
    return 1;
}

int player_start_background_play(int) {
    if (player_step_fails(PLAYER_STEP_BACKGROUND)) return 0;
    SDL_AudioDeviceID resume = 0;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        switch (output.load(std::memory_order_relaxed)) {
        case PLAYER_OUTPUT_DEVICE:
            background_on = true;
            device_started_ns = now_ns();
            resume = device;
            watch_begin();
            break;
        case PLAYER_OUTPUT_SILENT:
            if (!silent_begin(steady::now())) return 0;
            background_on = true;
            // A device lost before the start is looked for again.
            if (loss.load(std::memory_order_relaxed) != LOSS_NONE) watch_begin();
            return 1;
        case PLAYER_OUTPUT_OFFLINE:
            return 1;
        case PLAYER_OUTPUT_NONE:
            return 0;
        }
    }
    // A device lost meanwhile is silent output by now, and pausing or not
    // does nothing to it.
    std::lock_guard<std::mutex> sdl(sdl_lock);
    SDL_PauseAudioDevice(resume, 0);
    return 1;
}

namespace {

// Reads the whole of a song file into memory, or says why not. Opened without
// blocking, so a FIFO or a device is refused rather than waited on.
std::unique_ptr<unsigned char[]> read_song(const char* file, size_t* size, std::string* why) {
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> data;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
    } else if (st.st_size == 0) {
        *why = "empty file";
    } else if (st.st_size > MAX_MODULE_BYTES) {
        *why = "larger than a song can be";
    } else {
        *size = size_t(st.st_size);
        // Left unfilled: the read overwrites every byte, and zeroing a song's
        // worth of fresh pages first only adds to the load.
        data.reset(new (std::nothrow) unsigned char[*size]);
        if (!data) *why = std::strerror(ENOMEM);
        size_t done = 0;
        while (data && done < *size) {
            const ssize_t n = read(fd, data.get() + done, *size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *why = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
                data.reset();
            } else {
                done += size_t(n);
            }
        }
    }
    close(fd);
    return data;
}

} // namespace

player_module* player_load_module(const char* file) {
    load_error.clear();
    if (!file) {
        load_error = "no file named";
        return nullptr;
    }
    size_t size = 0;
    std::unique_ptr<unsigned char[]> data = read_song(file, &size, &load_error);
    if (!data) return nullptr;

    int error = 0;
    const char* message = nullptr;
    openmpt_module* mod = openmpt_module_create_from_memory2(
        data.get(), size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr,
        &error, &message, nullptr);
    if (!mod) {
        // The decoder's own words, which are terse ("error loading file"):
        // said to be its.
        const char* text = message && *message ? nullptr : openmpt_error_string(error);
        const char* said = text ? text : message;
        load_error = std::string("libopenmpt: ") + (said && *said ? said : "not a module it knows");
        openmpt_free_string(text);
    }
    openmpt_free_string(message);
    if (!mod) return nullptr;
    // Dither draws on a random seed; without it every run renders the same bytes.
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    player_module* module = new (std::nothrow) player_module{mod, 0};
    if (!module) {
        openmpt_module_destroy(mod);
        load_error = std::strerror(ENOMEM);
    }
    return module;
}

const char* player_load_error() {
    return load_error.c_str();
}

uint32_t player_play_module(player_module* module, int loop) {
    if (!module) return 0;
    std::lock_guard<std::mutex> hold(render_lock);
    // -1 repeats for ever: at the song's end play goes on at its restart position.
    openmpt_module_set_repeat_count(module->mod, loop ? -1 : 0);
    if (module->played) openmpt_module_set_position_order_row(module->mod, 0, 0);
    module->played = 1;
    current = module;
    current_play = next_play++;
    if (next_play == 0) next_play = 1;
    song_frames = 0;
    drop_steps();
    publish_status();
    block_end_frame.store(0, std::memory_order_relaxed); // no block of this song yet
    status_play.store(current_play, std::memory_order_relaxed);
    return current_play;
}

int player_get_play_status(uint32_t play, music_status* status) {
    if (play == 0 || play != status_play.load(std::memory_order_relaxed)) return 0;
    {
        std::lock_guard<std::mutex> hold(steps_lock);
        publish_due_steps(now_ns());
    }
    status->position.store(status_position.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    status->pattern.store(status_pattern.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
    status->row.store(status_row.load(std::memory_order_relaxed), std::memory_order_relaxed);
    status->frame.store(status_frame.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return 1;
}

void player_stop_module(uint32_t play) {
    std::lock_guard<std::mutex> hold(render_lock);
    if (play == 0 || play != current_play) return;
    current = nullptr;
    current_play = 0;
    status_play.store(0, std::memory_order_relaxed);
}

void player_free_module(player_module* module) {
    if (!module) return;
    {
        std::lock_guard<std::mutex> hold(render_lock);
        if (current == module) {
            current = nullptr;
            current_play = 0;
            status_play.store(0, std::memory_order_relaxed);
        }
    }
    openmpt_module_destroy(module->mod);
    delete module;
}

void player_stop_background_play() {
    watch_end();
    SDL_AudioDeviceID pause = 0;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        background_on = false;
        silent_halt();
        pause = device;
    }
    if (!pause || sdl_abandoned) return;
    std::lock_guard<std::mutex> sdl(sdl_lock);
    SDL_PauseAudioDevice(pause, 1);
}

void player_close() {
    player_stop_background_play();
    SDL_AudioDeviceID closing = 0;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        std::lock_guard<std::mutex> rendering(render_lock);
        closing = device;
        device = 0;
        loss.store(LOSS_NONE, std::memory_order_relaxed);
        output.store(PLAYER_OUTPUT_NONE, std::memory_order_relaxed);
    }
    if (!sdl_abandoned) {
        // Not under output_lock: a hand-over may be waiting for it on the
        // very thread the close joins.
        std::lock_guard<std::mutex> sdl(sdl_lock);
        if (closing) {
            SDL_DelEventWatch(device_event, nullptr);
            SDL_CloseAudioDevice(closing);
        }
        sdl_audio_stop();
    }
    rate = 0;
}

size_t player_render(int16_t* out, size_t frames) {
    if (output.load(std::memory_order_relaxed) != PLAYER_OUTPUT_OFFLINE || !out) return 0;
    std::lock_guard<std::mutex> hold(render_lock);
    render_block_locked(out, frames, false);
    return frames;
}

player_output player_output_in_use() {
    return output.load(std::memory_order_relaxed);
}

uint32_t player_rate() {
    return rate;
}

uint32_t player_device_frames() {
    return device_frames;
}

player_block_timing player_last_block() {
    // Taken together, so the frame and the time belong to one block.
    std::lock_guard<std::mutex> hold(render_lock);
    return {block_end_frame.load(std::memory_order_relaxed),
            block_frames.load(std::memory_order_relaxed),
            block_written_ns.load(std::memory_order_relaxed)};
}

player_block_timing player_lost_device_block() {
    std::lock_guard<std::mutex> hold(render_lock);
    return lost_block;
}

int player_threads() {
    return 1;
}
