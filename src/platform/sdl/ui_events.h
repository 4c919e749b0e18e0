// The SDL platform's events: what SDL delivers becomes window messages in the
// one queue (platform/ui_queue.h).
#pragma once

#include <cstdint>

// The virtual-key code for an SDL key (SDL_Keycode); 0 for keys we do not
// pass on.
uint32_t ui_virtual_key(int32_t sdl_keycode);
// Turns every event SDL holds into messages.
void ui_poll_events();
