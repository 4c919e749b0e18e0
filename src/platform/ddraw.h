// Our stand-in for DirectDraw: the handful of calls the fullscreen driver
// makes, with DirectDraw's result codes and flags, so the driver reads as it
// would over the real thing. The "screen" is the driver's window made to cover
// the desktop; the mode list is the classic one a card of the late nineties
// offered; the primary surface is memory with a pitch, shown scaled
// nearest-neighbour with black bars at each vertical-blank wait. Main thread
// only. Test switches let every failure path be walked.
#pragma once

#include <cstdint>

struct ui_window;

using dd_result = uint32_t;

enum : dd_result {
    DD_OK = 0,
    DDERR_GENERIC = 0x80004005,
    DDERR_OUTOFMEMORY = 0x8007000E,
    DDERR_INVALIDPARAMS = 0x80070057,
    DDERR_INVALIDOBJECT = 0x88760082,
    DDERR_NOEXCLUSIVEMODE = 0x887600E1,
    DDERR_SURFACEBUSY = 0x887601AE,
    DDERR_SURFACELOST = 0x887601C2,
    DDERR_PRIMARYSURFACEALREADYEXISTS = 0x88760234,
    DDERR_NOTLOCKED = 0x88760248,
    DDERR_WRONGMODE = 0x8876024B,
    DDERR_UNSUPPORTEDMODE = 0x8876024E,
    DDERR_INVALIDSURFACETYPE = 0x88760250,
};

enum : uint32_t {
    // cooperative levels
    DDSCL_FULLSCREEN = 0x01,
    DDSCL_ALLOWREBOOT = 0x02,
    DDSCL_EXCLUSIVE = 0x10,
    // which members of a surface description are valid
    DDSD_CAPS = 0x0001,
    DDSD_HEIGHT = 0x0002,
    DDSD_WIDTH = 0x0004,
    DDSD_PITCH = 0x0008,
    DDSD_LPSURFACE = 0x0800,
    DDSD_PIXELFORMAT = 0x1000,
    // surface capabilities
    DDSCAPS_PRIMARYSURFACE = 0x200,
    // pixel format flags
    DDPF_PALETTEINDEXED8 = 0x20,
    DDPF_RGB = 0x40,
    // lock and wait flags
    DDLOCK_WAIT = 0x1,
    DDWAITVB_BLOCKBEGIN = 0x1,
    // what an enumeration callback returns
    DDENUMRET_CANCEL = 0,
    DDENUMRET_OK = 1,
};

// Eight 32-bit fields, 32 bytes, as the system's own.
struct ddraw_pixel_format {
    uint32_t size; // sizeof, set by the caller
    uint32_t flags;
    uint32_t four_cc;
    uint32_t rgb_bit_count;
    uint32_t r_mask;
    uint32_t g_mask;
    uint32_t b_mask;
    uint32_t alpha_mask;
};

struct ddraw_surface_desc {
    uint32_t size;  // sizeof, set by the caller
    uint32_t flags; // DDSD_*: which members below are valid
    int32_t height;
    int32_t width;
    int32_t pitch; // bytes from one row to the next
    uint32_t caps; // DDSCAPS_*
    void* surface; // the memory, while locked
    ddraw_pixel_format pixel_format;
};

struct ddraw_library;
struct ddraw_object;
struct ddraw_surface;

using ddraw_proc = void (*)();
// The entry looked up by the name "DirectDrawCreate": no driver GUID, the
// object out, no outer unknown.
using ddraw_create_fn = dd_result (*)(const void* guid, ddraw_object** out, void* outer);
// Called once per mode; DDENUMRET_OK goes on, DDENUMRET_CANCEL stops.
using ddraw_enum_modes_fn = uint32_t (*)(const ddraw_surface_desc* mode, void* context);

// The library, loaded by name at run time. Null when it is not to be had.
ddraw_library* ddraw_load_library(const char* name);
// An entry by name, or null.
ddraw_proc ddraw_get_proc(ddraw_library* lib, const char* name);
void ddraw_free_library(ddraw_library* lib);

// The DirectDraw object. Releasing it gives the desktop back and releases the
// surfaces it made.
uint32_t ddraw_release(ddraw_object* dd);
dd_result ddraw_enum_display_modes(ddraw_object* dd, uint32_t flags,
                                   const ddraw_surface_desc* match, void* context,
                                   ddraw_enum_modes_fn callback);
dd_result ddraw_set_cooperative_level(ddraw_object* dd, ui_window* window, uint32_t flags);
dd_result ddraw_set_display_mode(ddraw_object* dd, int32_t width, int32_t height,
                                 int32_t bits_per_pixel);
dd_result ddraw_create_surface(ddraw_object* dd, const ddraw_surface_desc* desc,
                               ddraw_surface** out, void* outer);
// Blocks until the next vertical blank begins; this is when the screen
// shows the primary surface as it stands.
dd_result ddraw_wait_for_vertical_blank(ddraw_object* dd, uint32_t flags, void* event);

// The surface.
uint32_t ddraw_surface_release(ddraw_surface* s);
dd_result ddraw_surface_get_pixel_format(ddraw_surface* s, ddraw_pixel_format* out);
// No rectangle: the whole surface. Fills the memory, pitch, size and format.
dd_result ddraw_surface_lock(ddraw_surface* s, const void* rect, ddraw_surface_desc* desc,
                             uint32_t flags, void* event);
dd_result ddraw_surface_unlock(ddraw_surface* s, void* memory);
dd_result ddraw_surface_restore(ddraw_surface* s);
