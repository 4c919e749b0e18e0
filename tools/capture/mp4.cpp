#include "mp4.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

void append(std::vector<std::string>* args, const std::vector<std::string>& more) {
    args->insert(args->end(), more.begin(), more.end());
}

// The whole machine's processors, and x264 is deterministic for a fixed
// count. BT.709 and limited range, said in the stream and the file, as
// players take HD video to be.
std::vector<std::string> encoder_args(const mp4_output* m, uint32_t fps) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", m->picture.width, m->picture.height);
    std::vector<std::string> args = words("ffmpeg -hide_banner -loglevel error -y -f rawvideo "
                                          "-pix_fmt yuv420p -s");
    append(&args, {size, "-r", std::to_string(fps), "-i", "-"});
    append(&args, words("-c:v libx264 -preset medium -crf 16 -threads"));
    args.push_back(std::to_string(m->threads));
    append(&args, words("-colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                        "-color_range tv -fflags +bitexact -flags:v +bitexact -map_metadata -1 "
                        "-f mp4"));
    args.push_back(m->video.temp);
    return args;
}

std::vector<std::string> sound_args(const mp4_output* m) {
    std::vector<std::string> args =
        words("ffmpeg -hide_banner -loglevel error -y -f s16le -ar 48000 -ac 2 -i - "
              "-c:a aac -b:a 192k -fflags +bitexact -flags:a +bitexact -map_metadata -1 -f mp4");
    args.push_back(m->sound.temp);
    return args;
}

std::vector<std::string> join_args(const mp4_output* m) {
    std::vector<std::string> args = words("ffmpeg -hide_banner -loglevel error -y -i");
    append(&args, {m->video.temp, "-i", m->sound.temp});
    append(&args, words("-map 0:v -map 1:a -c copy -fflags +bitexact -map_metadata -1 -f mp4"));
    // A FIFO or a device cannot be gone back over: the MP4 comes in
    // fragments there, on the join's standard output, which is the file we
    // opened (a FIFO opened again would wait for a reader of its own).
    if (m->joined.in_place)
        append(&args, words("-movflags +frag_keyframe+empty_moov pipe:1"));
    else
        append(&args, {"-movflags", "+faststart", m->joined.temp});
    return args;
}

bool writable_folder(const std::string& dir) {
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

// Where the parts go: beside the MP4, on the same disk; when the MP4 is a
// device or a FIFO, in the temporary folder, or beside it where TMPDIR names
// no folder that can be written. Empty, with the reason in error, when there
// is nowhere.
std::string part_stem(const std::string& file, std::string* error) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return file;
    const size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const char* env = std::getenv("TMPDIR");
    const std::string tmp = env && *env ? env : "/tmp";
    if (writable_folder(tmp)) return tmp + "/" + base;
    const std::string own = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    if (writable_folder(own)) return (slash == std::string::npos ? "" : own) + "." + base;
    *error =
        whole_file_message(file, "its parts go in the temporary folder, and neither " + tmp +
                                     " (TMPDIR) nor " + own + " is a folder that can be written");
    return {};
}

void abandon_all(mp4_output* m) {
    whole_file_abandon(&m->video);
    whole_file_abandon(&m->sound);
    whole_file_abandon(&m->joined);
}

// Opens the parts and the MP4's temporary, each named in messages as the MP4.
bool open_files(mp4_output* m, std::string* error) {
    if (!whole_file_open(&m->joined, m->file, error) ||
        (!m->joined.in_place && !whole_file_hand_over(&m->joined, error)))
        return false;
    const std::string stem = part_stem(m->file, error);
    if (stem.empty()) return false;
    if (!whole_file_open(&m->video, stem + ".video.mp4", error) ||
        !whole_file_hand_over(&m->video, error) ||
        !whole_file_open(&m->sound, stem + ".sound.m4a", error) ||
        !whole_file_hand_over(&m->sound, error))
        return false;
    m->video.name = m->sound.name = m->file;
    return true;
}

bool put(mp4_output* m, const std::vector<uint8_t>& bytes, std::FILE* in, const char* what,
         std::string* error) {
    if (m->broken) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), in) == bytes.size()) return true;
    *error = whole_file_message(m->file, std::string("ffmpeg stopped taking ") + what);
    m->broken = true;
    return false;
}

