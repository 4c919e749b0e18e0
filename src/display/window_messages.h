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

// The input slots' service and Caps Lock for a driver with a window: its
// pending messages are taken in, and Caps Lock is the keyboard's.
void driver_window_service();
bool driver_window_caps_lock();

// A pass that shows nothing (the demo is not the active application) keeps
// the pace of one that does: waits for the next 60 Hz deadline, or less when
// a key, a change of focus or a close comes first, and takes the messages in,
// so the pass sees them.
void driver_pace_unshown();
