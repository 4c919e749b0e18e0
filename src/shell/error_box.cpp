#include "shell/error_box.h"

#include <algorithm>

#include "image/font.h"
#include "platform/canvas.h"

namespace {

enum : int32_t {
    MARGIN = 16,
    MAX_TEXT_WIDTH = 320, // wider messages wrap
    MIN_TEXT_WIDTH = 160, // keeps a short message from giving a sliver of a box
    OK_WIDTH = 75,
    OK_HEIGHT = 23,
    MAX_LINES = 24, // a longer message is cut, so the box keeps to the screen
};

// Cuts the lines to MAX_LINES, the last one ending in an ellipsis; the whole
// text goes to standard error anyway.
void keep_to_screen(std::vector<std::string>* lines) {
    if (lines->size() <= size_t(MAX_LINES)) return;
    lines->resize(size_t(MAX_LINES));
    std::string& last = lines->back();
    while (!last.empty() && dialog_text_width((last + "...").c_str()) > MAX_TEXT_WIDTH)
        last.pop_back();
    last += "...";
}

ui_window* box_window = nullptr;
pixmap* face = nullptr;
error_box_layout layout{};
bool pressed = false;

void show() {
    if (!box_window || !face) return;
    error_box_draw(face, layout, pressed);
    dialog_present(box_window, face);
}

void close_box() {
    ui_window* w = box_window;
    box_window = nullptr;
    ui_destroy_window(w);
}

// Pixmaps are never freed: a face is kept and reused for boxes of its size.
pixmap* face_of_size(int32_t width, int32_t height) {
    static std::vector<pixmap*> faces;
    for (pixmap* pm : faces)
        if (pm->width == width && pm->height == height) return pm;
    pixmap* pm = pixmap_create(width, height, 0);
    if (pm) faces.push_back(pm);
    return pm;
}

intptr_t box_procedure(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    switch (msg) {
    case UI_CLOSE: // the close box, or an interrupt
        close_box();
        return 0;
    case UI_PAINT:
        show();
        return 0;
    case UI_KEYDOWN:
        if (p1 == 0x0D || p1 == 0x1B) {
            close_box();
        } else if (p1 == 0x20 && !(p2 & (intptr_t(1) << 30))) {
            pressed = true; // OK goes down now and fires on release, as a button does
            show();
        }
        return 0;
    case UI_KEYUP:
        if (p1 == 0x20 && pressed) close_box();
        return 0;
    case UI_LBUTTONDOWN:
    case UI_LBUTTONUP: {
        int32_t cx = -1, cy = -1;
        ui_canvas_point(w, ui_point_x(p2), ui_point_y(p2), &cx, &cy);
        const bool on_ok = layout.ok.contains(cx, cy);
        if (msg == UI_LBUTTONUP && pressed && on_ok) {
            close_box();
            return 0;
        }
        pressed = msg == UI_LBUTTONDOWN && on_ok;
        show();
        return 0;
    }
    default:
        return ui_default_procedure(w, msg, p1, p2);
    }
}

} // namespace

error_box_layout error_box_layout_of(const char* text) {
    error_box_layout l{};
    l.lines = dialog_wrap(text, MAX_TEXT_WIDTH);
    keep_to_screen(&l.lines);
    int32_t text_width = MIN_TEXT_WIDTH;
    for (const std::string& line : l.lines)
        text_width = std::max(text_width, dialog_text_width(line.c_str()));
    const int32_t text_height = std::max<int32_t>(1, int32_t(l.lines.size())) * FONT_LINE;
    l.width = text_width + 2 * MARGIN;
    l.text_x = MARGIN;
    l.text_y = MARGIN;
    const int32_t ok_y = l.text_y + text_height + MARGIN;
    l.ok = {(l.width - OK_WIDTH) / 2, ok_y, (l.width + OK_WIDTH) / 2, ok_y + OK_HEIGHT};
    l.height = l.ok.y1 + MARGIN / 2 + 4;
    return l;
}

void error_box_draw(pixmap* pm, const error_box_layout& l, bool held) {
    if (!pm) return;
    dialog_fill(pm, 0, 0, l.width, l.height, DIALOG_FACE);
    dialog_draw_lines(pm, l.text_x, l.text_y, l.lines);
    dialog_draw_push(pm, l.ok, "OK", true, true, held);
}

ui_window* error_box_open(const char* text, const char* title) {
    close_box();
    layout = error_box_layout_of(text);
    pressed = false;
    face = face_of_size(layout.width, layout.height);
    if (!face) return nullptr;
    // Twice the size on a large desktop, as the setup dialog does.
    int32_t dw = 0, dh = 0;
    const int32_t scale =
        ui_desktop_size(&dw, &dh) && dw >= layout.width * 4 && dh >= layout.height * 4 ? 2 : 1;
    box_window =
        ui_create_window(title ? title : "", UI_CENTERED, UI_CENTERED, layout.width * scale,
                         layout.height * scale, UI_TOPMOST, box_procedure, nullptr);
    if (!box_window ||
        !ui_canvas_create(box_window, layout.width, layout.height, UI_PIXELS_PIXMAP)) {
        close_box();
        return nullptr;
    }
    show();
    return box_window;
}

int error_box_showing() {
    return box_window != nullptr;
}

int error_box_run(const char* text, const char* title) {
    if (!error_box_open(text, title)) return 0;
    ui_msg m;
    while (box_window) {
        if (!ui_get_message(&m)) {
            // A quit from elsewhere ends the box too; the owner's loop sees it.
            ui_post_quit_message(int32_t(m.p1));
            break;
        }
        ui_dispatch_message(&m);
    }
    close_box();
    return 1;
}
