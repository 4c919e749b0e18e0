// What SDL leaves undone on X, through Xlib itself: SDL has already loaded
// it, so we look up the one call we need rather than link it.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/ui_window.h"

void ui_x11_unmap(SDL_Window* sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    using unmap_fn = int (*)(Display*, Window);
    static void* const xlib = SDL_LoadObject("libX11.so.6");
    static const auto unmap =
        xlib ? reinterpret_cast<unmap_fn>(SDL_LoadFunction(xlib, "XUnmapWindow")) : nullptr;
    if (unmap) unmap(info.info.x11.display, info.info.x11.window);
#else
    (void)sdl;
#endif
}
