#include "image/pcx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/mem.h"

int32_t pcx_last_error = 0;
int32_t pcx_verbose = 1;

// The bytes after the header, a block at a time: read one by one through the
// file API, they cost more than the decoding itself.
namespace {
struct byte_source {
    explicit byte_source(vfs_file* file) : f(file) {}
    vfs_file* f;
    int32_t at = 0, end = 0;
    uint8_t block[4096];
    // One byte, or -1 at the end of the file.
    int get() {
        if (at == end) {
            at = 0;
            end = vfs_read(block, 1, int(sizeof block), f);
            if (end <= 0) {
                end = 0;
                return -1;
            }
        }
        return block[at++];
    }
};
} // namespace

void pcx_image_free(pcx_image* img) {
    if (!img) return;
    if (img->header) mem_free(img->header);
    if (img->data) mem_free(img->data);
    mem_free(img);
}

static pcx_image* fail(pcx_image* img, int32_t code) {
    pcx_image_free(img);
    pcx_last_error = code;
    return nullptr;
}

static pcx_image* short_pixels(pcx_image* img) {
    if (pcx_verbose) std::printf("[PCX] file ends inside the pixel data\n");
    return fail(img, PCX_ERR_SHORT_READ);
}

// One plane of palette indices, one byte a pixel from dst on: a single
// run-length stream over the whole picture, runs crossing row ends; each row
// carries row_bytes bytes of which the first width are pixels and the rest
// padding.
static bool decode_paletted(byte_source* in, const pcx_image* img, uint32_t row_bytes,
                            uint8_t* dst) {
    const uint64_t total = uint64_t(row_bytes) * uint64_t(img->height);
    const uint32_t width = uint32_t(img->width);
    uint64_t i = 0;
    uint32_t x = 0;
    auto store = [&](uint8_t v) {
        if (x < width) *dst++ = v;
        if (++x == row_bytes) x = 0;
        ++i;
    };
    while (i < total) {
        const int b = in->get();
        if (b < 0) return false;
        if (b >= 0xC0) {
            const int v = in->get();
            if (v < 0) return false;
            for (int count = b - 0xC0; count > 0 && i < total; --count) store(uint8_t(v));
        } else {
            store(uint8_t(b));
        }
    }
    return true;
}

// Three planes (red, green, blue) per row, into pixels of `stride` bytes from
// dst on (red first), rows without padding. A run that outlasts its plane row
// is not continued into the next plane: its remaining count waits and is
// added to the next run of the same row.
static bool decode_rgb(byte_source* in, const pcx_image* img, uint32_t row_bytes, uint8_t* dst,
                       uint32_t stride) {
    const uint32_t width = uint32_t(img->width);
    for (int32_t y = 0; y < img->height; ++y) {
        uint32_t carried = 0;
        for (int plane = 0; plane < 3; ++plane) {
            uint8_t* out = dst + size_t(y) * width * stride + plane;
            uint32_t stored = 0;
            while (stored < row_bytes) {
                const int b = in->get();
                if (b < 0) return false;
                if (b > 0xC0) {
                    carried += uint32_t(b - 0xC0);
                    const int v = in->get();
                    if (v < 0) return false;
                    for (; carried > 0 && stored < row_bytes; --carried, ++stored)
                        if (stored < width) out[size_t(stored) * stride] = uint8_t(v);
                } else {
                    if (stored < width) out[size_t(stored) * stride] = uint8_t(b);
                    ++stored;
                }
            }
        }
    }
    return true;
}

// The separator byte (12), then red, green, blue for 256 entries.
static bool read_palette(byte_source* in, pcx_image* img) {
    if (in->get() < 0) return false;
    for (uint32_t& entry : img->palette) {
        const int r = in->get(), g = in->get(), b = in->get();
        if (r < 0 || g < 0 || b < 0) return false;
        entry = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    }
    return true;
}

