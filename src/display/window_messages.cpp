// The window messages both windowed drivers answer alike.
#include "display/window_messages.h"

#include "platform/canvas.h"
#include "platform/ui.h"

bool driver_window_message(driver_input* in, uint32_t msg, uintptr_t p1, intptr_t* answer) {
    switch (msg) {
    case UI_DESTROY:
        ui_post_quit_message(0);
        return false;
    case UI_ACTIVATEAPP:
        in->app_active = p1 != 0;
        return false;
    case UI_SETCURSOR:
        ui_show_cursor(0);
        *answer = 1; // no cursor over the demo
        return true;
    case UI_KEYDOWN:
        key_input_down(&in->keys, uint32_t(p1));
        return false;
    case UI_KEYUP:
        key_input_up(&in->keys, uint32_t(p1));
        return false;
    case UI_LBUTTONDOWN:
        in->buttons |= 1;
        return false;
    case UI_LBUTTONUP:
        in->buttons &= ~1;
        return false;
    case UI_RBUTTONDOWN:
        in->buttons |= 2;
        return false;
    case UI_RBUTTONUP:
        in->buttons &= ~2;
        return false;
    case UI_CLOSE:
        // The close box or an interrupt ends the demo the way Escape does;
        // the window itself goes at close.
        key_input_down(&in->keys, 0x1B);
        key_input_up(&in->keys, 0x1B);
        *answer = 0;
        return true;
    default:
        return false;
    }
}

void driver_pace_unshown() {
    ui_pace(UI_PACE_UNTIL_MESSAGE);
    ui_pump();
}

void driver_window_service() {
    ui_pump();
}

bool driver_window_caps_lock() {
    return ui_caps_lock() != 0;
}
