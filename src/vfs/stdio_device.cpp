/*
 * Opens and closes host files with the low-level calls, after turning a mode string into open
 * flags. The device record carries DEVICE_HOST_STREAM, which makes the file API use buffered host
 * streams instead of the functions here.
 */
#include "vfs/stdio_device.h"

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX hosts make no text/binary distinction; the request is still tracked.
#ifndef O_BINARY
#define O_BINARY 0
#endif

stdio_access stdio_mode_access(const char* mode) {
    if (!mode) return {.access = O_RDWR, .binary = false};
    stdio_access a = {.access = O_RDONLY, .binary = false};
    // Letters act in order: 'r' after 'w' widens the access, so "wr" gives O_RDWR, while 'w'
    // starts afresh, so "rw" gives O_WRONLY. Either letter also clears an earlier 'b'. Other
    // characters, '+' included, change nothing.
    for (const char* m = mode; *m; ++m) {
        switch (std::tolower(static_cast<unsigned char>(*m))) {
        case 'w':
            a = {.access = O_WRONLY, .binary = false};
            break;
        case 'r':
            a = {.access = a.access == O_WRONLY ? O_RDWR : O_RDONLY, .binary = false};
            break;
        case 'b':
            a.binary = true;
            break;
        default:
            break;
        }
    }
    return a;
}

int stdio_open_flags(const char* mode) {
    stdio_access a = stdio_mode_access(mode);
    // There is no O_TRUNC, so an existing file keeps its bytes even when opened for writing.
    return a.access | (a.binary ? O_BINARY : 0) | O_CREAT;
}

static int stdio_open(const char* name, const char* mode, int) {
    if (!name) return -1;
    // O_CREAT makes the permission argument necessary: a new file is readable and writable by its
    // owner, less what the umask removes.
    return ::open(name, stdio_open_flags(mode), S_IRUSR | S_IWUSR);
}

static int stdio_close(int handle) {
    ::close(handle);
    return 1;
}

// The file API never calls these: it reads through the host streams.
static int stdio_read(int, void*, int) {
    return 1;
}
static int stdio_write(int, const void*, int) {
    return 1;
}
static int stdio_control(int, int32_t) {
    return 1;
}
static int stdio_spare() {
    return 1;
}
static int stdio_init(void*) {
    return 1;
}

device stdio_device = {
    .name = "stdio_device",
    .author = "Tordo of Quorb",
    .version = "Version 0.01b",
    .parameter = nullptr,
    .flags = DEVICE_HOST_STREAM,
    .open = stdio_open,
    .close = stdio_close,
    .read = stdio_read,
    .write = stdio_write,
    .control = stdio_control,
    .spare0 = stdio_spare,
    .init = stdio_init,
    .spare1 = stdio_spare,
};
