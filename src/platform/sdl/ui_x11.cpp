// What SDL leaves undone on X, through Xlib itself: SDL has already loaded
// it, so we look up the calls we need rather than link it.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sdl/ui_window.h"

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

void* xlib() {
    static void* const lib = SDL_LoadObject("libX11.so.6");
    return lib;
}

template <typename Fn> Fn xlib_call(const char* name) {
    return xlib() ? reinterpret_cast<Fn>(SDL_LoadFunction(xlib(), name)) : nullptr;
}

const char* display_name(Display* d) {
    static const auto string_of = xlib_call<char* (*)(Display*)>("XDisplayString");
    const char* name = d && string_of ? string_of(d) : nullptr;
    return name && *name ? name : "(unnamed)";
}

// Xlib's own handler for a broken connection prints a line and calls exit()
// from inside whatever call noticed, with our threads still running; ours
// names the display and the system's reason, and ends the program its way.
int on_io_error(Display* d) {
    const int err = errno;
    // Xlib leaves EAGAIN or EPIPE behind when the server hung up.
    const bool hung_up = err == 0 || err == EAGAIN || err == EPIPE;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Lost the display\nThe connection to the X server \"%s\" broke: %s\n",
                  display_name(d),
                  hung_up ? "the server closed it (shut down or killed)" : std::strerror(err));
    ui_display_failed(text);
}

// A request the server refused and no caller was ready for (those that are
// set their own handler around it): Xlib's default would exit the same way.
int on_protocol_error(Display* d, XErrorEvent* e) {
    static const auto error_text = xlib_call<int (*)(Display*, int, char*, int)>("XGetErrorText");
    char reason[256] = "unknown error";
    if (error_text) error_text(d, e->error_code, reason, sizeof reason);
    char text[512];
    std::snprintf(text, sizeof text,
                  "The display failed\nThe X server \"%s\" refused request %u.%u: %s\n",
                  display_name(d), unsigned(e->request_code), unsigned(e->minor_code), reason);
    ui_display_failed(text);
}

} // namespace
#endif

void ui_x11_watch() {
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    using io_handler = int (*)(Display*);
    using protocol_handler = int (*)(Display*, XErrorEvent*);
    static const auto set_io = xlib_call<io_handler (*)(io_handler)>("XSetIOErrorHandler");
    static const auto set_protocol =
        xlib_call<protocol_handler (*)(protocol_handler)>("XSetErrorHandler");
    if (set_io) set_io(on_io_error);
    if (set_protocol) set_protocol(on_protocol_error);
#endif
}

void ui_x11_unmap(SDL_Window* sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    using unmap_fn = int (*)(Display*, Window);
    static const auto unmap = xlib_call<unmap_fn>("XUnmapWindow");
    if (unmap) unmap(info.info.x11.display, info.info.x11.window);
#else
    (void)sdl;
#endif
}

bool ui_x11_root_size(SDL_Window* sdl, int* width, int* height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    using root_fn = Window (*)(Display*);
    using geometry_fn = int (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*,
                                unsigned*, unsigned*);
    static const auto root_of = xlib_call<root_fn>("XDefaultRootWindow");
    static const auto geometry = xlib_call<geometry_fn>("XGetGeometry");
    if (!root_of || !geometry) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    Display* d = info.info.x11.display;
    if (!geometry(d, root_of(d), &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = int(w);
    *height = int(h);
    return true;
#else
    (void)sdl, (void)width, (void)height;
    return false;
#endif
}

void ui_x11_place(SDL_Window* sdl, int x, int y, int width, int height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    using place_fn = int (*)(Display*, Window, int, int, unsigned, unsigned);
    using flush_fn = int (*)(Display*);
    static const auto place = xlib_call<place_fn>("XMoveResizeWindow");
    static const auto flush = xlib_call<flush_fn>("XFlush");
    if (!place || !flush) return;
    place(info.info.x11.display, info.info.x11.window, x, y, unsigned(width), unsigned(height));
    flush(info.info.x11.display);
#else
    (void)sdl, (void)x, (void)y, (void)width, (void)height;
#endif
}
