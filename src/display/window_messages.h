// What the two drivers with a window (the windowed and the fullscreen one)
// answer alike among their window's messages: keys, buttons, focus, the
// cursor, close and destroy, all into the driver's input record.
#pragma once

#include <cstdint>

#include "display/display_driver.h"

// Destroy, activate-application, set-cursor, key down and up, the two buttons,
// and close (taken as Escape). Returns true with *answer set when the message
// is answered here and must not reach the default procedure.
bool driver_window_message(driver_input* in, uint32_t msg, uintptr_t p1, intptr_t* answer);
