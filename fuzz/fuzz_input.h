// What the file-reader fuzzers share: the input bytes served from memory as
// one file, through a slot device as the demo's pack serves its files (the
// same control protocol and pending seek, the same reads), so no input goes
// near the disk and thousands run each second.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/pixmap.h"
#include "vfs/slot.h"
#include "vfs/vfs.h"

namespace fuzz_memory {

inline const char* served = "";
inline const uint8_t* bytes = nullptr;
inline uint32_t size = 0;
inline int32_t pending = 0;
// A few at once: a reader may open its file again (a picture sniffed first).
inline struct {
    bool used;
    uint32_t position;
} files[8];

inline bool open_handle(int h) {
    return h > 0 && h < int(sizeof files / sizeof files[0]) && files[h].used;
}
inline slot_cursor cursor(int h) {
    return {&files[h].position, size, bytes, VFS_READ};
}
inline int open(const char* name, const char*, int) {
    if (std::strcmp(name, served) != 0) return -1;
    for (int h = 1; h < int(sizeof files / sizeof files[0]); ++h)
        if (!files[h].used) {
            files[h] = {true, 0};
            return h;
        }
    return -1;
}
inline int close(int h) {
    if (!open_handle(h)) return 0;
    files[h].used = false;
    return 1;
}
inline int read(int h, void* dst, int count) {
    return open_handle(h) ? slot_read(cursor(h), dst, count) : -1;
}
inline int write(int, const void*, int) {
    return -1;
}
inline int control(int h, int32_t v) {
    return open_handle(h) ? slot_control(&pending, cursor(h), v, SLOT_END_PLUS) : -1;
}
inline int spare() {
    return 1;
}
inline int init(void*);

inline device fuzz_device = {.name = "fuzz_device",
                             .author = "",
                             .version = "",
                             .parameter = nullptr,
                             .flags = DEVICE_SLOTS | DEVICE_INITIALISED,
                             .open = open,
                             .close = close,
                             .read = read,
                             .write = write,
                             .control = control,
                             .spare0 = spare,
                             .init = init,
                             .spare1 = spare};
inline int init(void*) {
    return 1;
}

} // namespace fuzz_memory

// Serves the input as the file name (every other name is not found), makes
// that device current and returns the name; every handle starts free.
inline const char* fuzz_input(const uint8_t* data, size_t size,
                              const char* name = "data/fuzz.input") {
    for (auto& f : fuzz_memory::files) f.used = false;
    fuzz_memory::pending = 0;
    fuzz_memory::served = name;
    fuzz_memory::bytes = data;
    fuzz_memory::size = uint32_t(size);
    device_select(&fuzz_memory::fuzz_device, 2);
    return name;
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
