// The real sound path: the song played in real time through SDL's disk audio
// driver, which writes what the device receives to a file (or a pipe), set
// against the offline rendering of the same span; the clock's song position
// against the frames handed to the device; and a device that goes away
// mid-song, after which the silent output carries the song on in real time
// from where the device left it.
//
// The driver sleeps a fixed 10 ms after each 512-frame block, so it plays a
// little fast and, on a loaded machine, falls behind: nothing here rests on
// how long anything took, only on what was received and on the order of
// events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sound/clock.h"
#include "sound/player.h"

namespace {

const char* const SONG = VELLUMINE_BUILD_DIR "/kt_ba.xm";
constexpr int64_t BUFFER = PLAYER_DEVICE_FRAMES;
constexpr int64_t SECOND = PLAYER_RATE;
constexpr int64_t MS = 1000000; // in ns
// Deadlines for a machine under load; a healthy run takes a fraction.
constexpr auto SLOW_MACHINE = std::chrono::seconds(90);

demo_clock& clk() {
    return *clock_get();
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<int16_t> read_all(const std::string& path) {
    std::vector<int16_t> samples;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int16_t block[4096];
        size_t n;
        while ((n = std::fread(block, sizeof block[0], 4096, f)) > 0)
            samples.insert(samples.end(), block, block + n);
        std::fclose(f);
    }
    return samples;
}

// Interleaved stereo: the first frame with a sample other than zero.
size_t first_sound(const std::vector<int16_t>& audio) {
    auto it = std::find_if(audio.begin(), audio.end(), [](int16_t s) { return s != 0; });
    return size_t(it - audio.begin()) / 2;
}

// One look at the clock against the output.
struct look {
    int64_t end_ns;            // when the look ended
    int64_t tick_after;        // the tick it saw came after this moment (0: unknown)
    int32_t tick;              // read first, with acquire: the song below is this tick's or newer
    uint32_t clock_frame;      // the clock's song position, in song frames
    uint64_t before;           // song frames handed to the output before the clock was read
    player_block_timing block; // the last block, read after the clock
    player_output output_before, output_after;
};

struct looker {
    std::vector<look> looks;
    int64_t last_start = 0;
    int32_t last_tick = INT32_MIN;
    int64_t tick_after = 0;

