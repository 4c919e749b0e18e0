// The headless driver: the driver contract with memory in place of a window.
// Open always succeeds for a positive size and the application is always
// active while open, so every blit lands in the frame.
#include "display/headless_driver.h"
#include "display/headless_driver_testing.h"

#include <cstddef>
#include <new>
#include <vector>

namespace {

enum : int32_t { HEADLESS_ERR_SIZE = 1, HEADLESS_ERR_NO_MEMORY = 2 };

// The single entry is both the mode offered by the probe and the mode in force: open overwrites
// its size, and blit clips against it.
display_mode mode_table[1];
bool probed = false;
bool is_open = false;
int32_t last_error = 0;
driver_input input; // keys from the script; the pointer never moves
bool caps_lock = false;

// Nothing to take in: the script hands the keys over as it goes.
void no_service() {}
bool script_caps_lock() {
    return caps_lock;
}
using input_slots = driver_input_slots<input, no_service, script_caps_lock>;

uint32_t presents = 0;

// frame_view holds raw pointers into these two vectors, so whatever resizes them must rebuild the
// view afterwards, as open does.
std::vector<uint32_t> frame_pixels;
std::vector<int32_t> frame_rows;
pixmap frame_view;
bool have_frame = false;

// The first call stores -1 in count and sets up the table and keys; later calls store 0 and return
// the same table, keeping the size the last open wrote there. A null count is accepted.
display_mode* headless_probe(int32_t* count) {
    if (probed) {
        if (count) *count = 0;
        return mode_table;
    }
    if (count) *count = -1;
    mode_table[0] = {640, 480, 32};
    key_input_clear_states(&input.keys);
    probed = true;
    return mode_table;
}

int headless_open(int32_t width, int32_t height, const char*, int32_t) {
    if (!headless_probe(nullptr)) return 0;
    // Row starts are 32-bit, as in every pixmap.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 28)) {
        // 16384 by 16384 is exactly 2^28 and passes; 16385 by 16384 ends up here. The product is
        // taken in 64 bits, so the test itself cannot overflow.
        last_error = HEADLESS_ERR_SIZE;
        return 0;
    }
    mode_table[0].width = width;
    mode_table[0].height = height;
    try {
        // assign rewrites every pixel, so reopening at the same size still starts from opaque
        // black.
        frame_pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
        frame_rows.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        last_error = HEADLESS_ERR_NO_MEMORY;
        return 0;
    }
    // At width 320, row 2 starts at word 640. The size limit above keeps every start within 32
    // bits.
    for (int32_t y = 0; y < height; ++y) frame_rows[size_t(y)] = y * width;
    frame_view = {width, height, 0, frame_rows.data(), nullptr, frame_pixels.data(), nullptr};
    have_frame = true;
    presents = 0;
    input.pointer_flag = input.input_flag = 1;
    is_open = true;
    return 1;
}

// Only the flags drop. The pixels, the view and have_frame stay, which is why the last picture can
// still be read.
void headless_close() {
    is_open = false;
    input.pointer_flag = input.input_flag = 0;
}

void headless_blit(int32_t dx, int32_t dy, const pixmap* pm, int32_t sx, int32_t sy, int32_t w,
                   int32_t h) {
    if (!is_open || !pm) return;
    // The copy loops make no bounds checks of their own; they rely on this rectangle lying inside
    // both the frame and the source.
    const blit_rect r = pixmap_clip_blit(mode_table[0].width, mode_table[0].height, dx, dy,
                                         pm->width, pm->height, sx, sy, w, h);
    if (r.w <= 0 || r.h <= 0) return;
    for (int32_t k = 0; k < r.h; ++k) {
        const uint32_t* s = pm->pixels + pm->rows[r.sy + k] + r.sx;
        uint32_t* d = frame_pixels.data() + frame_rows[size_t(r.dy + k)] + r.dx;
        // Forces byte 3 to opaque: 0x00401010 is stored as 0xFF401010.
        for (int32_t i = 0; i < r.w; ++i) d[i] = s[i] | 0xFF000000u;
    }
    // Blits that returned early, being closed, without a source or clipped to nothing, are not
    // counted.
    ++presents;
}

void headless_update() {}

int32_t headless_zero() {
    return 0;
}

// Reading the error clears it, so a second call in a row gives "No error".
const char* headless_error_text() {
    const int32_t code = last_error;
    last_error = 0;
    switch (code) {
    case 0:
        return "No error";
    case HEADLESS_ERR_SIZE:
        return "Unable to open: the size must be positive and at most 2^28 pixels";
    case HEADLESS_ERR_NO_MEMORY:
        return "Unable to open: no memory for the frame";
    default:
        return "Unknown error";
    }
}

} // namespace

// The pointer never moves here, so every pointer query is 0.
const display_driver HEADLESS_DRIVER = {
    .name = "Headless Driver v0.1 for ZEV",
    .probe = headless_probe,
    .open = headless_open,
    .close = headless_close,
    .blit = headless_blit,
    .update = headless_update,
    .input_caps = input_slots::input_caps,
    .key_state = input_slots::key_state,
    .get_key = input_slots::get_key,
    .mouse_x = input_slots::mouse_x,
    .mouse_y = input_slots::mouse_y,
    .mouse_total_x = input_slots::mouse_total_x,
    .mouse_total_y = input_slots::mouse_total_y,
    .mouse_buttons = input_slots::mouse_buttons,
    .spare0 = headless_zero,
    .spare1 = headless_zero,
    .spare2 = headless_zero,
    .error_text = headless_error_text,
};

const pixmap* headless_frame() {
    return have_frame ? &frame_view : nullptr;
}

uint32_t headless_present_count() {
    return presents;
}

void headless_key_down(uint32_t vk) {
    key_input_down(&input.keys, vk);
}

void headless_key_up(uint32_t vk) {
    key_input_up(&input.keys, vk);
}

void headless_set_caps_lock(int on) {
    caps_lock = on != 0;
}

// mode_table can keep its old size, since clearing probed makes the next probe write 640x480
// again.
void headless_reset() {
    headless_close();
    probed = false;
    last_error = 0;
    input = {};
    caps_lock = false;
    presents = 0;
    have_frame = false;
    frame_pixels.clear();
    frame_rows.clear();
    frame_view = {};
}
