// The windowed driver. Where the original copied a DIB section to its window
// with GDI, we keep the same bottom-up blue-green-red memory as a canvas of the
// UI layer, which uploads it to a streaming texture and presents it scaled.
// All arithmetic (mode table, clipping, DIB rows) stays at the mode size; only
// the window is larger.
#include "display/window_driver.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "display/window_messages.h"
#include "platform/canvas.h"
#include "platform/ui.h"

namespace {

display_mode* mode_table = nullptr;
bool probed = false;
ui_window* window = nullptr;
bool is_open = false;
driver_input input;
using input_slots = driver_input_slots<input, driver_window_service, driver_window_caps_lock>;
uint32_t timer_id = 0; // this driver starts no pointer timer
int32_t last_error = 0;
int32_t chosen_scale = 0; // 0: fit the desktop

intptr_t window_proc(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    intptr_t answer = 0;
    if (driver_window_message(&input, msg, p1, &answer)) return answer;
    switch (msg) {
    case UI_PAINT:
        // Uncovered or resized: show the bitmap as it stands, so an inactive
        // window keeps its last frame rather than whatever was over it.
        ui_canvas_present(w, UI_PRESENT_BOTTOM_UP);
        return 0;
    case UI_TIMER:
        if (p1 != timer_id) std::printf("Unknown timer caught!\n");
        break;
    default:
        break;
    }
    return ui_default_procedure(w, msg, p1, p2);
}

display_mode* window_probe(int32_t* count) {
    if (probed) {
        if (count) *count = 0;
        return mode_table;
    }
    if (count) *count = -1;
    mode_table = static_cast<display_mode*>(mem_alloc(sizeof(display_mode)));
    if (!mode_table) return nullptr;
    *mode_table = {640, 480, 32};
    key_input_clear_states(&input.keys);
    probed = true;
    return mode_table;
}

void drop_window() {
    ui_destroy_window(window);
    window = nullptr;
    is_open = false;
    input.pointer_flag = input.input_flag = 0;
    input.app_active = false;
}

int window_open(int32_t width, int32_t height, const char* title, int32_t) {
    int32_t count;
    if (!window_probe(&count)) return 0;
    if (is_open) drop_window(); // a second open replaces the window
    mode_table->width = width;
    mode_table->height = height;
    input.app_active = false;
    // The largest whole multiple of the mode that fits three quarters of the
    // desktop, so the pixels stay square and the window stays clear of panels.
    int32_t desk_w = 0, desk_h = 0, scale = chosen_scale ? chosen_scale : 1;
    if (width > 0 && height > 0 && ui_desktop_size(&desk_w, &desk_h)) {
        const int32_t fits = std::max(1, std::min(desk_w / width, desk_h / height));
        if (!chosen_scale) {
            scale = std::max(1, std::min(desk_w * 3 / 4 / width, desk_h * 3 / 4 / height));
        } else if (chosen_scale > fits) {
            // A window larger than the desktop would hang off it, its top
            // left above and beside the screen: the largest that fits.
            std::fprintf(stderr,
                         "Scale %d makes a %dx%d window, larger than the %dx%d desktop: "
                         "scale %d instead\n",
                         int(chosen_scale), int(width * chosen_scale), int(height * chosen_scale),
                         int(desk_w), int(desk_h), int(fits));
            scale = fits;
        }
    }
    window = width > 0 && height > 0
                 ? ui_create_window(title, UI_CENTERED, UI_CENTERED, width * scale, height * scale,
                                    UI_TOPMOST | UI_RESIZABLE, window_proc, nullptr)
                 : nullptr;
    if (!window) {
        last_error = WINDOW_ERR_CREATE;
        return 0;
    }
    // Without its bitmap the window is of no use; the retry opens its own.
    if (!ui_canvas_create(window, width, height, UI_PIXELS_ARGB8888)) {
        last_error = WINDOW_ERR_BITMAP;
        drop_window();
        return 0;
    }
    input.pointer_flag = input.input_flag = 1;
    is_open = true;
    return 1;
}

void window_close() {
    if (timer_id) ui_kill_timer(window, timer_id), timer_id = 0;
    ui_post_quit_message(0);
    drop_window();
}

void window_blit(int32_t dx, int32_t dy, const pixmap* pm, int32_t sx, int32_t sy, int32_t w,
                 int32_t h) {
    if (!is_open) return;
    ui_pump();
    if (!is_open || !pm) return;
    // Nothing is drawn while the demo is not the active application (nor for
    // an empty rectangle), but the pass still waits as long as a present would.
    if (!input.app_active) return driver_pace_unshown();
    const int32_t mw = mode_table->width, mh = mode_table->height;
    const blit_rect r = pixmap_clip_blit(mw, mh, dx, dy, pm->width, pm->height, sx, sy, w, h);
    int32_t pitch = 0;
    uint8_t* dib = static_cast<uint8_t*>(ui_canvas_pixels(window, &pitch));
    if (r.w <= 0 || r.h <= 0 || mode_table->bits_per_pixel != 32 || !dib)
        return driver_pace_unshown();
    for (int32_t k = 0; k < r.h; ++k) {
        const uint32_t* s = pm->pixels + pm->rows[r.sy + k] + r.sx;
        // Bottom-up: screen line dy + k is memory row height - 1 - (dy + k).
        uint8_t* d = dib + size_t(mh - 1 - (r.dy + k)) * size_t(pitch) + size_t(r.dx) * 4;
        if constexpr (std::endian::native == std::endian::little) {
            // A word at a time: red, green, blue turned over is the DIB's blue,
            // green, red; byte 3 is left alone.
            for (int32_t i = 0; i < r.w; ++i, d += 4) {
                uint32_t old;
                std::memcpy(&old, d, 4);
                const uint32_t p = (__builtin_bswap32(s[i]) >> 8) | (old & 0xFF000000u);
                std::memcpy(d, &p, 4);
            }
        } else {
            for (int32_t i = 0; i < r.w; ++i, d += 4) {
                const uint32_t p = s[i];
                d[0] = uint8_t(p >> 16); // blue
                d[1] = uint8_t(p >> 8);  // green
                d[2] = uint8_t(p);       // red; byte 3 is left alone
            }
        }
    }
    ui_canvas_present(window, UI_PRESENT_BOTTOM_UP);
    ui_pump(); // what came during the present's wait reaches this pass's get_key
}

void window_update() {
    ui_pump();
}

int32_t window_spare() {
    return 0;
}

const char* window_error_text() {
    const int32_t code = last_error;
    last_error = 0;
    switch (code) {
    case 0:
        return "No error";
    case WINDOW_ERR_CREATE:
        return "Unable to create window";
    case WINDOW_ERR_BITMAP:
        return "Unable to create the window's bitmap";
    default:
        return "Unknown error";
    }
}

} // namespace

const display_driver WINDOW_DRIVER = {
    .name = "Win32GDI Driver v0.1 for ZEV",
    .probe = window_probe,
    .open = window_open,
    .close = window_close,
    .blit = window_blit,
    .update = window_update,
    .input_caps = input_slots::input_caps,
    .key_state = input_slots::key_state,
    .get_key = input_slots::get_key,
    .mouse_x = input_slots::mouse_x,
    .mouse_y = input_slots::mouse_y,
    .mouse_total_x = input_slots::mouse_total_x,
    .mouse_total_y = input_slots::mouse_total_y,
    .mouse_buttons = input_slots::mouse_buttons,
    .spare0 = window_spare,
    .spare1 = window_spare,
    .spare2 = window_spare,
    .error_text = window_error_text,
};

const uint8_t* window_driver_dib(int32_t* width, int32_t* height) {
    if (!is_open) return nullptr;
    if (width) *width = mode_table->width;
    if (height) *height = mode_table->height;
    return static_cast<const uint8_t*>(ui_canvas_pixels(window, nullptr));
}

ui_window* window_driver_window() {
    return is_open ? window : nullptr;
}

void window_driver_set_scale(int32_t scale) {
    chosen_scale = std::max(0, scale);
}
