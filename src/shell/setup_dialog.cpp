// The setup dialog: the host window, the dialog procedure, and the dialog's
// face and controls drawn by us into a pixmap.
#include "shell/setup_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "image/font.h"
#include "platform/canvas.h"
#include "shell/dialog_face.h"

namespace {

enum kind { PUSH, RADIO, GROUP, LABEL };

struct control {
    int32_t id;
    kind type;
    int32_t x, y, w, h; // dialog units
    const char* text;
};

// Dialog 101, in its own order.
constexpr std::array<control, 13> CONTROLS = {{
    {SETUP_RUN, PUSH, 125, 15, 50, 15, "Run"},
    {SETUP_QUIT, PUSH, 125, 35, 50, 15, "Quit"},
    {-1, GROUP, 5, 5, 175, 60, "Output Settings"},
    {SETUP_FULLSCREEN, RADIO, 15, 20, 80, 10, "DirectX (fullscreen)"},
    {SETUP_WINDOW, RADIO, 15, 40, 80, 10, "GDI (window mode)"},
    {-1, GROUP, 5, 75, 175, 107, "Credits & Info"},
    {-1, LABEL, 15, 91, 45, 10, "Coding"},
    {-1, LABEL, 15, 102, 45, 10, "Graphics"},
    {-1, LABEL, 15, 112, 45, 10, "Music"},
    {-1, LABEL, 115, 91, 45, 10, "Tordo"},
    {-1, LABEL, 115, 102, 45, 10, "Pimsel"},
    {-1, LABEL, 115, 112, 45, 10, "Hurkan"},
    {-1, LABEL, 15, 137, 155, 30,
     "Vellumine was released at Fennow 9 in Kestra Sweden. Dont take it too seriously, just "
     "enjoy the classic effects remade."},
}};

// Dialog units to pixels at the 8x8 font: 1.5 across, 1.625 down.
int32_t px(int32_t x) {
    return x * 3 / 2;
}
int32_t py(int32_t y) {
    return y * 13 / 8;
}

dialog_rect pixels_of(const control& c) {
    return {px(c.x), py(c.y), px(c.x + c.w), py(c.y + c.h)};
}

// The round radio mark: a sunken ring with a white well and, when checked, a dot.
void draw_radio(pixmap* pm, const control& c, bool checked, bool focused, bool pressed) {
    const dialog_rect r = pixels_of(c);
    const int32_t bx = r.x0, by = r.y0 + (r.y1 - r.y0 - 12) / 2;
    for (int32_t j = 0; j < 12; ++j)
        for (int32_t i = 0; i < 12; ++i) {
            const int32_t dx = 2 * i - 11, dy = 2 * j - 11; // twice the distance from the centre
            const int32_t d2 = dx * dx + dy * dy;
            const bool upper_left = i + j < 11;
            uint32_t colour;
            if (d2 > 144) continue;
            if (d2 > 100)
                colour = upper_left ? DIALOG_SHADOW : DIALOG_HILIGHT;
            else if (d2 > 64)
                colour = upper_left ? DIALOG_DARK : DIALOG_LIGHT;
            else
                colour = pressed ? DIALOG_FACE : DIALOG_HILIGHT;
            if (checked && d2 <= 16) colour = DIALOG_DARK;
            pixmap_put_pixel(pm, bx + i, by + j, colour);
        }
    const int32_t tx = bx + 17, ty = r.y0 + (r.y1 - r.y0 - 8) / 2;
    const int32_t w = text_draw(pm, tx, ty, DIALOG_TEXT, c.text);
    if (focused) dialog_dotted_frame(pm, {tx - 2, ty - 2, tx + w + 2, ty + 10});
}

// An etched frame with its title set into the top line.
void draw_group(pixmap* pm, const control& c) {
    const dialog_rect r = pixels_of(c);
    const int32_t top = r.y0 + 4;
    dialog_edge(pm, {r.x0, top, r.x1 - 1, r.y1 - 1}, DIALOG_SHADOW, DIALOG_SHADOW);
    dialog_edge(pm, {r.x0 + 1, top + 1, r.x1, r.y1}, DIALOG_HILIGHT, DIALOG_HILIGHT);
    dialog_fill(pm, r.x0 + 1, r.y1 - 2, r.x1 - 1, r.y1 - 1, DIALOG_SHADOW);
    const int32_t w = dialog_text_width(c.text);
    dialog_fill(pm, r.x0 + 6, r.y0, r.x0 + 10 + w, r.y0 + 9, DIALOG_FACE);
    text_draw(pm, r.x0 + 8, r.y0, DIALOG_TEXT, c.text);
}

// Left-aligned static text, broken at spaces to stay inside its box.
void draw_label(pixmap* pm, const control& c) {
    const dialog_rect r = pixels_of(c);
    dialog_draw_lines(pm, r.x0, r.y0, dialog_wrap(c.text, r.x1 - r.x0));
}

// The outcome: the output chosen (SETUP_FULLSCREEN or SETUP_WINDOW), and
// whether Quit ended the dialog.
int32_t output_choice = SETUP_WINDOW;
bool quit_chosen = false;

// The dialog while it runs.
ui_window* dialog_window = nullptr;
bool dialog_ended = false;
int32_t checked_id = SETUP_WINDOW;
int32_t focus_id = SETUP_RUN;
int32_t pressed_id = 0; // held down by the mouse or the space bar
int32_t scale = 1;
// The canvas is wider than the face where the window's frame needs the room
// for its title; the face stays its own size in the middle.
int32_t canvas_width = SETUP_WIDTH;

// The face lives in static storage: nothing to allocate, nothing to fail.
std::array<uint32_t, size_t(SETUP_WIDTH) * SETUP_HEIGHT> face_pixels;
std::array<int32_t, SETUP_HEIGHT> face_rows = [] {
    std::array<int32_t, SETUP_HEIGHT> rows{};
    for (int32_t y = 0; y < SETUP_HEIGHT; ++y) rows[size_t(y)] = y * SETUP_WIDTH;
    return rows;
}();
pixmap face_pixmap = {.width = SETUP_WIDTH,
                      .height = SETUP_HEIGHT,
                      .flags = 0,
                      .rows = face_rows.data(),
                      .zbuffer = nullptr,
                      .pixels = face_pixels.data(),
                      .spare = nullptr};
pixmap* const FACE = &face_pixmap;

// Keyboard focus order: the push buttons, then the checked radio button.
void move_focus_tab() {
    focus_id = focus_id == SETUP_RUN ? SETUP_QUIT : focus_id == SETUP_QUIT ? checked_id : SETUP_RUN;
}

void show() {
    if (!dialog_window) return;
    setup_draw(FACE, checked_id, focus_id, pressed_id);
    dialog_present(dialog_window, FACE, canvas_width);
}

// What the system's button controls would do before the command reaches the
// dialog procedure: an automatic radio button checks itself.
void press(int32_t id) {
    if (id == SETUP_FULLSCREEN || id == SETUP_WINDOW) checked_id = id;
    setup_dialog_procedure(dialog_window, UI_COMMAND, uintptr_t(id), 0);
}

int32_t control_at(int32_t x, int32_t y) {
    for (const control& c : CONTROLS) {
        if (c.type != PUSH && c.type != RADIO) continue;
        if (pixels_of(c).contains(x, y)) return c.id;
    }
    return 0;
}

// The dialog window: turns keys and clicks into the commands of its controls.
intptr_t dialog_window_procedure(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    switch (msg) {
    case UI_CLOSE:
        setup_dialog_procedure(w, UI_COMMAND, SETUP_CANCEL, 0);
        return 0;
    case UI_PAINT:
        show();
        return 0;
    case UI_KEYDOWN: {
        const bool radio = focus_id == SETUP_FULLSCREEN || focus_id == SETUP_WINDOW;
        switch (p1) {
        case 0x0D: // Return: the focused push button, else the default one
            press(focus_id == SETUP_QUIT ? SETUP_QUIT : SETUP_RUN);
            break;
        case 0x1B: // Escape
            setup_dialog_procedure(w, UI_COMMAND, SETUP_CANCEL, 0);
            break;
        case 0x09: // Tab
            move_focus_tab();
            break;
        case 0x20: // Space: down now, pressed on release
            if (!(p2 & (intptr_t(1) << 30))) pressed_id = focus_id;
            break;
        case 0x25: // the arrows move within the focused group
        case 0x26:
        case 0x27:
        case 0x28:
            if (radio) {
                focus_id = focus_id == SETUP_FULLSCREEN ? SETUP_WINDOW : SETUP_FULLSCREEN;
                press(focus_id);
            } else {
                focus_id = focus_id == SETUP_RUN ? SETUP_QUIT : SETUP_RUN;
            }
            break;
        default:
            return 0;
        }
        show();
        return 0;
    }
    case UI_KEYUP:
        if (p1 == 0x20 && pressed_id && pressed_id == focus_id) {
            pressed_id = 0;
            press(focus_id);
            show();
        }
        return 0;
    case UI_LBUTTONDOWN:
    case UI_LBUTTONUP: {
        int32_t cx = 0, cy = 0;
        ui_canvas_point(w, ui_point_x(p2), ui_point_y(p2), &cx, &cy);
        const int32_t id = control_at(cx - dialog_face_left(canvas_width, SETUP_WIDTH), cy);
        if (msg == UI_LBUTTONDOWN) {
            pressed_id = id;
            if (id) focus_id = id;
        } else {
            const int32_t was = pressed_id;
            pressed_id = 0;
            if (id && id == was) press(id);
        }
        show();
        return 0;
    }
    default:
        return ui_default_procedure(w, msg, p1, p2);
    }
}

// Shows dialog 101: 1 when it is up, 0 when no dialog is to be had (the
// outcome then stands as Run).
int open_dialog() {
    dialog_ended = false;
    checked_id = SETUP_WINDOW;
    focus_id = SETUP_RUN;
    pressed_id = 0;
    setup_dialog_procedure(nullptr, UI_INITDIALOG, 0, 0);

    // Twice the size on a large desktop, so it stays readable and crisp.
    int32_t dw = 0, dh = 0;
    scale = ui_desktop_size(&dw, &dh) && dw >= SETUP_WIDTH * 4 && dh >= SETUP_HEIGHT * 4 ? 2 : 1;
    const char* title = "Vellumine Setup";
    const int32_t frame = ui_frame_width(title, SETUP_WIDTH * scale);
    canvas_width = std::max<int32_t>(SETUP_WIDTH, (frame + scale - 1) / scale);
    dialog_window =
        ui_create_window(title, UI_CENTERED, UI_CENTERED, canvas_width * scale,
                         SETUP_HEIGHT * scale, UI_TOPMOST, dialog_window_procedure, nullptr);
    if (!dialog_window ||
        !ui_canvas_create(dialog_window, canvas_width, SETUP_HEIGHT, UI_PIXELS_PIXMAP)) {
        // No dialog to be had: carry on as if Run had been pressed.
        ui_destroy_window(dialog_window);
        dialog_window = nullptr;
        return 0;
    }
    show();
    return 1;
}

// Shows dialog 101 and runs its own loop until Run or Quit.
void run_modal() {
    if (!open_dialog()) {
        // The host's loop waits for the quit message Run would post.
        ui_post_quit_message(0);
        return;
    }
    ui_msg m;
    while (!dialog_ended) {
        if (!ui_get_message(&m)) {
            // A quit from elsewhere (an interrupt among them) ends the
            // dialog; the owner's loop sees it too.
            ui_post_quit_message(int32_t(m.p1));
            break;
        }
        ui_dispatch_message(&m);
    }
    ui_destroy_window(dialog_window);
    dialog_window = nullptr;
}

intptr_t host_procedure(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    switch (msg) {
    case UI_CREATE:
        run_modal();
        break;
    case UI_DESTROY:
        ui_post_quit_message(0);
        break;
    default:
        break;
    }
    return ui_default_procedure(w, msg, p1, p2);
}

void end_dialog(ui_window* dialog) {
    dialog_ended = true;
    if (dialog == dialog_window) dialog_window = nullptr;
    ui_destroy_window(dialog);
}

} // namespace

