// vellumine-capture: runs the demo's own start-up and main-loop pass with the
// headless driver in simulated time, so every frame and every sample is the
// same on every run, and records them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/headless_driver.h"
#include "effects/endpart.h"
#include "options.h"
#include "output.h"
#include "shell/data_files.h"
#include "shell/demo.h"
#include "shell/run_timeline.h"
#include "sound/clock.h"
#include "sound/song_table.h"

namespace {

constexpr int32_t END_SCENE = DEMO_SCENES - 1;
constexpr double END_HOLD_SECONDS = 5.0;
// --until-end gives up if the end screen has not stopped by then.
constexpr double UNTIL_END_LIMIT_SECONDS = 1800.0;

double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fatal_to_stderr(const char* message) {
    // The messages carry their own line feed, or none.
    const size_t n = std::strlen(message);
    std::fprintf(stderr, "vellumine-capture: %s%s", message,
                 n && message[n - 1] == '\n' ? "" : "\n");
}

// The frame whose interval [n/fps, (n+1)/fps) holds the time t.
uint32_t frame_at(double t, uint32_t fps) {
    return uint32_t(std::floor(t * fps + 1e-6));
}
// The first frame at or after the time t.
uint32_t frame_from(double t, uint32_t fps) {
    return uint32_t(std::ceil(t * fps - 1e-6));
}

std::string frame_file(const std::string& dir, uint32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", n);
    return (dir.empty() ? std::string() : dir + "/") + name;
}

int fail(const char* message) {
    std::fprintf(stderr, "vellumine-capture: %s\n", message);
    return 1;
}
// Fixed texts go through the overload above: it needs no memory, so it
// serves when memory has run out.
int fail(const std::string& message) {
    return fail(message.c_str());
}

// Splits a fixed command line on spaces.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ' ');
        if (!end) end = p + std::strlen(p);
        if (end > p) out.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    return out;
}

// The MP4 is made in two steps so its sound can be written as the run goes:
// ffmpeg encodes the frames from a pipe into a silent video, the sound goes
// to a WAV, and a second ffmpeg joins them. Both steps are deterministic.
struct mp4_output {
    std::string file, video_file, audio_file;
    pipe_process encoder;
    wav_writer audio;
};

bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* out,
               std::string* error) {
    m->file = file;
    m->video_file = file + ".video.mp4";
    m->audio_file = file + ".audio.wav";
    if (!wav_open(&m->audio, m->audio_file, error)) return false;
    char size[32], scale[80];
    std::snprintf(size, sizeof size, "%dx%d", out->width, out->height);
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=neighbor,format=yuv420p", out->width * 3,
                  out->height * 3);
    std::vector<std::string> args =
        words("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24");
    for (const std::string& a :
         {std::string("-s"), std::string(size), std::string("-r"), std::to_string(fps),
          std::string("-i"), std::string("-"), std::string("-vf"), std::string(scale)})
        args.push_back(a);
    // Fixed threads and bit-exact flags: the same frames give the same bytes.
    for (const std::string& a : words("-c:v libx264 -preset medium -crf 16 -threads 2 "
                                      "-fflags +bitexact -flags:v +bitexact -map_metadata -1"))
        args.push_back(a);
    args.push_back(m->video_file);
    if (process_start(args, &m->encoder, error)) return true;
    wav_close(&m->audio);
    std::remove(m->audio_file.c_str());
    return false;
}

// Ends the encoder and joins picture and sound; the parts are removed.
bool mp4_finish(mp4_output* m, bool ok, std::string* error) {
    const bool video_ok = process_finish(&m->encoder);
    const bool audio_ok = wav_close(&m->audio);
    if (ok && !video_ok) *error = "ffmpeg could not encode the frames", ok = false;
    if (ok && !audio_ok) *error = "cannot write " + m->audio_file, ok = false;
    if (ok) {
        std::vector<std::string> args = words("ffmpeg -hide_banner -loglevel error -y -i");
        args.push_back(m->video_file);
        args.push_back("-i");
        args.push_back(m->audio_file);
        for (const std::string& a :
             words("-map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -fflags +bitexact "
                   "-flags:a +bitexact -map_metadata -1 -movflags +faststart"))
            args.push_back(a);
        args.push_back(m->file);
        ok = process_run(args, error);
    }
    std::remove(m->video_file.c_str());
    std::remove(m->audio_file.c_str());
    return ok;
}

} // namespace

