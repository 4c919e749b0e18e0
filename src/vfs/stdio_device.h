// The host file device: files straight from the host file system. The file
// API serves it through the host's buffered streams; its own open and close
// use the low-level calls.
#pragma once

#include "vfs/vfs.h"

// What a mode string asks of the low-level open. The binary request is kept
// apart because POSIX hosts have no flag for it.
struct stdio_access {
    int access; // O_RDONLY, O_WRONLY or O_RDWR
    bool binary;
};
stdio_access stdio_mode_access(const char* mode);
// The host open flags for a mode string: the access, binary mode where the
// host has such a flag, and O_CREAT, always.
int stdio_open_flags(const char* mode);
