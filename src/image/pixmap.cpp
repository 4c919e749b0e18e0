#include "image/pixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "base/mem.h"

uint32_t pixmap_put_misses = 0;

static int32_t last_error = PIXMAP_OK;

// Brings in the whole pages of a new block at once. Fresh memory is paged in
// as it is first touched, one fault a page, and in a virtual machine a fault
// can cost 10 microseconds or more: a 320x240 frame is 75 of them. One call
// does the same work for a tenth of that. A kernel without it (before Linux
// 5.14) refuses, and the pages come in as they are touched.
static void prefault(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p, (void)bytes;
#endif
}

pixmap* pixmap_create(int32_t width, int32_t height, uint32_t flags) {
    // Pixel indices are 32-bit (rows[]), so a surface must fit in them; a
    // reader handed absurd sizes by a damaged file fails here like a full heap.
    if (width < 0 || height < 0 || int64_t{width} * height > INT32_MAX) {
        last_error = PIXMAP_ERR_NO_MEMORY;
        return nullptr;
    }
    // Pixmaps use the plain heap, not the accounting helpers.
    auto* pm = static_cast<pixmap*>(std::malloc(sizeof(pixmap)));
    if (!pm) {
        last_error = PIXMAP_ERR_NO_MEMORY;
        return nullptr;
    }
    pm->rows = nullptr;
    pm->zbuffer = nullptr;
    pm->pixels = nullptr;
    pm->spare = nullptr;
    const size_t count = size_t(width) * size_t(height);
    pm->pixels = static_cast<uint32_t*>(std::malloc(count * 4));
    if (!pm->pixels) {
        std::free(pm);
        last_error = PIXMAP_ERR_NO_MEMORY;
        return nullptr;
    }
    prefault(pm->pixels, count * 4);
    if (flags & PIXMAP_ZBUFFER) {
        pm->zbuffer = static_cast<int32_t*>(std::malloc(count * 4));
        if (!pm->zbuffer) {
            std::free(pm->pixels);
            std::free(pm);
            last_error = PIXMAP_ERR_NO_MEMORY;
            return nullptr;
        }
    }
    pm->rows = static_cast<int32_t*>(std::malloc(size_t(height) * 4));
    if (!pm->rows) {
        std::free(pm->zbuffer);
        std::free(pm->pixels);
        std::free(pm);
        last_error = PIXMAP_ERR_NO_MEMORY;
        return nullptr;
    }
    int32_t start = 0;
    for (int32_t y = 0; y < height; ++y) {
        pm->rows[y] = start;
        start += width;
    }
    if (flags & PIXMAP_CLEAR) {
        mem_fill_words(pm->pixels, 0xFF000000u, uint32_t(count));
        if (flags & PIXMAP_ZBUFFER) mem_fill_words(pm->zbuffer, 0x7FFFFFFF, uint32_t(count));
    }
    pm->flags = flags;
    pm->width = width;
    pm->height = height;
    return pm;
}

void pixmap_put_pixel(pixmap* pm, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= pm->width || y >= pm->height) {
        ++pixmap_put_misses;
        return;
    }
    pm->pixels[pm->rows[y] + x] = colour;
}

void pixmap_fill_rect(pixmap* pm, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    // The ends are worked out in 64 bits so a far-off rectangle cannot wrap.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = int32_t(std::min(int64_t{x} + w, int64_t{pm->width}));
    const int32_t y1 = int32_t(std::min(int64_t{y} + h, int64_t{pm->height}));
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    // Rows have no padding, so full-width rows are one run.
    if (x0 == 0 && x1 == pm->width) {
        mem_fill_words(pm->pixels + pm->rows[y0], colour, uint32_t(x1) * uint32_t(y1 - y0));
        return;
    }
    for (int32_t r = y0; r < y1; ++r)
        mem_fill_words(pm->pixels + pm->rows[r] + x0, colour, uint32_t(x1 - x0));
}

