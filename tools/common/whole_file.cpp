/*
 * Writes an output under a temporary name beside its destination and renames it into place at
 * commit, so a reader sees the old file or the whole new one. Opening first walks the path folder
 * by folder to a held descriptor, and later steps name files relative to it, so a folder moved
 * meanwhile does not redirect them. The first error is kept in the whole_file, stops further
 * writes, and is reported by commit or hand-over, which then abandon the temporary. Devices and
 * FIFOs cannot be replaced by a rename and are written in place.
 */
#include "whole_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tool_interrupt.h"

const char WHOLE_FILE_SHARED_LINK[] = "a symbolic link in a shared folder, owned by someone else";

namespace {

// Not an errno: the link that is not followed.
constexpr int SHARED_LINK = -1;

// Keeps the first error, since later ones are often only its consequences. An err of 0 becomes
// EIO, because error 0 means that all went well.
void note(whole_file* w, int err) {
    if (!w->error) w->error = err ? err : EIO;
}

// Reports and abandons in one go, so a caller that gets false has nothing left to clean up.
bool failed(whole_file* w, std::string* error) {
    *error = whole_file_message(w->name, w->error == SHARED_LINK ? WHOLE_FILE_SHARED_LINK
                                                                 : std::strerror(w->error));
    whole_file_abandon(w);
    return false;
}

// Empty parts vanish: "/a//b/" gives a and b. The leading and the trailing slash are lost here, so
// find_place looks at the name for them itself.
std::deque<std::string> parts_of(const std::string& path) {
    std::deque<std::string> out;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// fs.protected_symlinks: in a sticky world-writable folder, only the user's
// own links and the folder owner's are followed.
bool may_follow(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// O_PATH needs no read permission on the folder. O_NOFOLLOW makes a link put there since the check
// fail instead of being followed.
int open_folder(int at, const char* name) {
    return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Follows name to the folder its file is in, held open in w->dir, and the
// file's name there, w->base; w->target is the path without links. With
// make_folders, every part of name is a folder, made where missing, and
// w->dir is the last. 0, an errno, or SHARED_LINK.
int find_place(whole_file* w, bool make_folders = false) {
    std::deque<std::string> todo = parts_of(w->name);
    const bool names_folder = make_folders || w->name.empty() || w->name.back() == '/';
    bool root = !w->name.empty() && w->name[0] == '/';
    std::vector<std::string> below; // the folders from the start, as they are
    int dir = open_folder(AT_FDCWD, root ? "/" : ".");
    if (dir < 0) return errno;
    int links = 0;
    // Takes err by value, so the caller's errno is read before close can change it.
    const auto give_up = [&](int err) {
        close(dir);
        return err;
    };
    for (;;) {
        // Only a folder walk may run out of parts. For a file, running out means that the name was
        // empty, or ended in a slash and so meant a folder.
        if (todo.empty() && make_folders && !w->name.empty()) break;
        if (todo.empty()) return give_up(w->name.empty() ? ENOENT : EISDIR);
        const std::string part = todo.front();
        todo.pop_front();
        const bool last = todo.empty() && !names_folder;
        if (part == "." || part == "..") {
            if (part == "..") {
                const int up = open_folder(dir, "..");
                if (up < 0) return give_up(errno);
                close(dir);
                dir = up;
                // Keeps the printed path in step with dir. From "a", ".." leaves nothing; from the
                // start folder it adds a ".."; at the root it adds nothing, as "/.." is "/".
                if (!below.empty() && below.back() != "..")
                    below.pop_back();
                else if (!root)
                    below.push_back("..");
            }
            if (last) return give_up(EISDIR);
            continue;
        }
        struct stat st;
        if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (make_folders && errno == ENOENT) {
                // EEXIST means someone else made it in between. The part is queued again rather
                // than taken as a folder, so a file or a link found there goes through the checks
                // below.
                if (mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) return give_up(errno);
                todo.push_front(part); // and now as it is there
                continue;
            }
            // A missing last part is the usual new file: it falls through to become w->base. Any
            // other missing part ends the walk.
            if (!(last && errno == ENOENT)) return give_up(errno);
        } else if (S_ISLNK(st.st_mode)) {
            struct stat folder;
            if (fstat(dir, &folder) != 0) return give_up(errno);
            if (!may_follow(folder, st)) return give_up(SHARED_LINK);
            // A link to a device or a FIFO is written through, as the kernel
            // follows it: /dev/stdout leads to /proc/self/fd/1, which is no
            // path to walk.
            struct stat to;
            // This stat follows the link. A dangling link fails it and is walked like one to a
            // regular file, so the file is made or replaced where the link points and the link
            // itself stays.
            if (last && fstatat(dir, part.c_str(), &to, 0) == 0 && !S_ISREG(to.st_mode)) {
                w->base = part;
                w->in_place = true;
                break;
            }
            // Links that lead round to each other would otherwise keep the queue from ever
            // emptying.
            if (++links > 40) return give_up(ELOOP);
            char text[PATH_MAX];
            const ssize_t n = readlinkat(dir, part.c_str(), text, sizeof text);
            if (n < 0) return give_up(errno);
            // readlinkat cuts a long target silently, so a full buffer counts as too long.
            if (size_t(n) == sizeof text || n == 0) return give_up(n ? ENAMETOOLONG : ENOENT);
            const std::string target(text, size_t(n));
            std::deque<std::string> more = parts_of(target);
            // With l a link to x/y, the path l/f leaves x, y, f to do. A relative target goes on
            // from dir, the link's own folder, so below still holds.
            todo.insert(todo.begin(), more.begin(), more.end());
            if (target[0] == '/') {
                close(dir);
                dir = open_folder(AT_FDCWD, "/");
                // Returned directly: the old dir is closed and there is no new one for give_up to
                // close.
                if (dir < 0) return errno;
                root = true;
                below.clear();
            }
            continue;
        }
        if (last) {
            w->base = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return give_up(ENOTDIR);
        const int sub = open_folder(dir, part.c_str());
        if (sub < 0) return give_up(errno);
        close(dir);
        dir = sub;
        below.push_back(part);
    }
    std::string prefix = root ? "/" : "";
    for (const std::string& b : below) prefix += b + "/";
    w->dir = dir;
    w->target = prefix + w->base;
    return 0;
}

// The mode a new file gets, or the permissions of the file it replaces.
mode_t file_mode(const struct stat* existing, mode_t new_mode) {
    if (existing) return existing->st_mode & 0777;
    // The umask can only be read by setting it, so it is put back at once. A new_mode of 0666
    // under umask 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return new_mode & 0777 & ~mask;
}

std::string random_letters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    // Without random bytes, the process id and a counter do. The letters need not be unguessable:
    // O_EXCL refuses a name already taken, and the counter makes the next try differ.
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        static unsigned counter = 0;
        const unsigned seed = unsigned(getpid()) * 2654435761u + ++counter * 40503u;
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(seed >> (i * 5));
    }
    std::string out;
    // The array's size less its closing null: 62 letters to choose from.
    for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
    return out;
}

bool open_temp(whole_file* w, const struct stat* existing, mode_t new_mode) {
    const size_t dot = w->base.rfind('.');
    // A leading dot starts a hidden name, not an extension. out.png becomes .out.png.tmp, six
    // letters, then .png again, so the temporary ends like the file it stands for.
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : w->base.substr(dot);
    const std::string folder = w->target.substr(0, w->target.size() - w->base.size());
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        // Made and registered as one step: an interrupt finds it or nothing.
        const tool_interrupt_hold hold;
        w->temp_base = "." + w->base + ".tmp" + random_letters() + ext;
        fd = openat(w->dir, w->temp_base.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try.
        if (fd < 0 && errno != EEXIST) break;
        if (fd >= 0) w->temp_id = tool_temp_hold(w->dir, w->temp_base);
    }
    if (fd < 0) {
        w->temp_base.clear();
        return note(w, errno), false;
    }
    w->temp = folder + w->temp_base;
    // The file starts at 0600 and gets its real mode here; unlike openat's mode, fchmod's is not
    // cut by the umask.
    if (fchmod(fd, file_mode(existing, new_mode)) != 0 || !(w->file = fdopen(fd, "wb"))) {
        note(w, errno);
        close(fd);
        return false;
    }
    return true;
}

void drop_temp(whole_file* w) {
    // Removed and forgotten under one hold, so an interrupt cannot come between and remove a file
    // that has since taken the name.
    const tool_interrupt_hold hold;
    if (!w->temp_base.empty()) unlinkat(w->dir, w->temp_base.c_str(), 0);
    tool_temp_forget(w->temp_id);
    w->temp_id = -1;
    w->temp_base.clear();
}

// Comes after the temporary is forgotten: the interrupt's registry keeps this descriptor's number,
// which another open could reuse once it is closed.
void let_go(whole_file* w) {
    if (w->dir >= 0) close(w->dir);
    w->dir = -1;
}

} // namespace

bool whole_file_folder(const std::string& name, std::string* error) {
    whole_file w;
    w.name = name;
    // Only the walk's side effect, the folders made, is wanted; the descriptor is let go again.
    const int err = find_place(&w, true);
    let_go(&w);
    if (err == SHARED_LINK) *error = whole_file_message(name, WHOLE_FILE_SHARED_LINK);
    if (err > 0) *error = "cannot make " + name + ": " + std::strerror(err);
    return err == 0;
}

std::string whole_file_message(const std::string& name, const std::string& reason) {
    return "cannot write " + name + ": " + reason;
}

bool whole_file_open(whole_file* w, const std::string& name, std::string* error) {
    return whole_file_open(w, name, 0666, error);
}

bool whole_file_open(whole_file* w, const std::string& name, mode_t new_mode, std::string* error) {
    // Past a file-size limit a write then fails with "File too large"
    // rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    *w = {};
    w->name = name;
    if (const int err = find_place(w)) {
        note(w, err);
        return failed(w, error);
    }
    struct stat st;
    const bool exists = fstatat(w->dir, w->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (w->in_place || (exists && !S_ISREG(st.st_mode))) {
        // A link that turns up here without having passed find_place makes the open fail.
        const int follow = w->in_place ? 0 : O_NOFOLLOW; // the link found allowed
        w->in_place = true;
        // Code that writes by the name in temp then reaches the destination itself.
        w->temp = w->target;
        // O_NONBLOCK: a FIFO with no reader fails at once rather than hang.
        const int fd = openat(w->dir, w->base.c_str(), O_WRONLY | O_NONBLOCK | follow | O_CLOEXEC);
        if (fd < 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
            !(w->file = fdopen(fd, "wb"))) {
            note(w, errno);
            if (fd >= 0) close(fd);
            return failed(w, error);
        }
        return true;
    }
    if (!open_temp(w, exists ? &st : nullptr, new_mode)) return failed(w, error);
    return true;
}

// Closes the stream so that another program can write to w->temp. The temporary stays registered
// and the folder open, for whole_file_commit to finish with file null.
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
        // The stream's error flag also catches writes made straight to w->file, whose failures
        // whole_file_write never saw.
        if (std::fflush(w->file) != 0 || std::ferror(w->file)) note(w, errno);
        if (!w->in_place && fsync(fileno(w->file)) != 0) note(w, errno);
        if (std::fclose(w->file) != 0) note(w, errno);
        w->file = nullptr;
    } else if (!w->in_place && !w->error) {
        // Written by another program: synced here.
        const int fd = openat(w->dir, w->temp_base.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) note(w, errno);
        if (fd >= 0) close(fd);
    }
    // The last point at which the old file is still untouched; any error so far leaves it so.
    if (w->error) return failed(w, error);
    if (!w->in_place) {
        // Renamed and forgotten as one step: an interrupt finds it in place,
        // or a temporary to remove.
        const tool_interrupt_hold hold;
        if (renameat(w->dir, w->temp_base.c_str(), w->dir, w->base.c_str()) != 0) {
            note(w, errno);
            // Abandoning takes the hold a second time, which works because it nests.
            return failed(w, error);
        }
        tool_temp_forget(w->temp_id);
        w->temp_id = -1;
        w->temp_base.clear();
    }
    // Only now does the output stop counting as unwritten. The name must be spelled as it was
    // given to tool_output_planned.
    tool_output_written(w->name);
    let_go(w);
    w->temp.clear();
    return true;
}

// Can be called again after a failure has already abandoned w: the stream, the folder and the
// temporary's name are each reset once dealt with. A destination written in place is not removed.
void whole_file_abandon(whole_file* w) {
    if (w->file) std::fclose(w->file);
    w->file = nullptr;
    if (!w->in_place) drop_temp(w);
    let_go(w);
    w->temp.clear();
}
