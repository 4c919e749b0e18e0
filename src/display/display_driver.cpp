// The key translation shared by every driver, the key queue and key states
// each driver keeps, and the input slots over them. Drivers receive Windows
// virtual-key codes and hand the shell plain character-like codes.
#include "display/display_driver.h"

#include <cstddef>
#include <cstring>

// clang-format off
const uint8_t DISPLAY_KEY_TABLE[256] = {
    // 0x00-0x40 pass through (Escape, Space, Return, digits, arrows...);
    // letters become lower case; keypad plus and minus become '+' and '-'.
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
    64, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 43, 0, 45, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

void key_input_clear_states(key_input* in) {
    std::memset(in->state, 0, sizeof in->state);
}

void key_input_down(key_input* in, uint32_t vk) {
    // A full queue drops the key but the key is still held.
    if (in->count < 256) in->queue[in->count++] = vk;
    in->state[DISPLAY_KEY_TABLE[vk & 0xFF]] = 1;
}

void key_input_up(key_input* in, uint32_t vk) {
    in->state[DISPLAY_KEY_TABLE[vk & 0xFF]] = 0;
}

int32_t key_input_get(key_input* in, bool caps_lock) {
    if (in->count <= 0) return 0;
    const uint32_t vk = in->queue[0];
    --in->count;
    std::memmove(in->queue, in->queue + 1, sizeof in->queue[0] * size_t(in->count));
    int32_t code = DISPLAY_KEY_TABLE[vk & 0xFF];
    if ((in->state[16] || caps_lock) && code >= 97 && code <= 122) code -= 32;
    return code;
}

int32_t driver_input_caps(const driver_input* in) {
    return (in->pointer_flag ? 0x40 : 0) + (in->input_flag ? 0x0A : 0);
}

int32_t driver_key_state(const driver_input* in, int32_t key) {
    return key >= 0 && key < 512 ? in->keys.state[key] : 0;
}

int32_t driver_get_key(driver_input* in, bool caps_lock) {
    return key_input_get(&in->keys, caps_lock);
}

int32_t driver_mouse_x(const driver_input* in) {
    return in->pointer_flag == 1 ? in->x : 0;
}

int32_t driver_mouse_y(const driver_input* in) {
    return in->pointer_flag == 1 ? in->y : 0;
}

int32_t driver_mouse_total_x(const driver_input* in) {
    return in->pointer_flag ? in->total_x : 0;
}

int32_t driver_mouse_total_y(const driver_input* in) {
    return in->pointer_flag ? in->total_y : 0;
}

int32_t driver_mouse_buttons(const driver_input* in) {
    return in->pointer_flag == 1 ? in->buttons : 0;
}
