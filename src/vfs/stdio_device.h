// The host file device: files straight from the host file system. The file
// API serves it through the host's buffered streams; its own open and close
// use the low-level calls.
#pragma once

#include "vfs/vfs.h"

// The low-level access word for a mode string: O_RDONLY, O_WRONLY or O_RDWR,
// plus binary mode where the host has such a flag, plus O_CREAT, always.
struct stdio_access {
    int access; // O_RDONLY, O_WRONLY or O_RDWR
    bool binary;
};
stdio_access stdio_mode_access(const char* mode);
int stdio_open_flags(const char* mode);
