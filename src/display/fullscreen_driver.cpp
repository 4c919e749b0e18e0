// The fullscreen driver. DirectDraw is not linked: the library is loaded by
// name and its entry looked up at run time, so the demo starts where it is
// missing and only this choice fails. The stand-in keeps that shape.
#include "display/fullscreen_driver.h"
#include "display/fullscreen_driver_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/window_messages.h"
#include "platform/ddraw.h"
#include "platform/ui.h"

namespace {

constexpr uint32_t POINTER_TIMER = 1;

ddraw_library* library = nullptr;
ddraw_create_fn direct_draw_create = nullptr;
ddraw_object* direct_draw = nullptr;
ddraw_surface* primary = nullptr;

display_mode* mode_table = nullptr;
int32_t mode_count = 0;
int32_t mode_capacity = 0; // entries the table has room for
bool probed = false;
int32_t current_mode = -1;

ui_window* window = nullptr;
bool is_open = false;
driver_input input;
using input_slots = driver_input_slots<input, driver_window_service, driver_window_caps_lock>;

// Pixmap bytes (red, green, blue) to screen words. The 32-bit mode path is
// ours to choose: the same mask-derived tables, with 32-bit entries.
uint16_t red16[256], green16[256], blue16[256];
uint32_t red32[256], green32[256], blue32[256];

int32_t move_x = 0, move_y = 0; // the last tick's motion
int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
uint32_t timer_id = 0;

int32_t last_error = 0;

// Loads the library and creates the object: 0, or the error code.
int32_t create_direct_draw() {
    library = ddraw_load_library("ddraw.dll");
    if (!library) return FULLSCREEN_ERR_LIBRARY;
    direct_draw_create =
        reinterpret_cast<ddraw_create_fn>(ddraw_get_proc(library, "DirectDrawCreate"));
    if (!direct_draw_create) {
        ddraw_free_library(library);
        library = nullptr;
        return FULLSCREEN_ERR_ENTRY;
    }
    if (direct_draw_create(nullptr, &direct_draw, nullptr) != DD_OK) {
        direct_draw = nullptr;
        ddraw_free_library(library);
        library = nullptr;
        return FULLSCREEN_ERR_OBJECT;
    }
    return 0;
}

void release_direct_draw() {
    if (direct_draw) ddraw_release(direct_draw); // takes the primary surface with it
    direct_draw = nullptr;
    primary = nullptr;
    if (library) ddraw_free_library(library);
    library = nullptr;
}

uint32_t count_rgb_modes(const ddraw_surface_desc* mode, void* context) {
    if (mode->pixel_format.flags & DDPF_RGB) ++*static_cast<int32_t*>(context);
    return DDENUMRET_OK;
}

uint32_t store_rgb_modes(const ddraw_surface_desc* mode, void*) {
    const ddraw_pixel_format& f = mode->pixel_format;
    if (!(f.flags & DDPF_RGB) || f.rgb_bit_count <= 8) return DDENUMRET_OK;
    // A second listing longer than the first must not run past the table.
    if (mode_count >= mode_capacity) return DDENUMRET_CANCEL;
    mode_table[mode_count++] = {mode->width, mode->height, int32_t(f.rgb_bit_count)};
    return DDENUMRET_OK;
}

display_mode* fullscreen_probe(int32_t* count) {
    if (probed) {
        if (count) *count = mode_count;
        return mode_table;
    }
    if (const int32_t err = create_direct_draw()) {
        last_error = err;
        return nullptr;
    }
    int32_t rgb_modes = 0;
    if (ddraw_enum_display_modes(direct_draw, 0, nullptr, &rgb_modes, count_rgb_modes) != DD_OK) {
        release_direct_draw();
        last_error = FULLSCREEN_ERR_MODES;
        return nullptr;
    }
    if (rgb_modes == 0) {
        release_direct_draw();
        return nullptr;
    }
    if (!mode_table) {
        mode_table = static_cast<display_mode*>(std::malloc(sizeof(display_mode) * rgb_modes));
        if (!mode_table) {
            release_direct_draw();
            last_error = FULLSCREEN_ERR_MEMORY;
            return nullptr;
        }
        mode_capacity = rgb_modes;
    }
    mode_count = 0;
    ddraw_enum_display_modes(direct_draw, 0, nullptr, nullptr, store_rgb_modes);
    release_direct_draw();
    probed = true;
    if (count) *count = mode_count;
    key_input_clear_states(&input.keys);
    return mode_table;
}

// Entry i is i scaled from 0..255 into the mask's field and shifted into
// place. The scale is max / 256, so 255 stops one short of the field's top:
// white is 0xF7DE on a 5-6-5 screen.
template <class T> void build_table(T* table, uint32_t mask) {
    if (!mask) { // no such channel on this screen
        for (int i = 0; i < 256; ++i) table[i] = 0;
        return;
    }
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const uint32_t max = mask >> shift;
    const float scale = float(max) * 0.00390625f;
    for (int i = 0; i < 256; ++i) table[i] = T(uint32_t(float(i) * scale) << shift);
}

intptr_t window_proc(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2);

// Everything open goes, without the quit message close posts. The window
// goes first: it takes the screen with it at once, where DirectDraw giving
// the window its old size back would wait on the window manager.
void drop_all() {
    if (timer_id) ui_kill_timer(window, timer_id);
    timer_id = 0;
    ui_destroy_window(window);
    release_direct_draw();
    window = nullptr;
    is_open = false;
    input.pointer_flag = input.input_flag = 0;
    input.app_active = false;
}

int fullscreen_open(int32_t width, int32_t height, const char* title, int32_t format) {
    if (!fullscreen_probe(nullptr)) return 0;
    if (is_open) drop_all(); // a second open replaces the first

    int32_t bits;
    switch (format & 0xF) {
    case 1:
        bits = 8;
        break;
    case 2:
        bits = 16;
        break;
    case 4:
        bits = 24;
        break;
    default:
        bits = 32;
        break;
    }
    // Only a listed mode, exactly; nothing is made or switched otherwise.
    current_mode = -1;
    for (int32_t i = 0; i < mode_count; ++i)
        if (mode_table[i].width == width && mode_table[i].height == height &&
            mode_table[i].bits_per_pixel == bits) {
            current_mode = i;
            break;
        }
    if (current_mode < 0) {
        last_error = FULLSCREEN_ERR_MODE;
        return 0;
    }

    input.app_active = false;
    window = ui_create_window(title, 0, 0, 640, 480, UI_TOPMOST, window_proc, nullptr);
    if (!window) {
        last_error = FULLSCREEN_ERR_WINDOW;
        return 0;
    }
    // From here every failure takes the window with it, so the retry at
    // another size does not leave one behind.
    auto fail = [](int32_t code) {
        drop_all();
        last_error = code;
        return 0;
    };
    if (const int32_t err = create_direct_draw()) return fail(err);
    if (ddraw_set_cooperative_level(
            direct_draw, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT) != DD_OK)
        return fail(FULLSCREEN_ERR_COOPERATIVE);
    if (ddraw_set_display_mode(direct_draw, width, height, bits) != DD_OK)
        return fail(FULLSCREEN_ERR_MODE);

    ddraw_surface_desc desc{};
    desc.size = sizeof desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    if (ddraw_create_surface(direct_draw, &desc, &primary, nullptr) != DD_OK) {
        primary = nullptr;
        return fail(FULLSCREEN_ERR_SURFACE);
    }

    ddraw_pixel_format pf{};
    pf.size = sizeof pf;
    if (const dd_result r = ddraw_surface_get_pixel_format(primary, &pf); r != DD_OK) {
        // The one trace this driver leaves on disk.
        if (FILE* log = std::fopen("pferr.txt", "w")) {
            if (r == DDERR_INVALIDPARAMS) std::fputs("DDERR_INVALIDPARAMS\n", log);
            if (r == DDERR_INVALIDOBJECT) std::fputs("DDERR_INVALIDOBJECT\n", log);
            if (r == DDERR_INVALIDSURFACETYPE) std::fputs("DDERR_INVALIDSURFACETYPE\n", log);
            std::fprintf(log, "%x\n", unsigned(r));
            std::fclose(log);
        }
        ddraw_surface_release(primary);
        primary = nullptr;
        return fail(FULLSCREEN_ERR_PIXEL_FORMAT);
    }
    build_table(red16, pf.r_mask);
    build_table(green16, pf.g_mask);
    build_table(blue16, pf.b_mask);
    build_table(red32, pf.r_mask);
    build_table(green32, pf.g_mask);
    build_table(blue32, pf.b_mask);

    min_x = min_y = 0;
    max_x = width;
    max_y = height;
    if (!timer_id) timer_id = ui_set_timer(window, POINTER_TIMER, 20);

    input.pointer_flag = input.input_flag = 1;
    is_open = true;
    return 1;
}

void fullscreen_close() {
    ui_post_quit_message(0);
    drop_all();
}

// One tick of the pointer timer: the cursor's way from the centre is the
// motion, and the cursor goes back to the centre for the next tick.
void pointer_tick() {
    const display_mode& m = mode_table[current_mode];
    const int32_t cx = m.width >> 1, cy = m.height >> 1;
    int32_t x = cx, y = cy;
    ui_get_cursor_pos(&x, &y);
    move_x = x - cx;
    move_y = y - cy;
    input.total_x += move_x;
    input.total_y += move_y;
    input.x = std::clamp(input.x + move_x, min_x, max_x);
    input.y = std::clamp(input.y + move_y, min_y, max_y);
    ui_set_cursor_pos(cx, cy);
}

intptr_t window_proc(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    intptr_t answer = 0;
    if (driver_window_message(&input, msg, p1, &answer)) return answer;
    if (msg == UI_TIMER) {
        if (timer_id && p1 == timer_id) {
            if (input.app_active && is_open) pointer_tick();
        } else {
            std::printf("Unknown timer caught!\n");
        }
    }
    return ui_default_procedure(w, msg, p1, p2);
}

void fullscreen_blit(int32_t dx, int32_t dy, const pixmap* pm, int32_t sx, int32_t sy, int32_t w,
                     int32_t h) {
    if (!is_open) return;
    ui_pump();
    if (!input.app_active || !is_open || !pm) return;
    const display_mode& m = mode_table[current_mode];
    const blit_rect r =
        pixmap_clip_blit(m.width, m.height, dx, dy, pm->width, pm->height, sx, sy, w, h);
    if (r.w <= 0 || r.h <= 0) return;

    ddraw_surface_desc desc{};
    desc.size = sizeof desc;
    dd_result res = ddraw_surface_lock(primary, nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (res == DDERR_SURFACELOST) {
        // Another program had the screen: one restore, one more try; else
        // this frame is skipped.
        ddraw_surface_restore(primary);
        res = ddraw_surface_lock(primary, nullptr, &desc, DDLOCK_WAIT, nullptr);
    }
    if (res != DD_OK) return;

    auto* screen = static_cast<uint8_t*>(desc.surface);
    const size_t pitch = size_t(desc.pitch);
    switch (m.bits_per_pixel) {
    case 16:
        for (int32_t k = 0; k < r.h; ++k) {
            const uint8_t* s =
                reinterpret_cast<const uint8_t*>(pm->pixels + pm->rows[r.sy + k] + r.sx);
            auto* d = reinterpret_cast<uint16_t*>(screen + size_t(r.dy + k) * pitch) + r.dx;
            for (int32_t i = 0; i < r.w; ++i, s += 4)
                d[i] = uint16_t(red16[s[0]] | green16[s[1]] | blue16[s[2]]);
        }
        break;
    case 32:
        for (int32_t k = 0; k < r.h; ++k) {
            const uint8_t* s =
                reinterpret_cast<const uint8_t*>(pm->pixels + pm->rows[r.sy + k] + r.sx);
            auto* d = reinterpret_cast<uint32_t*>(screen + size_t(r.dy + k) * pitch) + r.dx;
            for (int32_t i = 0; i < r.w; ++i, s += 4)
                d[i] = red32[s[0]] | green32[s[1]] | blue32[s[2]];
        }
        break;
    default: // 8 and 24 bits: left as they are
        break;
    }
    ddraw_surface_unlock(primary, desc.surface);
}

void fullscreen_update() {
    ui_pump();
    if (input.app_active && direct_draw)
        ddraw_wait_for_vertical_blank(direct_draw, DDWAITVB_BLOCKBEGIN, nullptr);
    else if (is_open)
        driver_pace_unshown(); // no blank to wait for: the pass waits as long all the same
}

int32_t fullscreen_spare() {
    return 0;
}

const char* fullscreen_error_text() {
    const int32_t code = last_error;
    last_error = 0;
    switch (code) {
    case FULLSCREEN_ERR_MEMORY:
        return "[DirectX] Unable allocate memory";
    case FULLSCREEN_ERR_LIBRARY:
        return "[DirectX] Unable to load ddraw.dll";
    case FULLSCREEN_ERR_ENTRY:
        return "[DirectX] Missing functions in ddraw.dll";
    case FULLSCREEN_ERR_WINDOW:
        return "[DirectX] Failed while opening window";
    case FULLSCREEN_ERR_OBJECT:
        return "[DirectX] Failed while create DirectDraw object";
    case FULLSCREEN_ERR_COOPERATIVE:
        return "[DirectX] Unable to set cooperative mode";
    case FULLSCREEN_ERR_MODES:
        return "[DirectX] Failed while gathering mode information";
    case FULLSCREEN_ERR_MODE:
        return "[DirectX] Failed while setting mode";
    case FULLSCREEN_ERR_SURFACE:
        return "[DirectX] Unable to create surface";
    case FULLSCREEN_ERR_PIXEL_FORMAT:
        return "[DirectX] Failed while reading DDPIXELFORMAT";
    default:
        return "[DirectX] Unknown error";
    }
}

} // namespace

const display_driver FULLSCREEN_DRIVER = {
    .name = "DirectX 3+ Driver v 0.1 for ZEV",
    .probe = fullscreen_probe,
    .open = fullscreen_open,
    .close = fullscreen_close,
    .blit = fullscreen_blit,
    .update = fullscreen_update,
    .input_caps = input_slots::input_caps,
    .key_state = input_slots::key_state,
    .get_key = input_slots::get_key,
    .mouse_x = input_slots::mouse_x,
    .mouse_y = input_slots::mouse_y,
    .mouse_total_x = input_slots::mouse_total_x,
    .mouse_total_y = input_slots::mouse_total_y,
    .mouse_buttons = input_slots::mouse_buttons,
    .spare0 = fullscreen_spare,
    .spare1 = fullscreen_spare,
    .spare2 = fullscreen_spare,
    .error_text = fullscreen_error_text,
};

ui_window* fullscreen_driver_window() {
    return is_open ? window : nullptr;
}

void fullscreen_driver_reset() {
    drop_all();
    std::free(mode_table);
    mode_table = nullptr;
    mode_count = mode_capacity = 0;
    probed = false;
    current_mode = -1;
    input = {};
    move_x = move_y = 0;
    last_error = 0;
}