intptr_t setup_dialog_procedure(ui_window* dialog, uint32_t msg, uintptr_t p1, intptr_t) {
    if (msg == UI_INITDIALOG) {
        output_choice = SETUP_WINDOW;
        quit_chosen = false;
        checked_id = SETUP_WINDOW;
        return 1;
    }
    if (msg != UI_COMMAND) return 0;
    switch (int32_t(p1 & 0xFFFF)) {
    case SETUP_RUN:
        quit_chosen = false;
        end_dialog(dialog);
        ui_post_quit_message(0);
        break;
    case SETUP_FULLSCREEN:
    case SETUP_WINDOW:
        output_choice = int32_t(p1 & 0xFFFF);
        break;
    case SETUP_QUIT:
        end_dialog(dialog);
        ui_post_quit_message(0);
        quit_chosen = true;
        break;
    default: // the cancel of the close box and Escape among them
        break;
    }
    return 0;
}

void setup_draw(pixmap* pm, int32_t checked, int32_t focus, int32_t pressed) {
    if (!pm) return;
    dialog_fill(pm, 0, 0, SETUP_WIDTH, SETUP_HEIGHT, DIALOG_FACE);
    const bool push_focused = focus == SETUP_RUN || focus == SETUP_QUIT;
    for (const control& c : CONTROLS) {
        switch (c.type) {
        case PUSH: {
            // The focused push button is the default one while it has the focus.
            const bool is_default = push_focused ? c.id == focus : c.id == SETUP_RUN;
            dialog_draw_push(pm, pixels_of(c), c.text, is_default, c.id == focus, c.id == pressed);
            break;
        }
        case RADIO:
            draw_radio(pm, c, c.id == checked, c.id == focus, c.id == pressed);
            break;
        case GROUP:
            draw_group(pm, c);
            break;
        case LABEL:
            draw_label(pm, c);
            break;
        }
    }
}

int32_t setup_outcome() {
    return quit_chosen ? SETUP_QUIT : output_choice;
}

int setup_open() {
    output_choice = SETUP_WINDOW;
    quit_chosen = false;
    if (open_dialog()) return 1;
    dialog_ended = true;
    return 0;
}

int setup_ended() {
    return dialog_ended ? 1 : 0;
}

int32_t setup_run() {
    // Until the dialog says otherwise, the outcome is Run with the window.
    output_choice = SETUP_WINDOW;
    quit_chosen = false;
    // An interrupt is Quit, whenever it comes; the close box is not.
    if (ui_interrupted()) return SETUP_QUIT;
    // The host window is never shown; its creation runs the dialog.
    ui_window* host = ui_create_window("PloxTest", 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, UI_HIDDEN,
                                       host_procedure, nullptr);
    if (host) {
        ui_msg m;
        while (ui_get_message(&m)) ui_dispatch_message(&m);
    }
    ui_destroy_window(host);
    return ui_interrupted() ? SETUP_QUIT : setup_outcome();
}