namespace {

int capture_main(int argc, char** argv) {
    capture_options opt;
    std::string error;
    if (!capture_parse(argc, argv, &opt, &error)) {
        if (error.empty()) {
            std::fputs(capture_usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "vellumine-capture: %s (--help lists the options)\n", error.c_str());
        return 2;
    }
    if (!opt.mp4_file.empty() && !ffmpeg_installed())
        return fail("ffmpeg is not installed (not found on the PATH); --mp4 needs it");
    // A dead ffmpeg shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard output carries the report alone: the modules' own progress
    // lines go to standard error.
    std::fflush(stdout);
    const int report_fd = dup(1);
    std::FILE* report = report_fd >= 0 ? fdopen(report_fd, "w") : nullptr;
    if (!report || dup2(2, 1) < 0) return fail("cannot set up standard output");

    // The same search as the demo's; its message names where it looked.
    std::string data_dir;
    if (!data_find(opt.data_dir, data_executable_path(), &data_dir, &error)) {
        std::fprintf(stderr, "vellumine-capture: %s", error.c_str());
        return 1;
    }

    std::string frames_dir = opt.png_dir;
    if (!opt.png_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(opt.png_dir, ec);
        if (ec) return fail("cannot make " + opt.png_dir + ": " + ec.message());
    }
    const bool every_png = !opt.png_dir.empty() && opt.frames_at.empty();
    std::vector<uint32_t> png_frames;
    for (double t : opt.frames_at) png_frames.push_back(frame_at(t, opt.fps));
    std::sort(png_frames.begin(), png_frames.end());
    png_frames.erase(std::unique(png_frames.begin(), png_frames.end()), png_frames.end());

    std::vector<capture_key> keys = opt.keys;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const capture_key& a, const capture_key& b) { return a.time < b.time; });

    // How many passes: a fixed length, until the last frame asked for, or
    // until the end screen has stood for a while (limit as a safety net).
    uint32_t total_frames = 0;
    if (opt.seconds > 0.0)
        total_frames = std::max(1u, frame_from(opt.seconds, opt.fps));
    else if (opt.until_end || !opt.song_table.empty())
        total_frames = frame_from(UNTIL_END_LIMIT_SECONDS, opt.fps);
    else
        total_frames = png_frames.back() + 1;

    fatal_error_hook = fatal_to_stderr;
    const auto startup_begin = std::chrono::steady_clock::now();
    const demo_options demo = {
        .driver = &headless_driver,
        .setup_dialog = false,
        .start_timer = false, // the ticks come from clock_advance below
        .clock = nullptr,
        .data_dir = data_dir.c_str(),
    };
    demo_loop loop;
    if (!demo_start(&demo, &loop)) return fail("start-up ended");
    const double startup_seconds = seconds_since(startup_begin);
    const demo_clock* clock = clock_get();

    wav_writer wav;
    if (!opt.wav_file.empty() && !wav_open(&wav, opt.wav_file, &error)) return fail(error);
    mp4_output mp4;
    if (!opt.mp4_file.empty() && !mp4_begin(&mp4, opt.mp4_file, opt.fps, headless_frame(), &error))
        return fail(error);

    std::vector<scene_stretch> timeline;
    std::vector<int16_t> audio;
    std::vector<uint8_t> rgb;
    run_hasher frames_hash, audio_hash;
    uint64_t ticks_done = 0;
    size_t next_key = 0, next_png = 0;
    double sim_seconds = 0.0, extra_seconds = 0.0;
    double first_pass_seconds = 0.0; // the pass that puts the first frame on screen
    uint32_t frames = 0;
    bool end_reached = false, escaped = false, output_ok = true;
    uint32_t still_frame = 0;                      // the end screen's first still frame
    std::vector<std::pair<uint32_t, bool>> pauses; // from which pass, paused or not
    const uint64_t tick_den = uint64_t(opt.fps) * CLOCK_TICK_MS;
    // The song's position track: the clock's status as play starts, then
    // after every tick, up to the tick where the song goes back to repeat.
    song_table table;
    table.tick_frames = CLOCK_TICK_FRAMES;
    table.entries.push_back({uint8_t(clock->music.position.load(std::memory_order_relaxed)),
                             uint8_t(clock->music.pattern.load(std::memory_order_relaxed)),
                             uint8_t(clock->music.row.load(std::memory_order_relaxed))});
    int32_t repeat_order = -1; // the order the song went back to

