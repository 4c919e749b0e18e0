// A mask file as input, read through the host device: a mask that loads must
// hold exactly the pixels its size promises, and every byte of it is touched
// so the address checker sees any read past the block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "effects/intro.h"
#include "shell/mem.h"
#include "vfs/vfs.h"

static std::string mask_path() {
    char name[] = "/tmp/fuzz_scx_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = mask_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    device_select(&stdio_device, 2);
    scx_mask* m = scx_load(path.c_str());
    if (!m) return 0;
    const size_t bytes = size_t(m->width) * size_t(m->height);
    if (m->width <= 0 || m->height <= 0 || 778 + bytes > size) std::abort();
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += m->data[i];
    if (sum == 0xFFFFFFFFu) std::abort(); // keeps the loop
    mem_free(m->data);
    mem_free(m);
    return 0;
}
