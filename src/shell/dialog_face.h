// The grey face our dialogs share (the setup dialog and the error box): the
// classic colours, raised and sunken edges, push buttons and text broken into
// lines, drawn with the built-in font into a pixmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixmap.h"
#include "platform/canvas.h"

// Colours of the classic grey scheme, as pixmap words (red in the low byte).
constexpr uint32_t dialog_rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (b << 16) | (g << 8) | r;
}
constexpr uint32_t DIALOG_FACE = dialog_rgb(0xC0, 0xC0, 0xC0);
constexpr uint32_t DIALOG_LIGHT = dialog_rgb(0xDF, 0xDF, 0xDF);
constexpr uint32_t DIALOG_HILIGHT = dialog_rgb(0xFF, 0xFF, 0xFF);
constexpr uint32_t DIALOG_SHADOW = dialog_rgb(0x80, 0x80, 0x80);
constexpr uint32_t DIALOG_DARK = dialog_rgb(0x00, 0x00, 0x00);
constexpr uint32_t DIALOG_TEXT = dialog_rgb(0x00, 0x00, 0x00);

struct dialog_rect {
    int32_t x0, y0, x1, y1; // x1, y1 exclusive
    bool contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Fills x0..x1, y0..y1 (exclusive); an empty rectangle draws nothing.
void dialog_fill(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// Top-left light, bottom-right dark: the two lines of a raised or sunken edge.
void dialog_edge(pixmap* pm, dialog_rect r, uint32_t top_left, uint32_t bottom_right);
// The focus mark: every other pixel of the rectangle's border.
void dialog_dotted_frame(pixmap* pm, dialog_rect r);
// The width of one line of text in the built-in font.
int32_t dialog_text_width(const char* text);
// A push button with its text centred; the default one has a black rim.
void dialog_draw_push(pixmap* pm, dialog_rect r, const char* text, bool is_default, bool focused,
                      bool pressed);
// Breaks text into lines no wider than width: at spaces, at line feeds, and
// inside a word only when the word alone is wider than the line.
std::vector<std::string> dialog_wrap(const char* text, int32_t width);
// Draws lines left-aligned from (x, y), one FONT_LINE apart.
void dialog_draw_lines(pixmap* pm, int32_t x, int32_t y, const std::vector<std::string>& lines);
// Copies a face into the window's canvas (UI_PIXELS_PIXMAP, at least the
// face's size) and presents it. A canvas wider than the face (width, 0 for the
// face's own) shows it in the middle, plain face colour either side, the odd
// pixel on the right.
void dialog_present(ui_window* w, const pixmap* face, int32_t width = 0);
// Where a face of face_width starts across a canvas of width, as dialog_present
// places it.
constexpr int32_t dialog_face_left(int32_t width, int32_t face_width) {
    return width > face_width ? (width - face_width) / 2 : 0;
}
