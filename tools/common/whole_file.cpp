#include "whole_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void note(whole_file* w, int err) {
    if (!w->error) w->error = err ? err : EIO;
}

bool failed(whole_file* w, std::string* error) {
    *error = whole_file_message(w->name, std::strerror(w->error));
    whole_file_abandon(w);
    return false;
}

// A symlink is followed, so the rename replaces what it points at, not the
// link.
std::string rename_target(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = realpath(name.c_str(), nullptr);
    if (!real) return name;
    std::string out = real;
    std::free(real);
    return out;
}

// The mode a new file would get, or the mode of the file it replaces.
mode_t file_mode(const struct stat* existing) {
    if (existing) return existing->st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool open_temp(whole_file* w, const struct stat* existing) {
    const size_t slash = w->target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : w->target.substr(0, slash + 1);
    const std::string base = w->target.substr(dir.size());
    const size_t dot = base.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::string pattern = dir + "." + base + ".tmpXXXXXX" + ext;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemps(path.data(), int(ext.size()));
    if (fd < 0) return note(w, errno), false;
    w->temp = path.data();
    if (fchmod(fd, file_mode(existing)) != 0 || !(w->file = fdopen(fd, "wb"))) {
        note(w, errno);
        close(fd);
        return false;
    }
    return true;
}

} // namespace

std::string whole_file_message(const std::string& name, const std::string& reason) {
    return "cannot write " + name + ": " + reason;
}

bool whole_file_open(whole_file* w, const std::string& name, std::string* error) {
    // Past a file-size limit a write then fails with "File too large"
    // rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    *w = {};
    w->name = name;
    w->target = rename_target(name);
    struct stat st;
    const bool exists = stat(w->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        w->in_place = true;
        w->temp = w->target;
        // O_NONBLOCK: a FIFO with no reader fails at once rather than hang.
        const int fd = open(w->target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
            !(w->file = fdopen(fd, "wb"))) {
            note(w, errno);
            if (fd >= 0) close(fd);
            return failed(w, error);
        }
        return true;
    }
    if (!open_temp(w, exists ? &st : nullptr)) return failed(w, error);
    return true;
}

bool whole_file_hand_over(whole_file* w, std::string* error) {
    if (w->file && std::fclose(w->file) != 0) note(w, errno);
    w->file = nullptr;
    return !w->error || failed(w, error);
}

bool whole_file_write(whole_file* w, const void* data, size_t bytes) {
    if (w->error || !w->file) return false;
    if (std::fwrite(data, 1, bytes, w->file) == bytes) return true;
    note(w, errno);
    return false;
}

bool whole_file_commit(whole_file* w, std::string* error) {
    if (w->file) {
        if (std::fflush(w->file) != 0 || std::ferror(w->file)) note(w, errno);
        if (!w->in_place && w->sync && fsync(fileno(w->file)) != 0) note(w, errno);
        if (std::fclose(w->file) != 0) note(w, errno);
        w->file = nullptr;
    } else if (!w->in_place && w->sync && !w->error) {
        // Written by another program: synced here.
        const int fd = open(w->temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) note(w, errno);
        if (fd >= 0) close(fd);
    }
    if (w->error) return failed(w, error);
    if (!w->in_place && std::rename(w->temp.c_str(), w->target.c_str()) != 0) {
        note(w, errno);
        return failed(w, error);
    }
    w->temp.clear();
    return true;
}

void whole_file_abandon(whole_file* w) {
    if (w->file) std::fclose(w->file);
    w->file = nullptr;
    if (!w->in_place && !w->temp.empty()) unlink(w->temp.c_str());
    w->temp.clear();
}