// A new image with the header read and checked (kind, size, the length of a
// stored row in *row_bytes); null, with the failure set, if it is not one we
// read or the file is too short for the picture it announces.
static pcx_image* read_header(vfs_file* f, uint32_t* row_bytes) {
    if (!f) return fail(nullptr, PCX_ERR_NO_FILE);
    auto* img = static_cast<pcx_image*>(mem_alloc(sizeof(pcx_image)));
    if (!img) return fail(nullptr, PCX_ERR_NO_MEMORY);
    img->header = static_cast<uint8_t*>(mem_alloc(128));
    if (!img->header) return fail(img, PCX_ERR_NO_MEMORY);
    if (vfs_read(img->header, 128, 1, f) != 1) return fail(img, PCX_ERR_SHORT_READ);

    const uint8_t* h = img->header;
    if (h[0] != 10) {
        if (pcx_verbose) std::printf("[PCX] manufacturer: '%c'\n", h[0]);
        return fail(img, PCX_ERR_MANUFACTURER);
    }
    if (h[1] != 5) {
        if (pcx_verbose) std::printf("[PCX] warning! PCX Version not supported: '%c'\n", h[1]);
        return fail(img, PCX_ERR_UNSUPPORTED);
    }
    img->width = (h[8] | h[9] << 8) + 1;
    img->height = (h[10] | h[11] << 8) + 1;
    const int planes = h[65];
    if (planes == 1)
        img->kind = PCX_PALETTED;
    else if (planes == 3)
        img->kind = PCX_RGB;
    else
        return fail(img, PCX_ERR_UNSUPPORTED);

    // Rows are stored bytes_per_line long, padding included; a header that
    // gives less than the width (old writers leave it 0) means no padding.
    const uint32_t bytes_per_line = h[66] | h[67] << 8;
    *row_bytes = bytes_per_line > uint32_t(img->width) ? bytes_per_line : uint32_t(img->width);

    // A run pair stores at most 63 bytes, so a file too short to hold the
    // picture is refused before its block is allocated.
    const uint64_t encoded = uint64_t(*row_bytes) * uint64_t(img->height) * uint64_t(planes);
    const uint32_t size = vfs_size(f);
    const uint64_t available = size > 128 ? size - 128 : 0;
    if (encoded > available * 32) return short_pixels(img);

    const uint64_t bytes = uint64_t(img->width) * uint64_t(img->height) * uint64_t(planes);
    // mem_alloc counts in 32 bits and may add slack of its own.
    if (bytes > uint64_t(INT32_MAX - 4096)) return fail(img, PCX_ERR_NO_MEMORY);
    return img;
}

pcx_image* pcx_decode(vfs_file* f) {
    uint32_t row_bytes = 0;
    pcx_image* img = read_header(f, &row_bytes);
    if (!img) return nullptr;
    const int32_t planes = img->kind == PCX_RGB ? 3 : 1;
    img->data = static_cast<uint8_t*>(mem_alloc(img->width * img->height * planes));
    if (!img->data) return fail(img, PCX_ERR_NO_MEMORY);

    byte_source in{f};
    if (img->kind == PCX_RGB) {
        if (!decode_rgb(&in, img, row_bytes, img->data, 3)) return short_pixels(img);
        return img;
    }
    if (!decode_paletted(&in, img, row_bytes, img->data)) return short_pixels(img);
    if (!read_palette(&in, img)) return fail(img, PCX_ERR_SHORT_READ);
    return img;
}

// Pixmaps have no destroy: one that a failed load made goes back here.
static void discard(pixmap* pm) {
    std::free(pm->rows);
    std::free(pm->zbuffer);
    std::free(pm->pixels);
    std::free(pm);
}

// The words a load failure gives for a picture the reader refused.
static const char* refusal(int32_t code) {
    switch (code) {
    case PCX_ERR_NO_MEMORY:
        return "out of memory";
    case PCX_ERR_SHORT_READ:
        return "PCX picture cut short";
    case PCX_ERR_UNSUPPORTED:
        return "a PCX kind not read here (only version 5, with 1 or 3 planes)";
    case PCX_ERR_MANUFACTURER:
        return "not a PCX picture";
    default:
        return "damaged PCX picture";
    }
}

// The pixels are decoded straight into the pixmap: no second copy of the
// picture is made, and none is paged in.
pixmap* pcx_load(const char* name) {
    vfs_file* f = vfs_open(name, "rb");
    if (!f) {
        pcx_last_error = PCX_ERR_NO_FILE;
        return nullptr;
    }
    uint32_t row_bytes = 0;
    pcx_image* img = read_header(f, &row_bytes);
    pixmap* pm = img ? pixmap_create(img->width, img->height, 0) : nullptr;
    if (img && !pm) fail(img, PCX_ERR_NO_MEMORY), img = nullptr;
    if (!img) {
        vfs_close(f);
        vfs_note_failure(name, refusal(pcx_last_error));
        return nullptr;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(pm->pixels);
    byte_source in{f};
    bool ok;
    if (img->kind == PCX_RGB) {
        // Only red, green and blue are written; the alpha byte stays as the
        // new pixmap has it.
        ok = decode_rgb(&in, img, row_bytes, bytes, 4);
        if (!ok) short_pixels(img), img = nullptr;
    } else {
        // The indices first, one byte a pixel at the front of the pixmap,
        // then each becomes its colour from the last back, so no index is
        // overwritten before it is read.
        ok = decode_paletted(&in, img, row_bytes, bytes);
        if (!ok) {
            short_pixels(img), img = nullptr;
        } else if (!read_palette(&in, img)) {
            fail(img, PCX_ERR_SHORT_READ), img = nullptr;
            ok = false;
        } else {
            for (int32_t i = img->width * img->height - 1; i >= 0; --i)
                pm->pixels[i] = img->palette[bytes[i]];
        }
    }
    vfs_close(f);
    if (!ok) {
        discard(pm);
        vfs_note_failure(name, refusal(pcx_last_error));
        return nullptr;
    }
    pcx_image_free(img);
    return pm;
}
