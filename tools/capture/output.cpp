#include "output.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

void frame_to_rgb(const pixmap* pm, std::vector<uint8_t>* rgb) {
    rgb->resize(size_t(pm->width) * size_t(pm->height) * 3);
    uint8_t* out = rgb->data();
    for (int32_t y = 0; y < pm->height; ++y) {
        const uint32_t* row = pm->pixels + pm->rows[y];
        for (int32_t x = 0; x < pm->width; ++x) {
            const uint32_t p = row[x]; // byte 0 red, 1 green, 2 blue
            *out++ = uint8_t(p);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p >> 16);
        }
    }
}

bool png_write(const std::string& file, const uint8_t* rgb, int32_t width, int32_t height,
               std::string* error) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y)
            png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write " + file;
    return ok;
}

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

void wav_header(uint8_t* h, uint64_t frames) {
    // A WAV cannot hold more than 4 GiB; the sizes saturate there.
    const uint64_t data = frames * 4;
    const uint32_t data32 = data > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : uint32_t(data);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data32);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, 48000);
    put32(h + 28, 48000 * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data32);
}

} // namespace

bool wav_open(wav_writer* w, const std::string& name, std::string* error) {
    *w = {};
    w->file = std::fopen(name.c_str(), "wb");
    if (!w->file) {
        *error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    uint8_t h[44];
    wav_header(h, 0);
    std::fwrite(h, 1, sizeof h, w->file);
    return true;
}

bool wav_append(wav_writer* w, const int16_t* audio, uint32_t frames) {
    // Little-endian samples, whatever the host.
    static std::vector<uint8_t> bytes;
    bytes.resize(size_t(frames) * 4);
    for (size_t i = 0; i < size_t(frames) * 2; ++i) put16(&bytes[i * 2], uint16_t(audio[i]));
    w->frames += frames;
    return std::fwrite(bytes.data(), 1, bytes.size(), w->file) == bytes.size();
}

bool wav_close(wav_writer* w) {
    if (!w->file) return false;
    uint8_t h[44];
    wav_header(h, w->frames);
    bool ok = !std::ferror(w->file) && std::fseek(w->file, 0, SEEK_SET) == 0 &&
              std::fwrite(h, 1, sizeof h, w->file) == sizeof h;
    if (std::fclose(w->file) != 0) ok = false;
    w->file = nullptr;
    return ok;
}

bool ffmpeg_installed() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        // An empty entry is the working folder.
        const std::string candidate = colon == start
                                          ? std::string("./ffmpeg")
                                          : dirs.substr(start, colon - start) + "/ffmpeg";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

namespace {

std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

bool wait_ok(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool process_start(const std::vector<std::string>& argv, pipe_process* p, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args = c_args(argv);
    const int rc = posix_spawnp(&p->pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    p->in = fdopen(fds[1], "wb");
    return p->in != nullptr;
}

bool process_finish(pipe_process* p) {
    bool ok = p->in && std::fclose(p->in) == 0;
    p->in = nullptr;
    if (p->pid > 0) ok = wait_ok(p->pid) && ok;
    p->pid = -1;
    return ok;
}

bool process_run(const std::vector<std::string>& argv, std::string* error) {
    pid_t pid = -1;
    std::vector<char*> args = c_args(argv);
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    if (!wait_ok(pid)) {
        *error = argv[0] + " failed";
        return false;
    }
    return true;
}
