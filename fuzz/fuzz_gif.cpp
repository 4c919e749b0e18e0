// Any bytes as a GIF file, read through the host device: the reader gives a
// picture or fails, never touches memory outside its buffers, always ends
// and leaves nothing allocated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "image/gif.h"
#include "vfs/vfs.h"

static char path[] = "/tmp/fuzz_gif_XXXXXX";

static void remove_input() {
    std::remove(path);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit(remove_input);
    // The reader's progress lines would only slow the search down.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    device_select(&stdio_device, 2);
    pixmap* pm = gif_load(path);
    if (!pm) return 0;
    std::free(pm->rows);
    std::free(pm->zbuffer);
    std::free(pm->pixels);
    std::free(pm);
    return 0;
}
