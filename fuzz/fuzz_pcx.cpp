// Any bytes as a PCX file, read from memory through a slot device: the reader gives a
// picture or fails, never touches memory outside its buffers, always ends
// and leaves nothing allocated.
#include "fuzz_input.h"
#include "image/pcx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (pixmap* pm = pcx_load(fuzz_input(data, size))) fuzz_pixmap_free(pm);
    return 0;
}
