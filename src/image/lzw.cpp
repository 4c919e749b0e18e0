#include "image/lzw.h"

#include <cstddef>

// Decoder state: one decode at a time, fixed tables, nothing allocated.
static vfs_file* source;
static int code_size;
static int clear_code;
static int end_code;
static int first_free;
static int next_slot;
static int code_width;
static int width_limit;
static uint16_t prefix[4096];
static uint8_t suffix[4096];
// A string is at most one byte per table entry plus the byte a
// not-yet-defined code adds.
static uint8_t stack[4096 + 2];
static uint8_t block[255];
static int bytes_left;
static int block_pos;
static bool data_ended; // terminator or end of file met
static uint32_t bit_buffer;
static int bits_left;

static const uint16_t MASKS[13] = {0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F,
                                   0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Loads the next sub-block; false once the data has ended.
static bool refill() {
    if (data_ended) return false;
    uint8_t length = 0;
    if (vfs_read(&length, 1, 1, source) != 1 || length == 0) {
        data_ended = true;
        return false;
    }
    const int got = vfs_read(block, 1, length, source);
    if (got <= 0) {
        data_ended = true;
        return false;
    }
    if (got < length) data_ended = true; // use what the file still had
    bytes_left = got;
    block_pos = 0;
    return true;
}

// The next code, least-significant bit first; -1 when the data runs out.
static inline int next_code() {
    while (bits_left < code_width) {
        if (bytes_left == 0 && !refill()) return -1;
        bit_buffer |= uint32_t(block[block_pos++]) << bits_left;
        --bytes_left;
        bits_left += 8;
    }
    const int c = int(bit_buffer & MASKS[code_width]);
    bit_buffer >>= code_width;
    bits_left -= code_width;
    return c;
}

static void reset_widths() {
    code_width = code_size + 1;
    width_limit = 1 << code_width;
    next_slot = first_free;
}

int lzw_decode(vfs_file* f, uint8_t* out, const uint8_t* table, int width, int height) {
    uint8_t size_byte = 0;
    if (vfs_read(&size_byte, 1, 1, f) != 1) return LZW_DATA_TOO_SHORT;
    if (size_byte < 2 || size_byte > 9) return LZW_BAD_CODE_SIZE;

    source = f;
    code_size = size_byte;
    clear_code = 1 << code_size;
    end_code = clear_code + 1;
    first_free = clear_code + 2;
    reset_widths();
    bytes_left = 0;
    block_pos = 0;
    data_ended = false;
    bit_buffer = 0;
    bits_left = 0;

    const size_t limit = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    size_t pos = 0;
    int old_code = 0;
    int first_byte = 0;
    // The stream may begin without a clear code; it starts as if after one.
    bool after_clear = true;

    for (;;) {
        const int c = next_code();
        if (c < 0) return pos >= limit ? LZW_OK : LZW_DATA_TOO_SHORT;
        if (c == end_code) return LZW_OK;
        if (c == clear_code) {
            reset_widths();
            after_clear = true;
            continue;
        }
        if (after_clear) {
            // The first code after a clear is a root; anything else reads as 0.
            const int root = c < next_slot ? c : 0;
            if (root > 255) return LZW_BAD_LITERAL;
            old_code = first_byte = root;
            if (pos < limit) out[pos] = table[root];
            ++pos;
            after_clear = false;
            continue;
        }

        int code = c;
        int depth = 0;
        if (code >= next_slot) {
            // Only the code this very step defines may be used before it exists.
            if (code > next_slot) return LZW_UNDEFINED_CODE;
            stack[depth++] = uint8_t(first_byte);
            code = old_code;
        }
        // Every entry's prefix is an older entry, so this walk ends.
        while (code >= first_free) {
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        if (code > 255) return LZW_BAD_LITERAL;
        stack[depth++] = uint8_t(code);

        if (next_slot < width_limit) {
            first_byte = code;
            suffix[next_slot] = uint8_t(code);
            prefix[next_slot] = uint16_t(old_code);
            ++next_slot;
            old_code = c;
        }
        if (next_slot >= width_limit && code_width < 12) {
            width_limit <<= 1;
            ++code_width;
        }

        if (pos + size_t(depth) <= limit) {
            uint8_t* dst = out + pos;
            pos += size_t(depth);
            while (depth > 0) *dst++ = table[stack[--depth]];
        } else {
            // The tail past the block is dropped; decoding goes on to the end code.
            while (depth > 0) {
                const uint8_t v = table[stack[--depth]];
                if (pos < limit) out[pos] = v;
                ++pos;
            }
        }
    }
}
