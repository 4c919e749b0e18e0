/*
 * Reads a GIF file block by block and turns its first picture into a 32-bit pixmap. gif_load opens
 * the file and calls gif_read, which takes the header and then loops over extensions and images,
 * handing each image to gif_read_image and collecting the results in a growing array. The readers
 * share one file position, so the order of their calls is the file format itself. A failure frees
 * what was built, returns null and leaves its reason in gif_last_error, which gif_load puts into
 * words.
 */
#include "image/gif.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "image/lzw.h"

// Set on failure and cleared only by gif_load; after a successful direct call of gif_read it may
// still hold an older code.
int32_t gif_last_error = 0;

// One byte, or -1 at the end of the file (the file API's single-value reads
// cannot tell).
static int get8(vfs_file* f) {
    uint8_t b = 0;
    return vfs_read(&b, 1, 1, f) == 1 ? b : -1;
}

// Low byte first. A full value is 0..65535, so -1 can only mean that the file ended.
static int get16(vfs_file* f) {
    const int lo = get8(f);
    const int hi = get8(f);
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
}

// Returns 0 so that a reader can report the end of the file and fail in one statement.
static int truncated() {
    std::printf("[GIF] unexpected end of file\n");
    gif_last_error = GIF_ERR_TRUNCATED;
    return 0;
}

// count comes from 2 << (0..7), so it is 2 to 256. Red goes in the lowest byte and alpha is full:
// 1, 2, 3 becomes 0xFF030201.
static int read_palette(vfs_file* f, uint32_t* palette, int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t rgb[3];
        if (vfs_read(rgb, 3, 1, f) != 1) return truncated();
        palette[i] = rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFFu << 24;
    }
    return 1;
}

// Skips or prints the sub-blocks of an extension; 0 when the file ends first.
static int read_sub_blocks(vfs_file* f, bool print) {
    // A length is one byte, so a sub-block has at most 255 bytes and fits.
    uint8_t scratch[256];
    for (;;) {
        const int length = get8(f);
        if (length < 0) return truncated();
        if (length == 0) return 1;
        if (vfs_read(scratch, 1, length, f) != length) return truncated();
        if (print)
            for (int i = 0; i < length; ++i) std::printf("%c", scratch[i]);
    }
}

// The most values LZW data of `bytes` bytes can hold: the k-th code after a
// clear spells at most k bytes, and no string is longer than the table, so
// a picture bigger than this cannot be complete and is refused before its
// block is allocated.
static uint64_t lzw_capacity(uint64_t bytes) {
    // Counts codes at 3 bits each, the shortest allowed for. Three bytes hold 8 codes, which spell
    // at most 1 + 2 + ... + 8 = 36 values.
    const uint64_t codes = bytes * 8 / 3;
    const uint64_t ramp = 4096;
    if (codes <= ramp) return codes * (codes + 1) / 2;
    return ramp * (ramp + 1) / 2 + (codes - ramp) * (ramp + 2);
}

// Interlaced rows arrive in four passes: every 8th row from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
static int deinterlace(gif_image* img) {
    const size_t w = size_t(img->width);
    // A second block is needed because rows move in both directions. With a height of 5 the stored
    // rows belong at 0, 4, 2, 1, 3.
    auto* ordered = static_cast<uint8_t*>(mem_alloc(int32_t(w * size_t(img->height))));
    // The image is unchanged here and still owns its old pixels, so the caller can free it as
    // usual.
    if (!ordered) return 0;
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    const uint8_t* src = img->pixels;
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < img->height; y += step[pass]) {
            std::memcpy(ordered + size_t(y) * w, src, w);
            src += w;
        }
    mem_free(img->pixels);
    img->pixels = ordered;
    return 1;
}

// Also takes an image that is only partly built. Early failures get here before pixels is
// assigned, so the null test counts on mem_alloc returning zeroed memory.
static void free_image(gif_image* img) {
    if (!img) return;
    if (img->pixels) mem_free(img->pixels);
    mem_free(img);
}

