// What the tests of the DirectDraw stand-in and of the fullscreen driver reach
// past the interface for: failures to provoke, other cards to pretend to be,
// counts and the primary surface's memory. No production file includes this
// but the stand-in's own.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"

// A mode of another card, listed after (or in place of) the stand-in's own.
struct ddraw_test_mode {
    int32_t width, height;
    ddraw_pixel_format format;
};

// Failures to provoke and other cards to pretend to be. All zero: the
// stand-in as it runs in the demo.
struct ddraw_test_switches {
    bool no_library;               // "ddraw.dll" cannot be loaded
    bool no_create_entry;          // the library has no "DirectDrawCreate"
    dd_result create_result;       // DirectDrawCreate fails with this
    dd_result enum_result;         // EnumDisplayModes fails with this
    dd_result cooperative_result;  // SetCooperativeLevel fails with this
    dd_result display_mode_result; // SetDisplayMode fails with this
    dd_result surface_result;      // CreateSurface fails with this
    dd_result pixel_format_result; // GetPixelFormat fails with this
    bool rgb555;                   // 16-bit modes are 5-5-5, not 5-6-5
    bool restore_fails;            // a lost surface stays lost
    int32_t pitch_padding;         // bytes after every row of a surface
    const ddraw_test_mode* extra_modes;
    int32_t extra_mode_count;
    bool only_extra_modes; // list the extra modes alone
};
extern ddraw_test_switches ddraw_test;

// What has happened since the last reset.
struct ddraw_test_counts {
    int32_t library_loads;
    int32_t libraries_loaded; // loaded and not yet freed
    int32_t objects;          // alive
    int32_t surfaces;         // alive
    int32_t enumerations;
    int32_t mode_sets;
    int32_t locks;
    int32_t restores;
    int32_t vblank_waits;
};
const ddraw_test_counts& ddraw_test_counters();

// Switches off, counts to zero (the objects alive are counted on).
void ddraw_test_reset();
// Every primary surface alive is lost, as on a switch to another program.
void ddraw_test_lose_surfaces();
// The memory of the primary surface alive (null if none): its size, pitch in
// bytes and bits per pixel.
const uint8_t* ddraw_test_screen(int32_t* width, int32_t* height, int32_t* pitch, int32_t* bits);