blit_rect pixmap_clip_blit(int32_t dst_width, int32_t dst_height, int32_t dx_in, int32_t dy_in,
                           int32_t src_width, int32_t src_height, int32_t sx_in, int32_t sy_in,
                           int32_t w, int32_t h) {
    const blit_rect none{0, 0, 0, 0, 0, 0};
    if (w <= 0 || h <= 0) return none;
    // 64-bit arithmetic: no corner or end can wrap, whatever the caller asks.
    int64_t dx = dx_in, dy = dy_in, sx = sx_in, sy = sy_in;
    int64_t sx1 = sx + w, sy1 = sy + h;
    if (sx < 0) dx -= sx, sx = 0;
    if (sy < 0) dy -= sy, sy = 0;
    sx1 = std::min(sx1, int64_t{src_width});
    sy1 = std::min(sy1, int64_t{src_height});
    if (sx1 - sx <= 0 || sy1 - sy <= 0) return none;
    int64_t dx1 = dx + (sx1 - sx), dy1 = dy + (sy1 - sy);
    if (dx < 0) sx -= dx, dx = 0;
    if (dy < 0) sy -= dy, dy = 0;
    if (dx1 > dst_width) sx1 -= dx1 - dst_width, dx1 = dst_width;
    if (dy1 > dst_height) sy1 -= dy1 - dst_height, dy1 = dst_height;
    const int64_t run = sx1 - sx, count = sy1 - sy;
    if (run <= 0 || count <= 0 || dx1 - dx <= 0 || dy1 - dy <= 0) return none;
    return {int32_t(dx), int32_t(dy), int32_t(sx), int32_t(sy), int32_t(run), int32_t(count)};
}

void pixmap_blit(pixmap* dst, int32_t dx, int32_t dy, const pixmap* src, int32_t sx, int32_t sy,
                 int32_t w, int32_t h) {
    const blit_rect r =
        pixmap_clip_blit(dst->width, dst->height, dx, dy, src->width, src->height, sx, sy, w, h);
    if (r.w <= 0 || r.h <= 0) return;
    if (src->flags & PIXMAP_ALPHA) {
        for (int32_t k = 0; k < r.h; ++k) {
            const uint32_t* s = src->pixels + src->rows[r.sy + k] + r.sx;
            uint32_t* d = dst->pixels + dst->rows[r.dy + k] + r.dx;
            for (int32_t i = 0; i < r.w; ++i) {
                const uint32_t sp = s[i], dp = d[i], a = sp >> 24;
                uint32_t out = dp & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t sb = (sp >> shift) & 0xFF, db = (dp >> shift) & 0xFF;
                    out |= ((a * sb + (255 - a) * db) / 255) << shift;
                }
                d[i] = out;
            }
        }
        return;
    }
    // memmove: a pixmap blitted onto itself stays defined. Rows have no
    // padding, so whole rows of equally wide pixmaps are one block.
    if (r.w == src->width && r.w == dst->width) {
        std::memmove(dst->pixels + dst->rows[r.dy], src->pixels + src->rows[r.sy],
                     size_t(r.w) * size_t(r.h) * 4);
        return;
    }
    for (int32_t k = 0; k < r.h; ++k)
        std::memmove(dst->pixels + dst->rows[r.dy + k] + r.dx,
                     src->pixels + src->rows[r.sy + k] + r.sx, size_t(r.w) * 4);
}

const char* pixmap_error_text() {
    const int32_t code = last_error;
    last_error = PIXMAP_OK;
    switch (code) {
    case PIXMAP_OK:
        return "No error, so far...";
    case PIXMAP_ERR_NO_MEMORY:
        return "No memory available";
    case PIXMAP_ERR_BAD_MATCH:
        return "Bad matching pixmaps";
    case PIXMAP_ERR_NO_FILE:
        return "No such file";
    case PIXMAP_ERR_BAD_FILE:
        return "Invalid PIXMAP file";
    default:
        return "Ambiguous error...";
    }
}
