// The identity over SDL 2.26: the class and app_id come from SDL's
// environment variables, read as each window is made; the icon is set on
// each window as it is made.
#include "platform/ui_identity.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/ui_window.h"

namespace {
const uint8_t* icon_rgba = nullptr;
int32_t icon_size = 0;
} // namespace

void ui_set_identity(const char* app_id, const uint8_t* rgba, int32_t size) {
    // The X11 class is also the Wayland app_id's fallback; both are named
    // so that neither depends on the other's reading.
    setenv("SDL_VIDEO_X11_WMCLASS", app_id, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id, 0);
    icon_rgba = rgba;
    icon_size = size;
}

void ui_identify_window(SDL_Window* window) {
    if (!icon_rgba || icon_size <= 0) return;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon_rgba), icon_size, icon_size,
                                           32, icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return; // a window without its icon still works
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
