// How the desktop knows the program: the name of its desktop entry (also its
// windows' class and app_id) and its icon. The build writes the definitions
// from the installed files (dist/), so the window matches its launcher.
#pragma once

#include <cstdint>

extern const char DESKTOP_APP_ID[];
// DESKTOP_ICON_SIZE squared pixels, 4 bytes each: red, green, blue, alpha.
extern const int32_t DESKTOP_ICON_SIZE;
extern const uint8_t DESKTOP_ICON_RGBA[];
