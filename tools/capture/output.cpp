/*
 * Writes the WAV file and runs child programs. For the WAV, wav_open puts down a header for no
 * sound, wav_append adds samples and counts frames, and wav_end goes back to write the true sizes
 * before wav_close commits the file. For programs, process_start gives a child a pipe as standard
 * input and process_finish closes it and waits, while process_run starts a child and waits at
 * once. Both ways go through spawn and child_done, which turns the last line of the child's
 * standard error into the message.
 */
#include "output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_interrupt.h"

extern char** environ;

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
// Low half first; put16's casts drop the bits above 16. 48000 is 0xBB80 and comes out as 80 BB 00
// 00.
void put32(uint8_t* p, uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

void wav_header(uint8_t* h, uint64_t frames) {
    const auto data32 = uint32_t(frames * 4); // wav_append keeps it within 32 bits
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 of the header count. One
    // second, 48000 frames, has 192000 bytes of data and 192036 here.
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
    if (!whole_file_open(&w->out, name, error)) return false;
    uint8_t h[44];
    // This header holds the first 44 bytes so that the samples land behind it.
    wav_header(h, 0);
    whole_file_write(&w->out, h, sizeof h);
    return true;
}

bool wav_append(wav_writer* w, const int16_t* audio, uint32_t frames) {
    // too_long stays set: the stretch that would pass the limit is dropped whole, later ones are
    // refused as well, and wav_end then abandons the file.
    if (w->frames + frames > WAV_MAX_FRAMES) w->too_long = true;
    if (w->too_long) return false;
    // Little-endian samples, whatever the host.
    static std::vector<uint8_t> bytes;
    // The static buffer keeps its memory between calls, so two threads must not be in wav_append
    // at once.
    bytes.resize(size_t(frames) * 4);
    for (size_t i = 0; i < size_t(frames) * 2; ++i) put16(&bytes[i * 2], uint16_t(audio[i]));
    w->frames += frames;
    return whole_file_write(&w->out, bytes.data(), bytes.size());
}

std::string wav_failure(const wav_writer* w) {
    return whole_file_message(w->out.name, w->too_long
                                               ? "a WAV file holds at most 4 GiB of sound (" +
                                                     std::to_string(WAV_MAX_SECONDS) + " s)"
                                               : std::strerror(w->out.error ? w->out.error : EIO));
}

bool wav_end(wav_writer* w, std::string* error) {
    if (w->too_long) {
        *error = wav_failure(w);
        whole_file_abandon(&w->out);
        return false;
    }
    uint8_t h[44];
    wav_header(h, w->frames);
    // A device written in place cannot go back to the header.
    if (!w->out.in_place && !w->out.error && std::fseek(w->out.file, 0, SEEK_SET) != 0)
        w->out.error = errno;
    if (!w->out.in_place) whole_file_write(&w->out, h, sizeof h);
    // Buffered bytes may fail to be written only now, on a full disk for example, so this must
    // come before the commit.
    if (!w->out.error && std::fflush(w->out.file) != 0) w->out.error = errno;
    if (!w->out.error) return true;
    *error = wav_failure(w);
    whole_file_abandon(&w->out);
    return false;
}

bool wav_close(wav_writer* w, std::string* error) {
    return wav_end(w, error) && whole_file_commit(&w->out, error);
}

bool ffmpeg_installed() {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    size_t start = 0;
    // With <=, an empty entry at the end counts too: "/a:" tries /a/ffmpeg, then ./ffmpeg. An
    // unset PATH is a single empty entry.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        // An empty entry is the working folder.
        const std::string candidate = colon == start
                                          ? std::string("./ffmpeg")
                                          : dirs.substr(start, colon - start) + "/ffmpeg";
        struct stat st;
        // X_OK holds for folders as well, hence the test for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

namespace {

// The pointers lead into argv's own strings, so argv must outlive the result and stay unchanged.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// The child's exit status, or -1 for a signal or a failed wait.
int wait_status(pid_t pid) {
    const int status = tool_wait(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file in memory for the child's standard error.
int make_log() {
    // Unlike a pipe, it cannot fill up and stall a child whose output is read only after it ends.
    // If it cannot be made, the -1 leaves the child on our standard error.
    return memfd_create("ffmpeg-log", MFD_CLOEXEC);
}

// The log's last line that says something: the child's reason. The whole
// log also goes on to our standard error, where the user can read it.
std::string last_word(int log) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    // The child wrote through a duplicate of this descriptor, which shares its position, so
    // reading has to start with a seek.
    if (lseek(log, 0, SEEK_SET) == 0)
        while ((got = read(log, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    std::fputs(text.c_str(), stderr);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

// Why the child failed: its last word, or its status.
bool child_done(const std::string& name, pid_t pid, int log, std::string* error) {
    // Waiting comes first, so that the log is complete when it is read.
    const int status = wait_status(pid);
    const std::string word = log >= 0 ? last_word(log) : "";
    if (log >= 0) close(log);
    if (status == 0) return true;
    *error = name + ": " +
             (!word.empty() ? word
              : status < 0  ? std::string("ended by a signal")
                            : "ended with status " + std::to_string(status));
    return false;
}

bool spawn(const std::vector<std::string>& argv, int in_fd, int close_fd, int log, pid_t* pid,
           std::string* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    if (log >= 0) posix_spawn_file_actions_adddup2(&actions, log, 2);
    std::vector<char*> args = c_args(argv);
    const int rc = tool_spawnp(pid, args[0], &actions, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) return true;
    *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return false;
}

} // namespace

bool process_start(const std::vector<std::string>& argv, pipe_process* p, std::string* error) {
    int fds[2];
    // Without O_CLOEXEC a second child would inherit the write end of the first one's pipe, and
    // the first would not see its input end when we close ours.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    p->log = make_log();
    const bool started = spawn(argv, fds[0], fds[1], p->log, &p->pid, error);
    // Were our copy of the read end left open, writing after the child's death would fill the pipe
    // and block instead of failing.
    close(fds[0]);
    if (!started) {
        close(fds[1]);
        if (p->log >= 0) close(p->log);
        p->log = -1;
        return false;
    }
    p->in = fdopen(fds[1], "wb");
    return p->in != nullptr;
}

bool process_finish(pipe_process* p, std::string* error) {
    // Closing flushes the last bytes and ends the child's input; waiting before that could last
    // forever.
    const bool closed = p->in && std::fclose(p->in) == 0;
    p->in = nullptr;
    bool ok = p->pid > 0 && child_done("ffmpeg", p->pid, p->log, error);
    p->pid = -1;
    p->log = -1;
    // A child can exit with 0 without having taken all its input, which still counts as failure.
    // When the child gave a reason of its own, that one is kept.
    if (ok && !closed) *error = "ffmpeg: cannot write to its pipe", ok = false;
    return ok;
}

bool process_run(const std::vector<std::string>& argv, std::string* error) {
    pid_t pid = -1;
    const int log = make_log();
    // Without a pipe the child keeps our standard input; the two -1s make spawn skip those steps.
    if (!spawn(argv, -1, -1, log, &pid, error)) {
        if (log >= 0) close(log);
        return false;
    }
    return child_done(argv[0], pid, log, error);
}
