// What the file-reader fuzzers share: the input bytes become a real file,
// read through the host device as the demo reads its files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/pixmap.h"
#include "vfs/vfs.h"

// Writes the input to this process's scratch file (made once, removed at
// exit), makes the host device current and returns the file's path.
inline const char* fuzz_input_file(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/vellumine_fuzz_XXXXXX";
    static const bool made = [] {
        const int fd = mkstemp(path);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(path); });
        return true;
    }();
    (void)made;
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    device_select(&stdio_device, 2);
    return path;
}

// The readers' progress lines would only slow the search down.
inline void fuzz_quiet() {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

// Pixmaps have no destroy in the demo; a fuzzer must not keep them.
inline void fuzz_pixmap_free(pixmap* pm) {
    std::free(pm->rows);
    std::free(pm->zbuffer);
    std::free(pm->pixels);
    std::free(pm);
}