void paint(mp4_output* m) {
    mp4_painter& p = m->painter;
    std::vector<uint32_t> pixels;
    std::vector<int32_t> rows(size_t(m->picture.src_h));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = int32_t(y) * m->picture.src_w;
    std::vector<uint8_t> picture(video_picture_bytes(&m->picture));
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.changed.wait(hold, [&] { return p.full || p.done; });
            if (!p.full) return;
            pixels.swap(p.next);
            p.full = false;
        }
        p.changed.notify_all();
        pixmap frame = {};
        frame.width = m->picture.src_w, frame.height = m->picture.src_h;
        frame.rows = rows.data(), frame.pixels = pixels.data();
        video_picture_make(&m->picture, &frame, picture.data());
        if (std::fwrite(picture.data(), 1, picture.size(), m->encoder.in) != picture.size()) {
            std::lock_guard<std::mutex> hold(p.lock);
            p.failed = true;
            p.changed.notify_all();
            return;
        }
    }
}

// Lets the painter finish the frame it has and waits for it.
void stop_painter(mp4_output* m) {
    mp4_painter& p = m->painter;
    if (!p.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.done = true;
    }
    p.changed.notify_all();
    p.thread.join();
    if (p.failed) m->broken = true;
}

// ffmpeg's word on a part it could not write ends in the system's reason,
// which is what the user needs: the part is ours, not theirs to know.
std::string reason(const mp4_output* m, const std::string& why) {
    for (const whole_file* part : {&m->video, &m->sound, &m->joined}) {
        const size_t at = part->temp.empty() ? std::string::npos : why.find(part->temp + ": ");
        if (at != std::string::npos) return why.substr(why.rfind(": ") + 2);
    }
    return why;
}

// A broken pipe says only that the encoder stopped: its own word says why.
bool end_encoder(mp4_output* m, pipe_process* p, bool ok, std::string* error) {
    std::string why;
    const bool done = process_finish(p, &why);
    if (!done && (ok || m->broken)) *error = whole_file_message(m->file, reason(m, why));
    return done;
}

} // namespace

mp4_painter::~mp4_painter() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    thread.join();
}

uint32_t mp4_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool mp4_begin(mp4_output* m, const std::string& file, uint32_t fps, const pixmap* frame,
               const mp4_picture& picture, std::string* error) {
    m->file = file;
    m->threads = mp4_threads();
    const auto h = int32_t(picture.height);
    const int32_t w = (h * 4 / 3 + 1) & ~1; // even, for 4:2:0
    video_picture_init(&m->picture, w, h, frame->width, frame->height, picture.scaling);
    if (open_files(m, error) && process_start(encoder_args(m, fps), &m->encoder, error) &&
        process_start(sound_args(m), &m->sound_encoder, error)) {
        try {
            m->painter.thread = std::thread(paint, m);
            return true;
        } catch (const std::system_error& e) {
            *error = whole_file_message(file, std::string("cannot start a thread: ") + e.what());
        }
    }
    std::string ignored;
    process_finish(&m->encoder, &ignored);
    process_finish(&m->sound_encoder, &ignored);
    abandon_all(m);
    return false;
}

bool mp4_frame(mp4_output* m, const pixmap* frame, std::string* error) {
    mp4_painter& p = m->painter;
    {
        std::unique_lock<std::mutex> hold(p.lock);
        p.changed.wait(hold, [&] { return !p.full || p.failed; });
        if (p.failed) {
            *error = whole_file_message(m->file, "ffmpeg stopped taking pictures");
            m->broken = true;
            return false;
        }
        // The frame's rows have no padding (pixmap.h).
        p.next.assign(frame->pixels, frame->pixels + size_t(frame->width) * size_t(frame->height));
        p.full = true;
    }
    p.changed.notify_all();
    return true;
}

bool mp4_sound(mp4_output* m, const int16_t* audio, uint32_t frames, std::string* error) {
    // Little-endian samples, whatever the host.
    m->samples.resize(size_t(frames) * 4);
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        m->samples[i * 2] = uint8_t(uint16_t(audio[i]));
        m->samples[i * 2 + 1] = uint8_t(uint16_t(audio[i]) >> 8);
    }
    return put(m, m->samples, m->sound_encoder.in, "sound", error);
}

bool mp4_finish(mp4_output* m, bool ok, std::string* error) {
    stop_painter(m);
    const bool video_ok = end_encoder(m, &m->encoder, ok, error);
    ok = ok && video_ok;
    const bool sound_ok = end_encoder(m, &m->sound_encoder, ok, error);
    ok = ok && sound_ok;
    std::string why;
    const int out = m->joined.in_place ? fileno(m->joined.file) : -1;
    if (ok && !process_run(join_args(m), &why, out))
        *error = whole_file_message(m->file, reason(m, why)), ok = false;
    if (ok) ok = whole_file_commit(&m->joined, error);
    abandon_all(m);
    return ok;
}
