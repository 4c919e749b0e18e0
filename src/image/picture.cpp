#include "image/picture.h"

#include <cstring>

#include "image/gif.h"
#include "image/pcx.h"
#include "vfs/vfs.h"

pixmap* picture_load(const char* name) {
    vfs_file* f = vfs_open(name, "rb");
    if (!f) return nullptr;
    unsigned char magic[3] = {};
    const int got = vfs_read(magic, 1, 3, f);
    vfs_close(f);
    if (got >= 1 && magic[0] == 10) return pcx_load(name);
    if (got == 3 && !std::memcmp(magic, "GIF", 3)) return gif_load(name);
    return nullptr;
}