    // Brings the clock and the song to the whole ticks elapsed at frame n.
    auto advance_to = [&](uint64_t n) {
        uint64_t target = n * 1000 / tick_den;
        if (target <= ticks_done || repeat_order >= 0) return;
        auto ticks = uint32_t(target - ticks_done);
        audio.resize(size_t(ticks) * CLOCK_TICK_FRAMES * 2);
        if (opt.song_table.empty()) {
            clock_advance(ticks, audio.data());
        } else {
            // A tick at a time, to read the status after each; the sound
            // stops before the tick that goes back.
            for (uint32_t i = 0; i < ticks; ++i) {
                clock_advance(1, audio.data() + size_t(i) * 2 * CLOCK_TICK_FRAMES);
                const song_table_entry e = {
                    uint8_t(clock->music.position.load(std::memory_order_relaxed)),
                    uint8_t(clock->music.pattern.load(std::memory_order_relaxed)),
                    uint8_t(clock->music.row.load(std::memory_order_relaxed))};
                if (e.order < table.entries.back().order) {
                    repeat_order = e.order;
                    ticks = i;
                    target = ticks_done + ticks;
                    break;
                }
                table.entries.push_back(e);
            }
            audio.resize(size_t(ticks) * CLOCK_TICK_FRAMES * 2);
        }
        ticks_done = target;
        const auto frames_out = ticks * CLOCK_TICK_FRAMES;
        const auto t0 = std::chrono::steady_clock::now();
        audio_hash.add(audio.data(), audio.size() * sizeof(int16_t));
        if (wav.file) output_ok = wav_append(&wav, audio.data(), frames_out) && output_ok;
        if (mp4.audio.file)
            output_ok = wav_append(&mp4.audio, audio.data(), frames_out) && output_ok;
        extra_seconds += seconds_since(t0);
    };

    for (uint32_t n = 0; n < total_frames && output_ok; ++n) {
        const auto sim_begin = std::chrono::steady_clock::now();
        advance_to(n);
        if (repeat_order >= 0) break;
        for (; next_key < keys.size() && frame_from(keys[next_key].time, opt.fps) <= n;
             ++next_key) {
            headless_key_down(keys[next_key].vk);
            headless_key_up(keys[next_key].vk);
        }
        timeline_begin_pass(&timeline, &loop, n);
        // What this pass shows: the scene as it stood when the pass began.
        const int32_t shown_scene = loop.scene_index;
        const bool shown_paused = loop.paused;
        const double cpu_begin = thread_cpu_ms();
        const int more = demo_pass(&loop);
        const double cpu_ms = thread_cpu_ms() - cpu_begin;
        sim_seconds += seconds_since(sim_begin);
        if (n == 0) first_pass_seconds = seconds_since(sim_begin);

        timeline_end_pass(&timeline, n, cpu_ms);
        ++frames;

        const auto out_begin = std::chrono::steady_clock::now();
        const pixmap* out = headless_frame();
        frames_hash.add(out->pixels, size_t(out->width) * size_t(out->height) * 4);
        const bool wanted = next_png < png_frames.size() && png_frames[next_png] == n;
        if (every_png || wanted || mp4.encoder.in) frame_to_rgb(out, &rgb);
        if (every_png || wanted) {
            const std::string file = frame_file(frames_dir, n);
            if (!png_write(file, rgb.data(), out->width, out->height, &error)) {
                output_ok = false;
                break;
            }
            if (wanted) {
                ++next_png;
                std::fprintf(report, "png %s: frame %u at %.3f s, scene %d%s, strip %s at row %d\n",
                             file.c_str(), n, double(n) / opt.fps, shown_scene,
                             shown_paused ? " (paused)" : "",
                             strip.scroller_enabled ? "shown" : "hidden", strip.scroller_row);
            }
        }
        if (mp4.encoder.in &&
            std::fwrite(rgb.data(), 1, rgb.size(), mp4.encoder.in) != rgb.size()) {
            error = "ffmpeg stopped taking frames";
            output_ok = false;
        }
        extra_seconds += seconds_since(out_begin);

        if (bool(loop.paused) != shown_paused) pauses.push_back({n + 1, bool(loop.paused)});
        if (!more) {
            escaped = true;
            break;
        }
        if (opt.until_end && !end_reached && loop.scene_index == END_SCENE && endpart_finished()) {
            end_reached = true;
            still_frame = n;
            total_frames = std::min(total_frames, n + 1 + frame_from(END_HOLD_SECONDS, opt.fps));
        }
    }
    // The sound runs to the end of the last frame.
    advance_to(frames);
    demo_shutdown();