// Expects the ',' that starts an image to have been read already. The caller owns the result, and
// on null gif_last_error is set.
gif_image* gif_read_image(vfs_file* f) {
    auto* img = static_cast<gif_image*>(mem_alloc(sizeof(gif_image)));
    if (!img) {
        gif_last_error = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    // The initialisers run from left to right, which matches the order of the fields in the file.
    const int left = get16(f), top = get16(f), width = get16(f), height = get16(f);
    const int flags = get8(f);
    if (left < 0 || top < 0 || width < 0 || height < 0 || flags < 0) {
        truncated();
        free_image(img);
        return nullptr;
    }
    img->left = left;
    img->top = top;
    img->width = width;
    img->height = height;
    img->image_flags = uint8_t(flags);

    // In 64 bits, since 65535 x 65535 does not fit in 32.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    const uint32_t size = vfs_size(f);
    const int here = vfs_tell(f);
    // A failed tell or a position at or past the end counts as nothing left. The local palette, if
    // there is one, is still included, so the limit errs on the generous side.
    const uint64_t remaining = here >= 0 && uint32_t(here) < size ? size - uint32_t(here) : 0;
    if (count > lzw_capacity(remaining)) {
        truncated();
        free_image(img);
        return nullptr;
    }
    // mem_alloc counts in 32 bits and may add slack of its own.
    if (count > uint64_t(INT32_MAX - 4096)) {
        free_image(img);
        gif_last_error = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    img->pixels = static_cast<uint8_t*>(mem_alloc(int32_t(count)));
    if (!img->pixels) {
        free_image(img);
        gif_last_error = GIF_ERR_NO_MEMORY;
        return nullptr;
    }

    // The top bit announces a local palette and the low three bits its size: 2 gives 8 colours.
    // Without one colour_count is not set here, and gif_load takes a count of 0 as the sign to use
    // the global palette.
    if (flags & 0x80) {
        img->colour_count = 2 << (flags & 7);
        std::printf("[GIF] reading local palette with %d colors\n", img->colour_count);
        if (!read_palette(f, img->palette, img->colour_count)) {
            free_image(img);
            return nullptr;
        }
    }

    // Maps each value to itself, so pixels holds palette indices; gif_load looks the colours up
    // later.
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    const int result = lzw_decode(f, img->pixels, identity, width, height);
    if (result & LZW_FAILED) {
        if (result != LZW_BAD_CODE_SIZE) std::printf("[GIF] damaged LZW data\n");
        free_image(img);
        gif_last_error = GIF_ERR_LZW;
        return nullptr;
    }
    // The block terminator, unless the data already ended on it.
    const int terminator = get8(f);
    // A nonzero byte already belongs to the next block, so it is put back for gif_read's loop. At
    // the end of the file there is nothing to put back.
    if (terminator > 0) vfs_seek(f, -1, 1);

    // Rows can be reordered only once all of them are decoded, as the passes spread over the whole
    // height.
    if ((flags & 0x40) && !deinterlace(img)) {
        free_image(img);
        gif_last_error = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    return img;
}

// Frees the images before the array that points to them. Null is accepted, and so is a file
// without images, which gif_read passes when it fails early.
void gif_free(gif_file* gif) {
    if (!gif) return;
    for (int i = 0; i < gif->image_count; ++i) free_image(gif->images[i]);
    if (gif->images) mem_free(gif->images);
    mem_free(gif);
}

// Appends an image, growing the array by one.
static int append_image(gif_file* gif, gif_image* img) {
    auto* grown =
        static_cast<gif_image**>(mem_alloc(int32_t(sizeof(gif_image*)) * (gif->image_count + 1)));
    // Nothing has changed yet: the old array stays valid and img still belongs to the caller, who
    // must free it.
    if (!grown) return 0;
    if (gif->images) {
        std::memcpy(grown, gif->images, sizeof(gif_image*) * size_t(gif->image_count));
        mem_free(gif->images);
    }
    gif->images = grown;
    gif->images[gif->image_count++] = img;
    return 1;
}

// The caller owns the result and releases it with gif_free. The file is left open in every case.
gif_file* gif_read(vfs_file* f) {
    char signature[4] = {};
    for (int i = 0; i < 3; ++i) {
        const int b = get8(f);
        // A missing byte becomes 0, so an empty file fails the signature test and is reported as
        // GIF_ERR_SIGNATURE, not as truncated.
        signature[i] = char(b < 0 ? 0 : b);
    }
    std::printf("[GIF] signature: '%s'\n", signature);
    if (std::memcmp(signature, "GIF", 3) != 0) {
        gif_last_error = GIF_ERR_SIGNATURE;
        return nullptr;
    }
    // The version is stored and printed but not compared, so any three bytes pass.
    char version[4] = {};
    for (int i = 0; i < 3; ++i) {
        const int b = get8(f);
        version[i] = char(b < 0 ? 0 : b);
    }
    std::printf("[GIF] version: '%s'\n", version);

    auto* gif = static_cast<gif_file*>(mem_alloc(sizeof(gif_file)));
    if (!gif) {
        gif_last_error = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    std::memcpy(gif->version, version, 4);

    const int width = get16(f), height = get16(f);
    const int flags = get8(f), background = get8(f), aspect = get8(f);
    // One test is enough for all the header fields, since each read gives -1 once the file has
    // ended.
    if (width < 0 || height < 0 || flags < 0 || background < 0 || aspect < 0) {
        truncated();
        gif_free(gif);
        return nullptr;
    }
    std::printf("[GIF] (width,height) = (%d,%d)\n", width, height);
    int colour_count = 0;
    if (flags & 0x80) {
        colour_count = 2 << (flags & 7);
        std::printf("[GIF] reading global palette with %d colors\n", colour_count);
        if (!read_palette(f, gif->palette, colour_count)) {
            // read_palette has set the error code through truncated already.
            gif_free(gif);
            return nullptr;
        }
    }

    for (;;) {
        const int b = get8(f);
        if (b < 0 || b == ';') break; // a missing trailer ends the file just the same
        if (b == '!') {
            const int label = get8(f);
            int ok = 1;
            if (label < 0) {
                ok = truncated();
            } else if (label == 0xF9) {
                std::printf("[GIF] skipping Graphical Control Extension\n");
                ok = read_sub_blocks(f, false);
            } else if (label == 0x01 || label == 0xFF) {
                std::printf("[GIF] skipping Application / Plain Text Extension\n");
                ok = read_sub_blocks(f, false);
            } else if (label == 0xFE) {
                std::printf("[GIF] printing Comment Extension\n");
                ok = read_sub_blocks(f, true);
                std::printf("\n");
            }
            if (!ok) {
                gif_free(gif);
                return nullptr;
            }
        } else if (b == ',') {
            std::printf("[GIF] reading image\n");
            gif_image* img = gif_read_image(f);
            // One unreadable picture fails the whole file, even when earlier ones were decoded.
            if (!img) {
                gif_free(gif);
                return nullptr;
            }
            if (!append_image(gif, img)) {
                // img is not in the array yet, so gif_free would miss it.
                free_image(img);
                gif_free(gif);
                gif_last_error = GIF_ERR_NO_MEMORY;
                return nullptr;
            }
        } else {
            // An unknown byte is passed over and the loop tries the next one, so stray bytes
            // between blocks do no more than print a line.
            std::printf("[GIF] unknown type (0x%2x)\n", b);
        }
    }

    gif->width = width;
    gif->height = height;
    gif->colour_count = colour_count;
    gif->background = background;
    gif->screen_flags = uint8_t(flags);
    std::printf("[GIF] Finished reading\n");
    return gif;
}

// The words a load failure gives for a picture the reader refused.
static const char* refusal(int32_t code) {
    switch (code) {
    case GIF_ERR_NO_MEMORY:
        return "out of memory";
    case GIF_ERR_LZW:
        return "damaged GIF picture (its compressed pixels)";
    case GIF_ERR_SIGNATURE:
        return "not a GIF picture";
    case GIF_ERR_NO_PALETTE:
        return "GIF picture without colours";
    case GIF_ERR_NO_IMAGE:
        return "GIF file without a picture";
    case GIF_ERR_TRUNCATED:
        return "GIF picture cut short";
    default:
        return "damaged GIF picture";
    }
}

// Returns a new pixmap that the caller owns, made from the first image alone; its offset and the
// screen size are not used.
pixmap* gif_load(const char* name) {
    vfs_file* f = vfs_open(name, "rb");
    if (!f) {
        gif_last_error = GIF_ERR_NO_FILE;
        return nullptr;
    }
    gif_last_error = 0; // so a refusal below is named by its own code
    gif_file* gif = gif_read(f);
    // Closed before the result is tested, so both outcomes share it; the decoded file lives in its
    // own memory.
    vfs_close(f);
    if (!gif) {
        vfs_note_failure(name, refusal(gif_last_error));
        return nullptr;
    }
    if (gif->image_count == 0) {
        gif_free(gif);
        gif_last_error = GIF_ERR_NO_IMAGE;
        vfs_note_failure(name, refusal(gif_last_error));
        return nullptr;
    }
    // Borrowed from gif, like the palette below, so gif must not be freed until the pixels are
    // copied.
    const gif_image* img = gif->images[0];
    // The picture's own palette comes before the global one; with neither, the indices have no
    // colours and the load fails.
    const uint32_t* colours = img->colour_count > 0   ? img->palette
                              : gif->colour_count > 0 ? gif->palette
                                                      : nullptr;
    if (!colours) {
        gif_free(gif);
        gif_last_error = GIF_ERR_NO_PALETTE;
        vfs_note_failure(name, refusal(gif_last_error));
        return nullptr;
    }
    pixmap* pm = pixmap_create(img->width, img->height, 0);
    if (!pm) {
        gif_free(gif);
        vfs_note_failure(name, pixmap_error_text());
        return nullptr;
    }
    // The decoded indices are packed without gaps, so one pointer runs through all rows, while
    // each destination row is found through pm->rows.
    const uint8_t* src = img->pixels;
    for (int32_t y = 0; y < img->height; ++y) {
        uint32_t* row = pm->pixels + pm->rows[y];
        for (int32_t x = 0; x < img->width; ++x) row[x] = colours[*src++];
    }
    gif_free(gif);
    return pm;
}