    void take() {
        look l{};
        const int64_t start = now_ns();
        l.output_before = player_output_in_use();
        l.tick = clk().tick_count.load(std::memory_order_acquire);
        l.before = player_last_block().end_frame;
        l.clock_frame = clk().music.frame.load(std::memory_order_relaxed);
        l.block = player_last_block();
        l.output_after = player_output_in_use();
        l.end_ns = now_ns();
        // A new tick came after the last look read the count.
        if (l.tick != last_tick) tick_after = last_tick == INT32_MIN ? 0 : last_start;
        l.tick_after = tick_after;
        last_tick = l.tick;
        last_start = start;
        looks.push_back(l);
    }
};

// The clock's song position against the frames the device had been handed,
// in frames. Ahead is measured against the count read before the clock,
// behind against the count read after it, so both lean against the player.
// The clock copies the song every 14 ms and the driver takes its blocks at
// least 10 ms apart, so in a span shorter than 20 ms from the tick whose song
// the clock holds, at most two blocks can have gone out. Looks spanning more
// than 18 ms (the timer thread or this one held up) say nothing about the
// player and are left out of the behind bound.
struct relation {
    int64_t max_ahead = INT64_MIN, max_behind = INT64_MIN, max_behind_any = INT64_MIN;
    size_t looks = 0, timed = 0;
};

relation clock_against_device(const std::vector<look>& looks, int32_t first_tick,
                              int64_t block = BUFFER) {
    relation r;
    for (const look& l : looks) {
        if (l.tick <= first_tick) continue; // the clock still holds the last song's position
        if (l.output_before != PLAYER_OUTPUT_DEVICE || l.output_after != PLAYER_OUTPUT_DEVICE)
            continue;
        r.looks++;
        if (l.block.end_frame > 0) {
            EXPECT_EQ(l.block.frames, uint32_t(block));
        }
        const int64_t ahead = int64_t(l.clock_frame) - int64_t(l.before);
        const int64_t behind = int64_t(l.block.end_frame) - int64_t(l.clock_frame);
        r.max_ahead = std::max(r.max_ahead, ahead);
        r.max_behind_any = std::max(r.max_behind_any, behind);
        if (l.tick_after != 0 && l.end_ns - l.tick_after < 18 * MS) {
            r.timed++;
            r.max_behind = std::max(r.max_behind, behind);
        }
    }
    return r;
}

void expect_in_step(const relation& r, const char* what) {
    std::printf("%s: clock against device, %zu looks (%zu timed): at most %.2f buffers ahead, "
                "%.2f behind (%.2f counting held-up looks)\n",
                what, r.looks, r.timed, double(r.max_ahead) / BUFFER, double(r.max_behind) / BUFFER,
                double(r.max_behind_any) / BUFFER);
    ASSERT_GT(r.looks, 100u) << "too few looks at the clock while the device played";
    EXPECT_GT(r.timed, r.looks / 4) << "the timer was held up for most of the run";
    EXPECT_LE(r.max_ahead, BUFFER) << "the clock ran ahead of the frames the device was handed";
    EXPECT_LE(r.max_behind, 2 * BUFFER) << "the clock lagged the frames the device was handed";
}

struct song_point {
    uint32_t position, row;
    bool operator==(const song_point&) const = default;
};

// The song rendered offline, as in simulated time, for `frames` frames, with
// the song position it has reached `at` frames in.
struct offline_song {
    std::vector<int16_t> audio;
    song_point at_point;
};

offline_song render_offline(uint64_t frames, uint64_t at) {
    offline_song out;
    clock_set_simulated(1);
    EXPECT_EQ(music_start(SONG, MUSIC_AUTOPLAY), 1);
    out.audio.assign(2 * frames, 0);
    uint64_t done = 0;
    auto render_to = [&](uint64_t end) {
        const uint64_t ticks = (end - done) / CLOCK_TICK_FRAMES;
        clock_advance(uint32_t(ticks), out.audio.data() + 2 * done);
        done += ticks * CLOCK_TICK_FRAMES;
        // The part of a tick left over, with a tick of the clock to take the song.
        player_render(out.audio.data() + 2 * done, size_t(end - done));
        clock_tick(clock_timer_id());
        done = end;
    };
    render_to(std::min(at, frames));
    out.at_point = {clk().music.position, clk().music.row};
    render_to(frames);
    music_shutdown();
    clock_set_simulated(0);
    return out;
}

// What the device received against the offline song: aligned on the first
// sound in each, every frame the device received of the song's first
// `song_frames` must be there once, in order, within 2 LSB. Returns the
// device frames before the song's first frame.
size_t expect_received_the_song(const std::vector<int16_t>& device, const offline_song& song,
                                uint64_t song_frames) {
    const size_t device_first = first_sound(device);
    const size_t song_first = first_sound(song.audio);
    EXPECT_LT(song_first, song_frames) << "the song never makes a sound";
    EXPECT_LT(device_first, device.size() / 2) << "the device received only silence";
    EXPECT_GE(device_first, song_first);
    if (song_first >= song_frames || device_first >= device.size() / 2 || device_first < song_first)
        return 0;
    const size_t lead = device_first - song_first;
    const size_t received = std::min<uint64_t>(song_frames, device.size() / 2 - lead);
    int worst = 0;
    size_t first_bad = SIZE_MAX;
    for (size_t i = 2 * song_first; i < 2 * received; i++) {
        const int diff = std::abs(int(device[2 * lead + i]) - int(song.audio[i]));
        worst = std::max(worst, diff);
        if (diff > 2 && first_bad == SIZE_MAX) first_bad = i / 2;
    }
    std::printf("received %zu song frames after %zu frames of lead: largest difference %d LSB\n",
                received - song_first, lead, worst);
    if (first_bad != SIZE_MAX) {
        // Say whether the sound went on shifted: frames dropped or played twice.
        std::string shift = "no shift of up to 8 buffers lines it up again";
        for (int64_t d = -8 * BUFFER; d <= 8 * BUFFER; d++) {
            const int64_t at = int64_t(first_bad) + 2 * BUFFER;
            if (d == 0 || at + d < 0 || uint64_t(at + d) + BUFFER > song_frames ||
                uint64_t(at) + BUFFER > received)
                continue;
            bool same = true;
            for (int64_t k = 0; k < 2 * BUFFER && same; k++)
                same = std::abs(device[2 * (lead + at) + k] - song.audio[2 * (at + d) + k]) <= 2;
            if (same) {
                shift = d > 0 ? std::to_string(d) + " frames missing"
                              : std::to_string(-d) + " frames played twice";
                break;
            }
        }
        ADD_FAILURE() << "the device's sound leaves the song at song frame " << first_bad << " ("
                      << shift << ")";
    }
    EXPECT_LE(worst, 2);
    return lead;
}

// A pipe in place of the disk driver's file, read by a thread of the test's.
// Once it has taken `keep_frames` of sound it either closes its end, so that
// the driver's next write fails and SDL reports the device removed, as for
// one unplugged; or it stops reading and keeps its end open, so that the
// driver's write blocks and SDL reports nothing, as for a driver that just
// stops calling; or it pauses so for `pause_ms`, as a server held up does,
// and then reads on to the end.
struct piped_device {
    // One name a test process: the tests run side by side in one folder.
    static std::string device_name() {
        return "audio_device." + std::to_string(getpid()) + ".pipe";
    }
    enum after_keep { CLOSE, STALL, PAUSE };
    std::string path;
    int fd = -1;
    std::vector<int16_t> received;
    std::atomic<bool> done{false};
    std::thread reader;
    struct sigaction saved {};

