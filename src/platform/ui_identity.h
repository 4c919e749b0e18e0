// The name and icon every window of the program carries, so a dock or a task
// switcher matches the window to its launcher and shows its icon.
#pragma once

#include <cstdint>

// Before the first window. app_id is the desktop entry's name (without
// .desktop); a class the user set in the environment stands. rgba is
// size x size pixels of red, green, blue and alpha, kept by the caller for
// as long as windows open.
void ui_set_identity(const char* app_id, const uint8_t* rgba, int32_t size);
