#include "image/font.h"
#include "keep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int s16(int at) {
    return int16_t(uint16_t(builtin_font[at] | builtin_font[at + 1] << 8));
}

// The advances of codes 32..127, in code order.
const std::vector<int> printable_widths = {
    6, 5, 6, 6, 6, 6, 6, 4, 5, 5, 5, 6, 4, 6, 4, 6, // space to slash
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 6, 6, 6, 6, // digits to question mark
    6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 6, 6, 8, 6, 6, // at sign to O
    6, 6, 6, 6, 5, 6, 6, 8, 6, 6, 6, 5, 6, 5, 6, 6, // P to underscore
    5, 6, 6, 6, 6, 6, 6, 6, 6, 3, 5, 6, 4, 8, 6, 6, // grave accent to o
    6, 6, 6, 6, 5, 6, 6, 8, 6, 6, 6, 6, 4, 6, 6, 6, // p to 127
};

bool drawn(int code) {
    return code == 7 || (code >= 10 && code <= 20) || code == 22 || (code >= 24 && code <= 27) ||
           (code >= 29 && code <= 127);
}

pixmap* blank(int w, int h) {
    return create(w, h, PIXMAP_CLEAR);
}

// The set pixels of a pixmap as rows of '#' and '.', for readable failures.
std::string picture(const pixmap* pm) {
    std::string s;
    for (int y = 0; y < pm->height; ++y) {
        for (int x = 0; x < pm->width; ++x)
            s += pm->pixels[y * pm->width + x] == 0xFFFFFFu ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(Font, BlockLayoutAndWidths) {
    EXPECT_EQ(s16(0), 8);
    int expected_offset = FONT_RECORDS;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const int rec = s16(FONT_TABLE + 2 * code);
        ASSERT_EQ(rec, expected_offset); // records in code order, back to back
        if (drawn(code)) {
            const int width = code >= 32 ? printable_widths[code - 32] : s16(rec);
            EXPECT_EQ(s16(rec), width);
            EXPECT_GT(width, 0);
            EXPECT_EQ(s16(rec + 2), 0);
            EXPECT_EQ(s16(rec + 4), 8);
            EXPECT_EQ(s16(rec + 6), 1);
            expected_offset += 16;
        } else {
            EXPECT_EQ(s16(rec), 0);
            EXPECT_EQ(s16(rec + 2), 6);
            EXPECT_EQ(s16(rec + 4), 0);
            EXPECT_EQ(s16(rec + 6), 0);
            expected_offset += 8;
        }
    }
    EXPECT_EQ(expected_offset, FONT_BYTES);
}

// Every glyph but the space shows something, within its advance, and two
// different printable codes never share a drawing.
TEST(Font, GlyphsAreDistinctAndInsideTheirAdvance) {
    std::vector<std::string> seen;
    for (int code = 33; code < 128; ++code) {
        SCOPED_TRACE(code);
        pixmap* pm = blank(10, 10);
        const int width = glyph_draw(pm, 0, 0, 0xFFFFFF, code);
        const std::string art = picture(pm);
        EXPECT_NE(art.find('#'), std::string::npos);
        for (int y = 0; y < 10; ++y)
            for (int x = width; x < 10; ++x) EXPECT_NE(pm->pixels[y * 10 + x], 0xFFFFFFu);
        for (const std::string& other : seen) EXPECT_NE(art, other);
        seen.push_back(art);
    }
}

TEST(Font, TextWidthAndLineFeed) {
    pixmap* pm = blank(40, 30);
    EXPECT_EQ(text_draw(pm, 0, 0, 0xFFFFFF, "AB"), 12);
    EXPECT_EQ(text_draw(pm, 0, 0, 0xFFFFFF, "Mi W"), 8 + 3 + 6 + 8);

    // A, line feed, B: the last line's width, and the B at x = 0, 10 rows lower.
    pixmap* two_lines = blank(40, 30);
    EXPECT_EQ(text_draw(two_lines, 0, 2, 0xFFFFFF, "A\nB"), 6);
    pixmap* a = blank(40, 30);
    glyph_draw(a, 0, 2, 0xFFFFFF, 'A');
    glyph_draw(a, 0, 12, 0xFFFFFF, 'B');
    EXPECT_EQ(picture(two_lines), picture(a));
}

TEST(Font, OtherBytesDrawNothing) {
    pixmap* pm = blank(20, 10);
    const std::string before = picture(pm);
    for (const char* text : {"\xC8", "\t\x01\xFF", ""})
        EXPECT_EQ(text_draw(pm, 0, 0, 0xFFFFFF, text), 0);
    EXPECT_EQ(picture(pm), before);
    EXPECT_EQ(text_draw(pm, 0, 0, 0xFFFFFF, "\x7F"), 6); // the last drawable code
}

// A code above 127 (or a negative char) is an empty glyph, not a read before
// the offset table.
TEST(Font, HighCodesAreEmptyGlyphs) {
    pixmap* pm = blank(20, 10);
    const std::string before = picture(pm);
    for (const int code : {128, 200, 255, -56, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(glyph_draw(pm, 0, 0, 0xFFFFFF, code), 0);
    }
    EXPECT_EQ(picture(pm), before);
}

TEST(Font, GlyphsAreClippedAndKeepTheirAdvance) {
    pixmap* whole = blank(12, 8);
    glyph_draw(whole, 3, 0, 0xFFFFFF, 'W');
    pixmap* cut = blank(12, 8);
    const uint32_t misses = pixmap_put_misses;
    EXPECT_EQ(glyph_draw(cut, -3, -2, 0xFFFFFF, 'W'), 8);
    EXPECT_GT(pixmap_put_misses, misses);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(cut->pixels[y * 12 + x], whole->pixels[(y + 2) * 12 + x + 6])
                << x << "," << y;
    EXPECT_EQ(text_draw(cut, 10, 5, 0xFFFFFF, "MM"), 16);
}

TEST(Font, PrintfRemembersItsTarget) {
    text_target = nullptr;
    EXPECT_EQ(text_printf(nullptr, 0, 0, 0xFFFFFF, "%c", 'A'), 0);

    pixmap* first = blank(40, 10);
    EXPECT_EQ(text_printf(first, 0, 0, 0xFFFFFF, "%d", 42), 12);
    EXPECT_EQ(text_target, first);
    pixmap* expected = blank(40, 10);
    text_draw(expected, 0, 0, 0xFFFFFF, "42");
    text_draw(expected, 20, 0, 0xFFFFFF, "x");
    EXPECT_EQ(text_printf(nullptr, 20, 0, 0xFFFFFF, "%c", 'x'), 6);
    EXPECT_EQ(picture(first), picture(expected));

    // A NUL formatted with %c is an empty text.
    EXPECT_EQ(text_printf(nullptr, 0, 0, 0xFFFFFF, "%c", 0), 0);
}

TEST(Font, PrintfCutsLongOutput) {
    pixmap* pm = blank(8, 8);
    const std::string long_text(3000, 'M');
    EXPECT_EQ(text_printf(pm, 0, 0, 0xFFFFFF, "%s", long_text.c_str()), 1023 * 8);
}

} // namespace