    piped_device(const char* name, int64_t keep_frames, after_keep then, int pause_ms = 0)
        : path(name) {
        unlink(name);
        if (mkfifo(name, 0600) != 0) return;
        // Open for reading first, so the driver's open for writing does not wait.
        fd = open(name, O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The driver opens the one name the environment gives, and this pipe
        // takes that name by an atomic rename of a link: a device made while
        // the player's threads run changes no environment under them.
        const std::string link = path + ".link";
        unlink(link.c_str());
        const std::string device = device_name();
        if (symlink(name, link.c_str()) != 0 || rename(link.c_str(), device.c_str()) != 0) {
            close(fd);
            fd = -1;
            return;
        }
        const char* given = std::getenv("SDL_DISKAUDIOFILE");
        if (!given || device != given) setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
        // The failed write raises SIGPIPE on the audio thread.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved);
        const size_t keep_bytes = size_t(keep_frames) * 2 * sizeof(int16_t);
        reader = std::thread([this, keep_bytes, then, pause_ms] {
            std::vector<int16_t> chunk(4096);
            size_t bytes = 0;
            pollfd p{fd, POLLIN, 0};
            size_t limit = keep_bytes;
            while (!done.load()) {
                if (bytes == limit) {
                    if (then != PAUSE || limit == SIZE_MAX) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                    limit = SIZE_MAX;
                }
                if (poll(&p, 1, 100) <= 0) continue;
                const size_t want = std::min(chunk.size() * sizeof(int16_t), limit - bytes);
                const ssize_t n = read(fd, chunk.data(), want);
                if (n <= 0) break;
                received.insert(received.end(), chunk.begin(), chunk.begin() + n / 2);
                bytes += size_t(n);
            }
            if (then == CLOSE) {
                close(fd);
                fd = -1;
            }
        });
    }
    bool ready() const { return reader.joinable(); }
    // Ends the reading and closes the pipe, which also lets a blocked write
    // fail: the device can then be closed.
    void finish() {
        done = true;
        if (reader.joinable()) {
            reader.join();
            sigaction(SIGPIPE, &saved, nullptr);
        }
        if (fd >= 0) close(fd);
        fd = -1;
        unlink(path.c_str());
        char target[256] = {};
        const std::string device = device_name();
        if (readlink(device.c_str(), target, sizeof target - 1) > 0 && path == target)
            unlink(device.c_str());
    }
    ~piped_device() { finish(); }
};

// The disk driver opens its file again when the player looks for a device
// once more: a file in no folder, so that none opens.
void no_device_to_open_again() {
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-vellumine/audio.raw", 1);
}

// The song frame a line of the player's says, after `text`; -1 if none.
int64_t said_frame(const std::string& said, const std::string& text) {
    const size_t at = said.find(text);
    if (at == std::string::npos) return -1;
    return std::strtoll(said.c_str() + at + text.size(), nullptr, 10);
}

// `device` from frame `from` on is the song from song frame `song_from` on,
// for `frames` frames, within 2 LSB; the device may play silence first (a
// device opened paused plays it), so the two are aligned on their first
// sound.
void expect_plays_on_from(const std::vector<int16_t>& device, size_t from, const offline_song& song,
                          uint64_t song_from, size_t frames) {
    std::vector<int16_t> rest(device.begin() + std::ptrdiff_t(std::min(2 * from, device.size())),
                              device.end());
    std::vector<int16_t> wanted(song.audio.begin() + std::ptrdiff_t(2 * song_from),
                                song.audio.end());
    const size_t lead = first_sound(rest), song_lead = first_sound(wanted);
    ASSERT_LT(song_lead, wanted.size() / 2) << "the song is silent from frame " << song_from;
    ASSERT_GE(lead, song_lead) << "the device played sound the song does not have there";
    const size_t shift = lead - song_lead;
    ASSERT_GE(rest.size() / 2, shift + frames) << "the device took less than was asked for";
    ASSERT_GE(wanted.size() / 2, frames);
    size_t bad = 0;
    for (size_t i = 0; i < 2 * frames; i++)
        if (std::abs(int(rest[2 * shift + i]) - int(wanted[i])) > 2) bad++;
    EXPECT_EQ(bad, 0u) << "samples off the song after frame " << song_from << " (" << shift
                       << " frames of silence first)";
}

class AudioDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        unsetenv("VELLUMINE_AUDIO_FRAMES"); // the blocks below are the usual ones
        clock_set_simulated(0);
        std::FILE* f = std::fopen(SONG, "rb");
        ASSERT_NE(f, nullptr) << SONG << " is missing: build the song first";
        std::fclose(f);
    }
    void TearDown() override {
        music_shutdown();
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("VELLUMINE_AUDIO_FRAMES");
    }
};

