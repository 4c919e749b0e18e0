// What a window's frame needs on Wayland, where the program draws it: SDL
// hands that to libdecor, whose cairo plugin sets the title in a bar as wide
// as the window and covers the end of a long one with its buttons. Whether
// the compositor draws frames itself instead is asked through
// libwayland-client, which SDL has already loaded; we look up the few calls we
// need rather than link it.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ui_testing.h"

namespace {

// libdecor's cairo plugin: the title starts one button's width (32) in and
// must end where its fade begins, 64 before the three buttons (96): 192
// pixels of the bar are not the title's. Its font is a 14-point bold sans,
// about 11 pixels a character in ordinary titles; 12 keeps a margin.
constexpr int32_t TITLE_BAR_ALLOWANCE = 192;
constexpr int32_t TITLE_CHARACTER_WIDTH = 12;

int32_t characters(const char* text) {
    int32_t n = 0;
    for (const char* p = text ? text : ""; *p; ++p)
        if ((uint8_t(*p) & 0xC0) != 0x80) ++n; // UTF-8: count each lead byte once
    return n;
}

struct wl_display;
struct wl_proxy;
struct wl_interface;
struct registry_listener {
    void (*global)(void* data, wl_proxy* registry, uint32_t name, const char* interface,
                   uint32_t version);
    void (*global_remove)(void* data, wl_proxy* registry, uint32_t name);
};

// True when the compositor offers to draw frames itself (xdg-decoration, which
// libdecor takes whenever it is there). Asked on a connection of our own, so
// nothing of SDL's queue is touched.
bool compositor_draws_frames() {
    void* lib = SDL_LoadObject("libwayland-client.so.0");
    if (!lib) return false;
    const auto look = [lib](const char* name) { return SDL_LoadFunction(lib, name); };
    const auto connect = reinterpret_cast<wl_display* (*)(const char*)>(look("wl_display_connect"));
    const auto disconnect = reinterpret_cast<void (*)(wl_display*)>(look("wl_display_disconnect"));
    const auto roundtrip = reinterpret_cast<int (*)(wl_display*)>(look("wl_display_roundtrip"));
    const auto marshal =
        reinterpret_cast<wl_proxy* (*)(wl_proxy*, uint32_t, const wl_interface*, ...)>(
            look("wl_proxy_marshal_constructor"));
    const auto add_listener =
        reinterpret_cast<int (*)(wl_proxy*, void (**)(void), void*)>(look("wl_proxy_add_listener"));
    const auto destroy = reinterpret_cast<void (*)(wl_proxy*)>(look("wl_proxy_destroy"));
    const auto registry_interface = static_cast<const wl_interface*>(look("wl_registry_interface"));
    bool offered = false;
    if (connect && disconnect && roundtrip && marshal && add_listener && destroy &&
        registry_interface) {
        if (wl_display* d = connect(nullptr)) {
            // wl_display.get_registry is the display's request 1.
            wl_proxy* registry =
                marshal(reinterpret_cast<wl_proxy*>(d), 1, registry_interface, nullptr);
            static const registry_listener listener = {
                [](void* data, wl_proxy*, uint32_t, const char* interface, uint32_t) {
                    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                        *static_cast<bool*>(data) = true;
                },
                [](void*, wl_proxy*, uint32_t) {}};
            if (registry && add_listener(registry,
                                         reinterpret_cast<void (**)(void)>(
                                             const_cast<registry_listener*>(&listener)),
                                         &offered) == 0)
                roundtrip(d);
            if (registry) destroy(registry);
            disconnect(d);
        }
    }
    SDL_UnloadObject(lib);
    return offered;
}

// True when frames here are drawn by the program: SDL's Wayland driver, on a
// compositor that leaves them to the client. Asked once.
bool client_draws_frames() {
    static const bool yes = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "wayland") == 0 && !compositor_draws_frames();
    }();
    return yes;
}

} // namespace

int32_t ui_frame_width(const char* title, int32_t width) {
    if (!ui_test.client_decorations && !(ui_init() && client_draws_frames())) return width;
    return std::max(width, characters(title) * TITLE_CHARACTER_WIDTH + TITLE_BAR_ALLOWANCE);
}
