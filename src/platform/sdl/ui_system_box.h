// The system's message box, as SDL shows it: from a child process that SDL
// waits for, deaf to our wake-ups, so an interrupt ends the child itself.
#pragma once

// Ends the box if it shows, and keeps trying until it is down; called from
// the thread that wakes the program on an interrupt.
void ui_end_system_box();