// 15 seconds of the song, in real time.
TEST_F(AudioDevice, PlaysTheSongAsRenderedOfflineInStepWithTheClock) {
    const std::string file = "audio_device_plays.raw";
    std::remove(file.c_str());
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    const int32_t first_tick = clk().tick_count.load(std::memory_order_acquire);
    ASSERT_EQ(music_start(SONG, MUSIC_AUTOPLAY), 1) << music_error_text();
    ASSERT_EQ(player_output_in_use(), PLAYER_OUTPUT_DEVICE);

    looker watch;
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    do {
        watch.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (watch.looks.back().block.end_frame < uint64_t(15 * SECOND) &&
             std::chrono::steady_clock::now() < limit);
    ASSERT_GE(watch.looks.back().block.end_frame, uint64_t(15 * SECOND))
        << "the device took less than 15 s of the song in " << SLOW_MACHINE.count() << " s";

    clock_timer_stop(); // the clock's song stays put from here
    const uint32_t clock_frame = clk().music.frame;
    const song_point clock_point{clk().music.position, clk().music.row};
    music_shutdown(); // stops the song, then closes the device and its file
    const uint64_t song_frames = player_last_block().end_frame;

    expect_in_step(clock_against_device(watch.looks, first_tick), "15 s on the disk driver");

    const offline_song song = render_offline(song_frames, clock_frame);
    EXPECT_EQ(clock_point, song.at_point) << "song frame " << clock_frame;
    const std::vector<int16_t> device = read_all(file);
    const size_t lead = expect_received_the_song(device, song, song_frames);
    // Once the song stopped, nothing more of it: silence to the end.
    ASSERT_GE(device.size() / 2, lead + song_frames)
        << "the end of the song never reached the file";
    const size_t after = size_t(std::count_if(device.begin() + 2 * (lead + song_frames),
                                              device.end(), [](int16_t s) { return s != 0; }));
    EXPECT_EQ(after, 0u) << "sound after the song stopped";
    std::remove(file.c_str());
}

// The device is a pipe this test reads; closing it makes the driver's next
// write fail, and SDL reports the device removed, as for one unplugged.
TEST_F(AudioDevice, LostDeviceHandsTheSongToTheSilentOutputInStep) {
    // Three seconds of sound, then the device goes.
    piped_device pipe("audio_device_lost.fifo", 3 * SECOND, piped_device::CLOSE);
    ASSERT_TRUE(pipe.ready());
    const std::vector<int16_t>& received = pipe.received;

    const int32_t first_tick = clk().tick_count.load(std::memory_order_acquire);
    const bool started = music_start(SONG, MUSIC_AUTOPLAY) == 1;
    const bool on_device = player_output_in_use() == PLAYER_OUTPUT_DEVICE;
    no_device_to_open_again();
    looker watch;
    // Until the silent output has carried the song three seconds on.
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    uint64_t lost_at = 0;
    while (started && on_device && std::chrono::steady_clock::now() < limit) {
        watch.take();
        const look& l = watch.looks.back();
        if (l.output_after == PLAYER_OUTPUT_DEVICE) lost_at = l.block.end_frame;
        if (l.output_before == PLAYER_OUTPUT_SILENT &&
            l.block.end_frame >= lost_at + uint64_t(3 * SECOND))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    clock_timer_stop();
    const uint32_t clock_frame = clk().music.frame;
    const song_point clock_point{clk().music.position, clk().music.row};
    music_shutdown();
    const player_block_timing lost = player_lost_device_block();
    pipe.finish();
    ASSERT_TRUE(started) << music_error_text();
    ASSERT_TRUE(on_device);
    ASSERT_EQ(watch.looks.back().output_before, PLAYER_OUTPUT_SILENT)
        << "no hand-over to the silent output, or it did not carry the song 3 s on";

    expect_in_step(clock_against_device(watch.looks, first_tick), "before the loss");

    // Where the player says the device left the song: at or after the last
    // block seen going to the device, a whole number of blocks on.
    player_block_timing seen{};
    for (const look& l : watch.looks)
        if (l.output_after == PLAYER_OUTPUT_DEVICE) seen = l.block;
    ASSERT_GT(seen.end_frame, 0u) << "the device played none of the song";
    ASSERT_GE(lost.end_frame, seen.end_frame);
    ASSERT_GE(lost.written_ns, seen.written_ns);
    EXPECT_EQ((lost.end_frame - seen.end_frame) % BUFFER, 0u);
    // Every later block is the silent output's: the song moves on from there
    // one block at a time, never back, never before its time (a block period
    // a block, from the device's last), and never far behind it for long.
    const double period_ns = double(BUFFER) * 1e9 / double(PLAYER_RATE);
    uint64_t previous = lost.end_frame;
    double earliest_ms = 1e9, final_second_least_ms = 1e9;
    size_t silent_looks = 0;
    const look& final_look = watch.looks.back();
    for (const look& l : watch.looks) {
        if (l.output_before != PLAYER_OUTPUT_SILENT) continue;
        silent_looks++;
        const uint64_t end = l.block.end_frame;
        ASSERT_GE(end, previous) << "the song went back";
        ASSERT_EQ((end - lost.end_frame) % BUFFER, 0u) << "the song moved by part of a block";
        previous = end;
        if (end == lost.end_frame) continue;
        const double due_ns =
            double(lost.written_ns) + double((end - lost.end_frame) / BUFFER) * period_ns;
        const double late_ms = (double(l.block.written_ns) - due_ns) / 1e6;
        earliest_ms = std::min(earliest_ms, late_ms);
        if (final_look.block.end_frame - end < uint64_t(SECOND))
            final_second_least_ms = std::min(final_second_least_ms, late_ms);
    }
    ASSERT_GT(silent_looks, 100u);
    const double rate = double(final_look.block.end_frame - lost.end_frame) * 1e9 /
                        double(final_look.block.written_ns - lost.written_ns);
    std::printf("lost at song frame %llu; the silent output then took %.0f frames a second, "
                "its blocks at least %.2f ms after their time, and in the final second "
                "at best %.2f ms\n",
                static_cast<unsigned long long>(lost.end_frame), rate, earliest_ms,
                final_second_least_ms);
    EXPECT_GE(earliest_ms, -period_ns / 1e6) << "the song ran ahead of real time after the loss";
    // Starved now and then on a busy machine, but late on every block for a
    // whole second only if it keeps the wrong time.
    EXPECT_LT(final_second_least_ms, 50.0) << "the song fell behind real time after the loss";

    // What the device received before it went is the song, and the clock's
    // position at the end is where the offline song is at the same frame.
    const offline_song song =
        render_offline(std::max<uint64_t>(lost.end_frame, clock_frame), clock_frame);
    EXPECT_EQ(clock_point, song.at_point) << "song frame " << clock_frame;
    ASSERT_GT(received.size(), size_t(SECOND));
    expect_received_the_song(received, song, lost.end_frame);
}

// A block of four status steps: the clock's song moves a step at a time, as
// the sound does, not a block at a time; and since a larger block is heard
// later, step s of a block is published only once the device has played
// 3 + s steps since it took the block, so the status leads the sound by no
// more than a block of one step does, published as the device takes it.
TEST_F(AudioDevice, LargerBlocksPublishTheirStatusStepByStep) {
    constexpr int64_t STEPS = 4, BLOCK = STEPS * STATUS_STEP_FRAMES;
    setenv("VELLUMINE_AUDIO_FRAMES", std::to_string(BLOCK).c_str(), 1);
    const std::string file = "audio_device_steps.raw";
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const int32_t first_tick = clk().tick_count.load(std::memory_order_acquire);
    ASSERT_EQ(music_start(SONG, MUSIC_AUTOPLAY), 1) << music_error_text();
    ASSERT_EQ(player_device_frames(), uint32_t(BLOCK));
    looker watch;
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    do {
        watch.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (watch.looks.back().block.end_frame < uint64_t(3 * SECOND) &&
             std::chrono::steady_clock::now() < limit);
    music_shutdown();
    std::remove(file.c_str());

    // When each block was taken, by the song frame it ends at.
    std::map<uint64_t, int64_t> taken;
    for (const look& l : watch.looks)
        if (l.block.end_frame > 0) taken[l.block.end_frame] = l.block.written_ns;
    const double step_ns = double(STATUS_STEP_FRAMES) * 1e9 / double(PLAYER_RATE);
    size_t checked = 0, between_blocks = 0;
    double least_ms = 1e9;
    for (const look& l : watch.looks) {
        if (l.tick <= first_tick || l.clock_frame == 0) continue;
        EXPECT_EQ(l.clock_frame % STATUS_STEP_FRAMES, 0u) << "a status not at a step's end";
        if (l.clock_frame % BLOCK != 0) between_blocks++;
        const auto block = taken.lower_bound(l.clock_frame);
        if (block == taken.end() || block->first - l.clock_frame >= uint64_t(BLOCK)) continue;
        const int64_t s = STEPS - 1 - int64_t(block->first - l.clock_frame) / STATUS_STEP_FRAMES;
        const double due_ns = double(block->second) + double(STEPS - 1 + s) * step_ns;
        least_ms = std::min(least_ms, (double(l.end_ns) - due_ns) / 1e6);
        checked++;
    }
    std::printf("blocks of %lld frames: %zu looks at steps, the earliest %.2f ms after its time\n",
                static_cast<long long>(BLOCK), checked, least_ms);
    ASSERT_GT(checked, 100u);
    EXPECT_GT(between_blocks, checked / 4) << "the status moved a block at a time";
    EXPECT_GE(least_ms, 0.0) << "a step's status was published before the device played to it";
}

// A device that stops asking for sound and says nothing (SDL's pipewire
// driver, its daemon gone, does so) is taken for lost all the same: within
// about half a second the silent output takes the song on from where the
// device left it, in real time from then, not catching up all at once.
TEST_F(AudioDevice, StalledDeviceHandsTheSongToTheSilentOutputFromThen) {
    piped_device pipe("audio_device_stalled.fifo", 2 * SECOND, piped_device::STALL);
    ASSERT_TRUE(pipe.ready());
    testing::internal::CaptureStderr();
    const bool started = music_start(SONG, MUSIC_AUTOPLAY) == 1;
    const bool on_device = player_output_in_use() == PLAYER_OUTPUT_DEVICE;
    no_device_to_open_again();
    looker watch;
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    int64_t silent_since = 0, moved_ns = now_ns();
    uint64_t device_end = 0;
    while (started && on_device && std::chrono::steady_clock::now() < limit) {
        watch.take();
        const look& l = watch.looks.back();
        if (l.output_before == PLAYER_OUTPUT_SILENT && silent_since == 0) silent_since = l.end_ns;
        if (silent_since && l.end_ns - silent_since > 1000 * MS) break;
        if (l.block.end_frame != device_end) moved_ns = l.end_ns, device_end = l.block.end_frame;
        if (l.end_ns - moved_ns > 10000 * MS) break; // the song stands: nothing took it on
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The blocked write fails once the pipe is closed, and SDL can close the device.
    pipe.finish();
    music_shutdown();
    const std::string said = testing::internal::GetCapturedStderr();
    const player_block_timing lost = player_lost_device_block();
    ASSERT_TRUE(started) << music_error_text();
    ASSERT_TRUE(on_device);
    ASSERT_NE(silent_since, 0) << "a device that stopped asking for sound was never given up";
    EXPECT_NE(said.find("[SND] audio device lost at song frame " + std::to_string(lost.end_frame) +
                        ": silent output from there\n"),
              std::string::npos)
        << said;

    // The device asked for nothing after its last block, and the hand-over
    // came at least half a second after that, and not much more on a quiet
    // machine.
    player_block_timing last_device{};
    for (const look& l : watch.looks)
        if (l.output_after == PLAYER_OUTPUT_DEVICE) last_device = l.block;
    ASSERT_EQ(lost.end_frame, last_device.end_frame);
    const double waited_ms = double(silent_since - last_device.written_ns) / 1e6;
    std::printf("the device's last block at song frame %llu; silent output %.0f ms later\n",
                static_cast<unsigned long long>(lost.end_frame), waited_ms);
    EXPECT_GE(waited_ms, 500.0) << "a device that was only slow could be given up";
    // From the hand-over on, the song keeps real time from then: a second
    // later it has moved about a second, where catching up on the stall
    // would have moved it half a second more at once.
    const look& final_look = watch.looks.back();
    ASSERT_EQ(final_look.output_before, PLAYER_OUTPUT_SILENT);
    const double moved_ms =
        double(final_look.block.end_frame - lost.end_frame) * 1000.0 / double(PLAYER_RATE);
    const double since_ms = double(final_look.block.written_ns - silent_since) / 1e6;
    std::printf("the silent output moved the song %.0f ms in %.0f ms\n", moved_ms, since_ms);
    EXPECT_LE(moved_ms, since_ms + 2.0 * double(BUFFER) * 1000.0 / double(PLAYER_RATE));
    EXPECT_GE(moved_ms, 800.0) << "the song stood still after the hand-over";
}

// A device that went quiet for longer than the watch waits (its server held
// up) and then asks again takes the song back from the silent output, where
// the silent output had carried it: what the device received is the song up
// to the hand-over, then the song from the take-back on.
TEST_F(AudioDevice, QuietDeviceThatAsksAgainTakesTheSongBack) {
    piped_device pipe("audio_device_paused.fifo", 2 * SECOND, piped_device::PAUSE, 2000);
    ASSERT_TRUE(pipe.ready());
    testing::internal::CaptureStderr();
    const bool started = music_start(SONG, MUSIC_AUTOPLAY) == 1;
    const bool on_device = player_output_in_use() == PLAYER_OUTPUT_DEVICE;
    no_device_to_open_again();
    looker watch;
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    bool was_silent = false;
    uint64_t back_from = 0;
    while (started && on_device && std::chrono::steady_clock::now() < limit) {
        watch.take();
        const look& l = watch.looks.back();
        if (l.output_before == PLAYER_OUTPUT_SILENT) was_silent = true;
        if (was_silent && l.output_after == PLAYER_OUTPUT_DEVICE && back_from == 0)
            back_from = l.block.end_frame;
        if (back_from && l.block.end_frame > back_from + uint64_t(2 * SECOND)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    music_shutdown();
    pipe.finish();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << music_error_text();
    ASSERT_TRUE(on_device);
    ASSERT_TRUE(was_silent) << "the quiet device was never given up: " << said;
    ASSERT_NE(back_from, 0u) << "the device asked again, and the song stayed silent: " << said;
    const int64_t lost = said_frame(said, "[SND] audio device lost at song frame ");
    const int64_t back = said_frame(said, "[SND] audio device back at song frame ");
    ASSERT_GT(lost, 0) << said;
    ASSERT_GT(back, lost) << "the silent output did not carry the song meanwhile: " << said;
    std::printf("lost at song frame %lld, back at %lld (%.0f ms of song played silent)\n",
                static_cast<long long>(lost), static_cast<long long>(back),
                double(back - lost) * 1000.0 / double(PLAYER_RATE));

    const offline_song song = render_offline(uint64_t(back) + 3 * SECOND, 0);
    expect_received_the_song(pipe.received, song, uint64_t(lost));
    const size_t lead = first_sound(pipe.received) - first_sound(song.audio);
    expect_plays_on_from(pipe.received, lead + size_t(lost), song, uint64_t(back), SECOND);
}

// A device SDL reports removed is not called back; the default output is
// opened again a few seconds on, and the song moves to it where it stands.
TEST_F(AudioDevice, RemovedDeviceIsOpenedAgainAndTakesTheSong) {
    auto gone =
        std::make_unique<piped_device>("audio_device_gone.fifo", 2 * SECOND, piped_device::CLOSE);
    ASSERT_TRUE(gone->ready());
    testing::internal::CaptureStderr();
    const bool started = music_start(SONG, MUSIC_AUTOPLAY) == 1;
    const bool on_device = player_output_in_use() == PLAYER_OUTPUT_DEVICE;
    std::unique_ptr<piped_device> next;
    looker watch;
    const auto limit = std::chrono::steady_clock::now() + SLOW_MACHINE;
    uint64_t back_from = 0;
    while (started && on_device && std::chrono::steady_clock::now() < limit) {
        watch.take();
        const look& l = watch.looks.back();
        // The next device is there once the first has gone.
        if (!next && l.output_before == PLAYER_OUTPUT_SILENT)
            next = std::make_unique<piped_device>("audio_device_next.fifo", 60 * SECOND,
                                                  piped_device::STALL);
        if (next && l.output_after == PLAYER_OUTPUT_DEVICE && back_from == 0)
            back_from = l.block.end_frame;
        if (back_from && l.block.end_frame > back_from + uint64_t(2 * SECOND)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    music_shutdown();
    gone->finish();
    if (next) next->finish();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << music_error_text();
    ASSERT_TRUE(on_device);
    ASSERT_TRUE(next) << "the device was never lost: " << said;
    ASSERT_NE(back_from, 0u) << "no device was opened again: " << said;
    const int64_t lost = said_frame(said, "[SND] audio device lost at song frame ");
    const int64_t back = said_frame(said, "[SND] audio device opened again (disk) at song frame ");
    ASSERT_GT(lost, 0) << said;
    ASSERT_GT(back, lost) << said;
    // Looked for again every two seconds: the first or second look finds it.
    const double silent_ms = double(back - lost) * 1000.0 / double(PLAYER_RATE);
    std::printf("lost at song frame %lld, opened again at %lld (%.0f ms silent)\n",
                static_cast<long long>(lost), static_cast<long long>(back), silent_ms);
    EXPECT_GE(silent_ms, 1500.0) << "opened again sooner than it is looked for";

    const offline_song song = render_offline(uint64_t(back) + 3 * SECOND, 0);
    expect_received_the_song(gone->received, song, uint64_t(lost));
    expect_plays_on_from(next->received, 0, song, uint64_t(back), SECOND);
}

} // namespace
