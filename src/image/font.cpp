/*
 * Builds a 1-bit font block at compile time from drawn glyph sheets and draws text from it into
 * pixmaps. font_build parses the sheets into one glyph per code and then lays them out as an
 * offset table followed by records. glyph_draw finds a record through that table, text_draw moves
 * along by the width each glyph returns, and text_printf formats into a buffer for text_draw. The
 * one piece of changing state is text_target, which text_printf both reads and sets.
 */
#include "image/font.h"

#include <cstdarg>
#include <cstdio>

#include "image/font_glyphs.h"

namespace {

// A fault in the sheets stops the build: these throws can only run at compile time.
constexpr void sheet_check(bool ok) {
    if (!ok) throw "malformed glyph sheet";
}

// The codes that have a drawing; every other code gets an empty record.
constexpr bool font_drawn(int code) {
    return code == 7 || (code >= 10 && code <= 20) || code == 22 || (code >= 24 && code <= 27) ||
           (code >= 29 && code <= 127);
}

constexpr void put16(std::array<uint8_t, FONT_BYTES>& f, int at, int value) {
    f[at] = uint8_t(value & 0xFF);
    f[at + 1] = uint8_t((value >> 8) & 0xFF);
}

// One parsed glyph. Each row is a byte with the leftmost pixel in the top bit, which is why a
// glyph is at most 8 wide.
struct glyph_bits {
    int width = -1; // -1: no drawing
    std::array<uint8_t, 8> rows{};
};

constexpr std::array<uint8_t, FONT_BYTES> font_build() {
    std::array<glyph_bits, 256> glyphs{};
    for (const glyph_sheet& sheet : GLYPH_SHEETS) {
        for (int r = 0; r < 8; ++r) {
            const std::string_view row = sheet.rows[r];
            sheet_check(!row.empty() && row.front() == '|' && row.back() == '|');
            // Cells lie between bars, one for each code of the sheet. With "|##.|#|" the widths
            // are 3 and 1, and at ends on 7, the length of the row.
            size_t at = 1;
            for (const char c : sheet.codes) {
                const size_t bar = row.find('|', at);
                sheet_check(bar != std::string_view::npos);
                const int width = int(bar - at);
                sheet_check(width >= 1 && width <= 8);
                glyph_bits& g = glyphs[uint8_t(c)];
                if (r == 0) {
                    // The top row sets the width and the other seven must repeat it, so a ragged
                    // drawing or a code on two sheets stops the build.
                    sheet_check(g.width < 0); // each code drawn once
                    g.width = width;
                }
                sheet_check(g.width == width);
                uint8_t bits = 0;
                for (int k = 0; k < width; ++k) {
                    const char p = row[at + size_t(k)];
                    sheet_check(p == '#' || p == '.');
                    // The row "#.#" becomes 0xA0.
                    if (p == '#') bits |= uint8_t(0x80 >> k);
                }
                g.rows[size_t(r)] = bits;
                at = bar + 1;
            }
            sheet_check(at == row.size()); // no cell left over
        }
    }

    std::array<uint8_t, FONT_BYTES> f{};
    put16(f, 0, 8);
    int offset = FONT_RECORDS;
    for (int code = 0; code < 256; ++code) {
        const glyph_bits& g = glyphs[size_t(code)];
        // Works both ways: a listed code without a drawing fails, and so does a drawing for a code
        // not listed.
        sheet_check((g.width >= 0) == font_drawn(code));
        sheet_check(offset + 8 <= FONT_BYTES);
        put16(f, FONT_TABLE + 2 * code, offset);
        // Rows and bytes per row stay 0 from the initialiser, so glyph_draw's loops do not run and
        // the advance is 0.
        if (g.width < 0) { // empty: width 0, y offset 6, no rows
            put16(f, offset, 0);
            put16(f, offset + 2, 6);
            offset += 8;
            continue;
        }
        sheet_check(offset + 16 <= FONT_BYTES);
        put16(f, offset, g.width);
        put16(f, offset + 2, 0); // y offset
        put16(f, offset + 4, 8); // rows
        put16(f, offset + 6, 1); // bytes per row
        for (int r = 0; r < 8; ++r) f[size_t(offset + 8 + r)] = g.rows[size_t(r)];
        offset += 16;
    }
    // The 116 drawn codes take 16 bytes each and the 140 empty ones 8: 514 + 1856 + 1120 = 3490.
    // Changing font_drawn means changing FONT_BYTES too.
    sheet_check(offset == FONT_BYTES);
    return f;
}

// Reads back what put16 wrote, low byte first; the step through uint16_t lets the top bit become
// the sign.
int16_t font_s16(int at) {
    return int16_t(uint16_t(builtin_font[size_t(at)] | builtin_font[size_t(at) + 1] << 8));
}

} // namespace

// constinit forces font_build to run in the compiler, which is what turns a failed sheet_check
// into a build error.
constinit const std::array<uint8_t, FONT_BYTES> builtin_font = font_build();

pixmap* text_target = nullptr;

int32_t glyph_draw(pixmap* pm, int32_t x, int32_t y, uint32_t colour, int32_t code) {
    // Only the low byte names the glyph, taken unsigned: codes 128..255 (and
    // negative chars) have empty records instead of indexing before the table.
    const int record = font_s16(FONT_TABLE + 2 * (code & 0xFF));
    const int32_t width = font_s16(record);
    const int32_t y_offset = font_s16(record + 2);
    const int32_t rows = font_s16(record + 4);
    const int32_t row_bytes = font_s16(record + 6);
    const uint8_t* bits = builtin_font.data() + record + 8;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t k = 0; k < row_bytes; ++k) {
            const uint8_t byte = bits[r * row_bytes + k];
            for (int32_t j = 0; j < 8; ++j) {
                // Bits to the right of the glyph's width are padding in its last byte.
                if (8 * k + j >= width) break;
                if (byte & (0x80 >> j))
                    pixmap_put_pixel(pm, x + 8 * k + j, y + y_offset + r, colour);
            }
        }
    }
    return width;
}

int32_t text_draw(pixmap* pm, int32_t x, int32_t y, uint32_t colour, const char* text) {
    int32_t advance = 0;
    for (const char* p = text; *p; ++p) {
        // Made signed on every platform, so bytes from 128 up turn negative and fail the test
        // below.
        const auto c = static_cast<signed char>(*p);
        if (c >= 32) {
            advance += glyph_draw(pm, x + advance, y, colour, c);
        } else if (c == '\n') {
            y += FONT_LINE;
            advance = 0;
        }
    }
    return advance;
}

int32_t text_printf(pixmap* pm, int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
    if (!pm) pm = text_target;
    if (!pm) return 0;
    // Only the pointer is kept, so the pixmap must still exist when a later call passes null.
    text_target = pm;
    char buffer[1024]; // longer output is cut at 1023 characters
    va_list args;
    va_start(args, format);
    // The output is bounded and terminated, and text_draw relies on that terminator to stop.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return text_draw(pm, x, y, colour, buffer);
}
