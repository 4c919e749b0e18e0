#include "shell/dialog_face.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/font.h"
#include "platform/canvas.h"

void dialog_fill(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    if (x1 > x0 && y1 > y0) pixmap_fill_rect(pm, x0, y0, x1 - x0, y1 - y0, colour);
}

void dialog_edge(pixmap* pm, dialog_rect r, uint32_t top_left, uint32_t bottom_right) {
    dialog_fill(pm, r.x0, r.y0, r.x1 - 1, r.y0 + 1, top_left);
    dialog_fill(pm, r.x0, r.y0, r.x0 + 1, r.y1 - 1, top_left);
    dialog_fill(pm, r.x0, r.y1 - 1, r.x1, r.y1, bottom_right);
    dialog_fill(pm, r.x1 - 1, r.y0, r.x1, r.y1, bottom_right);
}

void dialog_dotted_frame(pixmap* pm, dialog_rect r) {
    for (int32_t x = r.x0; x < r.x1; x += 2) {
        pixmap_put_pixel(pm, x, r.y0, DIALOG_DARK);
        pixmap_put_pixel(pm, x, r.y1 - 1, DIALOG_DARK);
    }
    for (int32_t y = r.y0; y < r.y1; y += 2) {
        pixmap_put_pixel(pm, r.x0, y, DIALOG_DARK);
        pixmap_put_pixel(pm, r.x1 - 1, y, DIALOG_DARK);
    }
}

int32_t dialog_text_width(const char* text) {
    // Measured by drawing where nothing shows: the font is the only authority
    // on its advances.
    static pixmap* scratch = pixmap_create(1, 1, 0);
    return scratch ? text_draw(scratch, 0, 16, 0, text) : int32_t(std::strlen(text)) * 8;
}

void dialog_draw_push(pixmap* pm, dialog_rect r, const char* text, bool is_default, bool focused,
                      bool pressed) {
    if (is_default) {
        dialog_edge(pm, r, DIALOG_DARK, DIALOG_DARK);
        r = {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1};
    }
    if (pressed) {
        dialog_edge(pm, r, DIALOG_SHADOW, DIALOG_SHADOW);
    } else {
        dialog_edge(pm, r, DIALOG_HILIGHT, DIALOG_DARK);
        dialog_edge(pm, {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, DIALOG_LIGHT, DIALOG_SHADOW);
    }
    const int32_t shift = pressed ? 1 : 0;
    const int32_t tx = (r.x0 + r.x1 - dialog_text_width(text)) / 2 + shift;
    const int32_t ty = (r.y0 + r.y1 - 8) / 2 + shift;
    text_draw(pm, tx, ty, DIALOG_TEXT, text);
    if (focused) dialog_dotted_frame(pm, {r.x0 + 3 + shift, r.y0 + 3 + shift, r.x1 - 3, r.y1 - 3});
}

namespace {

// The font's advance for each byte, as text_draw adds them up: a line's width
// is the sum of its characters', so a wrap needs to measure each one once.
int32_t char_width(char c) {
    static const auto widths = [] {
        std::array<int32_t, 256> w{};
        for (int code = 1; code < 256; ++code) {
            const char one[2] = {char(code), 0};
            w[size_t(code)] = code == '\n' ? 0 : dialog_text_width(one);
        }
        return w;
    }();
    return widths[uint8_t(c)];
}

} // namespace

std::vector<std::string> dialog_wrap(const char* text, int32_t width) {
    // One pass over the text, each character measured once: the line and the
    // word keep their widths as they grow.
    std::vector<std::string> lines;
    std::string line, word;
    int32_t line_width = 0, word_width = 0;
    const int32_t space = char_width(' ');
    const auto add_word = [&] {
        if (word.empty()) return;
        if (line.empty()) {
            line = std::move(word);
            line_width = word_width;
        } else if (line_width + space + word_width <= width) {
            line += ' ';
            line += word;
            line_width += space + word_width;
        } else {
            lines.push_back(std::move(line));
            line = std::move(word);
            line_width = word_width;
        }
        word.clear();
        word_width = 0;
        if (line_width <= width || line.size() <= 1) return;
        // A word wider than a whole line is cut where it stops fitting: each
        // piece is the longest start that fits (at least one character).
        size_t from = 0;
        int32_t left = line_width;
        while (line.size() - from > 1 && left > width) {
            size_t keep = 0;
            int32_t kept = 0;
            while (from + keep < line.size() - 1 && kept + char_width(line[from + keep]) <= width)
                kept += char_width(line[from + keep++]);
            if (keep == 0) kept = char_width(line[from + keep++]);
            lines.push_back(line.substr(from, keep));
            from += keep;
            left -= kept;
        }
        line.erase(0, from);
        line_width = left;
    };
    for (const char* p = text ? text : "";; ++p) {
        if (*p && *p != ' ' && *p != '\n') {
            word += *p;
            word_width += char_width(*p);
            continue;
        }
        add_word();
        if (*p == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            line_width = 0;
        }
        if (!*p) break;
    }
    if (!line.empty()) lines.push_back(line);
    // A trailing line feed ends the text; it does not add an empty line.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void dialog_draw_lines(pixmap* pm, int32_t x, int32_t y, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (!line.empty()) text_draw(pm, x, y, DIALOG_TEXT, line.c_str());
        y += FONT_LINE;
    }
}

void dialog_present(ui_window* w, const pixmap* face, int32_t width) {
    int32_t pitch = 0;
    auto* out = static_cast<uint8_t*>(ui_canvas_pixels(w, &pitch));
    if (!out || !face) return;
    width = std::max(width, face->width);
    const int32_t left = dialog_face_left(width, face->width);
    for (int32_t y = 0; y < face->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(pitch));
        std::fill(row, row + left, DIALOG_FACE);
        std::memcpy(row + left, face->pixels + size_t(y) * size_t(face->width),
                    size_t(face->width) * 4);
        std::fill(row + left + face->width, row + width, DIALOG_FACE);
    }
    ui_canvas_present(w, 0);
}
