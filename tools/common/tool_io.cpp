/*
 * Words command-line mistakes the way getopt does, ends a tool with its standard output checked,
 * and reads input from regular files alone. Text printed by tool_print passes through tool_exit,
 * so a failed write turns into the exit status; tool_read_regular gets its stream from
 * tool_open_regular and so refuses the same things. The statuses are returned for the caller to
 * end with.
 */
#include "tool_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks to the entry with a null name, which the table must end in. Of two options sharing a val,
// the first one's name is given.
const char* long_name(int val, const option* long_options) {
    for (const option* o = long_options; o->name; ++o)
        if (o->val == val) return o->name;
    return "";
}

} // namespace

// Reads getopt's globals optind and optopt, so it has to be called before getopt_long runs again.
std::string tool_option_mistake(int opt, char* const* argv, const option* long_options) {
    const char* element = argv[optind - 1];
    const bool is_long = std::strncmp(element, "--", 2) == 0;
    if (opt == ':')
        return is_long ? "option '--" + std::string(long_name(optopt, long_options)) +
                             "' requires an argument"
                       : std::string("option requires an argument -- '") + char(optopt) + "'";
    if (optopt && is_long)
        return "option '--" + std::string(long_name(optopt, long_options)) +
               "' doesn't allow an argument";
    if (optopt) return std::string("invalid option -- '") + char(optopt) + "'";
    // An unknown long option leaves optopt 0. Only the part before '=' is named: "--frob=3" is
    // reported as '--frob'.
    const char* eq = std::strchr(element, '=');
    return "unrecognized option '" + (eq ? std::string(element, eq) : std::string(element)) + "'";
}

int tool_usage_mistake(const char* tool, const std::string& mistake) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool, mistake.c_str(),
                 tool);
    return 2;
}

int tool_print(const char* tool, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return tool_exit(tool, 0);
}

int tool_exit(const char* tool, int status) {
    // Cleared so that an old errno is not given as the reason. An earlier write may have failed
    // while this flush succeeds; ferror still tells, errno stays 0 and EIO stands in.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: write error on standard output: %s\n", tool,
                 std::strerror(errno ? errno : EIO));
    return 1;
}

std::FILE* tool_open_regular(const std::string& path, std::string* error, bool follow) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    // Checked on the open descriptor rather than the path, so the file judged is the one that is
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file";
        close(fd);
        return nullptr;
    }
    // Non-blocking mode was wanted for the open alone.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        *error = path + ": " + std::strerror(errno);
        close(fd);
    }
    return f;
}

bool tool_read_regular(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::FILE* f = tool_open_regular(path, error);
    if (!f) return false;
    // Cleared only once the file is open: a failed open leaves the caller's bytes as they were, a
    // failed read leaves what came before the error. An empty file gives no bytes and true.
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    const bool ok = !std::ferror(f);
    if (!ok) *error = path + ": " + std::strerror(errno);
    std::fclose(f);
    return ok;
}
