// Text in pixmaps with the built-in 1-bit font: one glyph, a string with line
// breaks, and a printf-style entry that remembers its last target.
#pragma once

#include <array>
#include <cstdint>

#include "image/pixmap.h"

// The font block, little-endian: a 16-bit height (8), 256 signed 16-bit offsets
// of the glyph records from the start of the block, then one record per code:
// width, y offset, rows, bytes per row (signed 16-bit each) and the bitmap,
// row after row, most significant bit leftmost.
enum : int32_t {
    FONT_BYTES = 3490,
    FONT_TABLE = 2,     // offset of the offset table
    FONT_RECORDS = 514, // the first glyph record
    FONT_LINE = 10,     // line advance of text_draw
};

extern const std::array<uint8_t, FONT_BYTES> builtin_font;

// The pixmap text_printf drew into last (null until its first call with one).
extern pixmap* text_target;

// Draws the glyph of code (0..255) with its top-left at (x, y); pixels outside
// the pixmap are dropped. Returns the glyph's advance.
int32_t glyph_draw(pixmap* pm, int32_t x, int32_t y, uint32_t colour, int32_t code);
// Draws codes 32..127; a line feed moves 10 rows down and back to x; other
// bytes are skipped. Returns the width of the last line.
int32_t text_draw(pixmap* pm, int32_t x, int32_t y, uint32_t colour, const char* text);
// Formats (up to 1023 characters) and draws like text_draw. A null pm draws
// into text_target; with no target at all it returns 0.
int32_t text_printf(pixmap* pm, int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
