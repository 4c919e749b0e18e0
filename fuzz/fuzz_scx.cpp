// A mask file as input, read from memory: a mask that loads must
// hold exactly the pixels its size promises, and every byte of it is touched
// so the address checker sees any read past the block.
#include "base/mem.h"
#include "fuzz_input.h"
#include "image/scx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scx_mask* m = scx_load(fuzz_input(data, size));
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
