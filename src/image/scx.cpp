#include "image/scx.h"

#include "base/mem.h"
#include "vfs/vfs.h"

namespace {

constexpr uint32_t SCX_SKIPPED = 770; // the palette block, which the demo does not use

} // namespace

scx_mask* scx_load(const char* name) {
    vfs_file* f = vfs_open(name, "rb");
    if (!f) return nullptr;
    uint8_t header[8];
    uint8_t skipped[SCX_SKIPPED];
    scx_mask* m = nullptr;
    if (vfs_read(header, sizeof header, 1, f) == 1 &&
        vfs_read(skipped, 1, SCX_SKIPPED, f) == int(SCX_SKIPPED)) {
        const int32_t w = header[4] | header[5] << 8, h = header[6] | header[7] << 8;
        const uint32_t bytes = uint32_t(w) * uint32_t(h);
        // A size the file cannot hold is refused before a block is asked for
        // (a damaged header could otherwise ask for 4 GB).
        const uint32_t file_size = vfs_size(f);
        const bool fits = file_size >= 8 + SCX_SKIPPED && bytes <= file_size - 8 - SCX_SKIPPED;
        if (bytes > 0 && fits) m = static_cast<scx_mask*>(mem_alloc(sizeof(scx_mask)));
        if (m) {
            m->width = w;
            m->height = h;
            m->data = static_cast<uint8_t*>(mem_alloc(int32_t(bytes)));
            if (m->data && vfs_read(m->data, int(bytes), 1, f) == 1) {
                vfs_close(f);
                return m;
            }
            if (m->data) mem_free(m->data);
            mem_free(m);
        }
    }
    vfs_close(f);
    return nullptr;
}
