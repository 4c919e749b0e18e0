/*
 * Encodes an indexed picture as a complete GIF file in memory. gif_encode writes the header,
 * colour table, optional comment and image descriptor, then appends what gif_lzw_encode makes of
 * the pixels. The LZW coder sends its codes through bit_sink, which packs them into bytes. Their
 * width has to grow in step with the decoder's, as nothing in the data announces a change.
 */
#include "gif_writer.h"

#include <algorithm>

namespace {

struct bit_sink {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;

    // Fewer than 8 bits stay in acc between calls, so a code of up to 12 bits fits easily. Codes
    // 4, 1 and 5 at 3 bits each make 4 + 8 + 320 = 332: put sends byte 76 and flush byte 1.
    void put(int code, int width) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(uint8_t(acc & 255));
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        if (bits > 0) bytes.push_back(uint8_t(acc & 255));
        acc = 0;
        bits = 0;
    }
};

void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 255));
    out.push_back(uint8_t((v >> 8) & 255));
}

// Bits needed for a table of n colours: the table holds 2^bits entries.
int table_bits(size_t n) {
    // The smallest table has 2 entries, even for one colour; 129 colours already need 8 bits.
    int bits = 1;
    while ((size_t(1) << bits) < n) ++bits;
    return bits;
}

// Pads with black, since the file states only the power of two and a reader takes that many
// entries.
void put_table(std::vector<uint8_t>& out, const std::vector<rgb>& palette, int bits) {
    for (int i = 0; i < (1 << bits); ++i) {
        const rgb c = i < int(palette.size()) ? palette[i] : rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

} // namespace

// Extends prefix while the table knows the longer string, else sends it and records the extension.
// Indices 1 1 1 with a code size of 2 (clear 4, end 5, first_free 6) give codes 4, 1, 6, 5: the
// pair 1 1 becomes entry 6 and matches at once.
std::vector<uint8_t> gif_lzw_encode(const std::vector<uint8_t>& indices, int min_code_size) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    const int first_free = clear + 2;
    constexpr int max_codes = 4096;

    // child[code * 256 + byte] is the code of string(code) + byte, 0 for none
    // (no string ever gets code 0 as an extension: codes below first_free are
    // roots).
    std::vector<uint16_t> child(size_t(max_codes) * 256, 0);
    std::vector<int> used; // entries to forget at the next clear
    int next = first_free;
    int width = min_code_size + 1;
    bit_sink sink;

    // The decoder defines its first entry one code after us; so it widens
    // when our count of defined entries, before this code, reaches 2^width.
    auto emit = [&](int code) {
        sink.put(code, width);
        if (next >= (1 << width) && width < 12) ++width;
    };
    auto reset = [&] {
        // Clearing just the slots in use avoids a pass over all 1,048,576.
        for (int slot : used) child[size_t(slot)] = 0;
        used.clear();
        next = first_free;
        width = min_code_size + 1;
    };

    emit(clear);
    if (!indices.empty()) {
        // The mask keeps an index too large for the code size within the roots.
        int prefix = indices[0] & (clear - 1);
        for (size_t i = 1; i < indices.size(); ++i) {
            const int c = indices[i] & (clear - 1);
            const size_t slot = size_t(prefix) * 256 + c;
            if (child[slot]) {
                prefix = child[slot];
                continue;
            }
            emit(prefix);
            // The clear code still goes out at the old width, so it comes before reset. Pixel c is
            // not lost: it starts the next string.
            if (next >= max_codes - 1) {
                emit(clear);
                reset();
            } else {
                child[slot] = uint16_t(next++);
                used.push_back(int(slot));
            }
            prefix = c;
        }
        emit(prefix);
    }
    sink.put(end, width);
    sink.flush();

    std::vector<uint8_t> out;
    out.push_back(uint8_t(min_code_size));
    // A sub-block's length is one byte, and length 0 marks the end.
    for (size_t at = 0; at < sink.bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, sink.bytes.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), sink.bytes.begin() + at, sink.bytes.begin() + at + n);
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> gif_encode(const indexed_image& img, const gif_options& opt) {
    if (img.width <= 0 || img.height <= 0 || img.width > 65535 || img.height > 65535 ||
        img.palette.empty() || img.palette.size() > 256 ||
        img.index.size() != size_t(img.width) * img.height)
        return {};
    const int bits = table_bits(img.palette.size());
    // Extensions belong to 89a, so an 87a file drops the comment.
    const bool comment = opt.version_89a && !opt.comment.empty();

    std::vector<uint8_t> out = {'G', 'I', 'F', '8', uint8_t(opt.version_89a ? '9' : '7'), 'a'};
    put16(out, img.width);
    put16(out, img.height);
    // Colour resolution 8 bits; the table size in the low bits.
    out.push_back(uint8_t((opt.local_table ? 0x00 : 0x80) | 0x70 | (bits - 1)));
    out.push_back(0); // background colour index
    out.push_back(0); // no aspect ratio given
    if (!opt.local_table) put_table(out, img.palette, bits);

    if (comment) {
        out.insert(out.end(), {0x21, 0xFE});
        for (size_t at = 0; at < opt.comment.size(); at += 255) {
            const size_t n = std::min<size_t>(255, opt.comment.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), opt.comment.begin() + at, opt.comment.begin() + at + n);
        }
        out.push_back(0);
    }

    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, img.width);
    put16(out, img.height);
    // A local table of 128 entries gives 0x80 | 6 = 0x86.
    out.push_back(uint8_t(opt.local_table ? 0x80 | (bits - 1) : 0x00));
    if (opt.local_table) put_table(out, img.palette, bits);

    // GIF allows no code size below 2, even for a two-colour table.
    const std::vector<uint8_t> data = gif_lzw_encode(img.index, std::max(2, bits));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(';');
    return out;
}