    if (wav.file && !wav_close(&wav) && output_ok) {
        error = "cannot write " + opt.wav_file;
        output_ok = false;
    }
    if (!opt.mp4_file.empty()) output_ok = mp4_finish(&mp4, output_ok, &error);
    if (!output_ok) return fail(error);
    if (!opt.song_table.empty()) {
        if (repeat_order < 0) return fail("the song did not repeat within the run");
        // The repeat takes over a tick before the entry where its first
        // order shows: the order began somewhere inside that tick.
        size_t first = 0;
        while (first < table.entries.size() && table.entries[first].order != repeat_order) ++first;
        table.loop_from = uint32_t(first > 0 && first < table.entries.size() ? first - 1 : 0);
        const std::vector<uint8_t> bytes = song_table_bytes(table);
        std::FILE* f = std::fopen(opt.song_table.c_str(), "wb");
        const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if ((f && std::fclose(f) != 0) || !written) return fail("cannot write " + opt.song_table);
    }

    const double demo_seconds = double(frames) / opt.fps;
    std::fputs(timeline_report(timeline, frames, opt.fps, escaped).c_str(), report);
    for (const auto& [from, paused] : pauses)
        std::fprintf(report, "%s at %.3f s\n", paused ? "paused" : "running again",
                     double(from) / opt.fps);
    if (end_reached)
        std::fprintf(report, "end screen still from %.3f s\n", double(still_frame) / opt.fps);
    std::fprintf(report, "frames hash %016llx, audio hash %016llx (%llu ticks)\n",
                 (unsigned long long)frames_hash.h, (unsigned long long)audio_hash.h,
                 (unsigned long long)ticks_done);
    std::fprintf(report,
                 "real-time factor %.1f: %.3f s of demo in %.3f s of passes and song "
                 "(start-up %.3f s, hashing and file output %.3f s not counted)\n",
                 sim_seconds > 0.0 ? demo_seconds / sim_seconds : 0.0, demo_seconds, sim_seconds,
                 startup_seconds, extra_seconds);
    // What stands between Run and the first frame, step by step.
    for (int32_t i = 0; i < loop.startup.count; ++i)
        std::fprintf(report, "start-up step %s: %.3f ms%s\n", loop.startup.steps[i].name,
                     loop.startup.steps[i].ms,
                     loop.startup.steps[i].beside ? " (on its own thread, beside the steps above)"
                                                  : "");
    std::fprintf(report,
                 "start-up to the first frame: %.3f ms (start-up %.3f ms, first pass %.3f ms)\n",
                 (startup_seconds + first_pass_seconds) * 1e3, startup_seconds * 1e3,
                 first_pass_seconds * 1e3);
    if (std::fflush(report) != 0) return fail("cannot write the report");
    if (next_png < png_frames.size()) {
        char text[128];
        std::snprintf(text, sizeof text, "no frame at %.3f s: the run ended at %.3f s",
                      double(png_frames[next_png]) / opt.fps, demo_seconds);
        return fail(text);
    }
    if (opt.until_end && !end_reached && !escaped)
        return fail("the end screen did not stop scrolling within " +
                    std::to_string(int(UNTIL_END_LIMIT_SECONDS)) + " s");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The demo's own loaders report a failed allocation with their message;
    // the tool's and the libraries' containers throw. Either way the run
    // ends with a message and status 1, never with an abort.
    try {
        return capture_main(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
