// The canvas: pixels in memory that a window of the platform shows, scaled
// to fit with black bars (see UI_SCALING_), as a DIB copied to a window or a
// primary surface would be. The memory is ours and keeps its contents between
// presents. A loop that presents every pass presents once per refresh of the
// display: by vsync where a present waits for it, otherwise paced to the rate
// the display reports (60 where it reports none); a loop that shows nothing
// keeps the same pace through ui_pace.
#pragma once

#include <cstdint>

#include "platform/ui.h"

enum : uint32_t {
    UI_PIXELS_ARGB8888 = 1, // bytes blue, green, red, unused
    UI_PIXELS_PIXMAP = 2,   // bytes red, green, blue, unused (the pixmap word)
    UI_PIXELS_RGB565 = 3,
    UI_PIXELS_RGB555 = 4, // 16-bit words, the top bit unused
};
// How a canvas is brought to its window's size, for every canvas of the
// program (the browser's page keeps its own).
enum : uint32_t {
    UI_SCALING_SHARP = 0,   // equal blocks at the largest whole factor, then smoothed to the fit
    UI_SCALING_INTEGER = 1, // the largest whole factor, black all round
    UI_SCALING_NEAREST = 2, // nearest-neighbour to the fit: blocks of two sizes
};
void ui_canvas_set_scaling(uint32_t scaling);
uint32_t ui_canvas_scaling();
enum : uint32_t {
    UI_PRESENT_BOTTOM_UP = 1, // the first memory row is the bottom line
};

// Gives a shown window a canvas of the given size, all black; a second call
// replaces it. 1 or 0. The canvas goes with its window.
int ui_canvas_create(ui_window* w, int32_t width, int32_t height, uint32_t format);
// The canvas memory and its pitch in bytes; null without a canvas.
void* ui_canvas_pixels(ui_window* w, int32_t* pitch);
// Uploads the canvas and presents it once, at the pace's next deadline (or
// at the refresh a vsync'd present waits for), then returns just before the
// next picture is due, so the pass that follows draws as late as it can. 1 or 0.
int ui_canvas_present(ui_window* w, uint32_t flags);
// The pace a pass loop keeps, shown or not: a deadline one refresh period
// after the last one kept (or after now, when that one is more than a period
// past). Every present keeps it, and a pass that shows nothing calls ui_pace
// in its place, so no loop spins and per-pass motion keeps its speed either way.
enum : uint32_t {
    // A message to answer (see ui_wait_message) ends the wait early; the
    // deadline then stays for the next call.
    UI_PACE_UNTIL_MESSAGE = 1,
};
// Waits for the deadline and sets the next one: 1; or 0 when a message came first.
int ui_pace(uint32_t flags);
// What the pace follows: the display's refresh (the default), or a fixed
// 60 a second, the original's cadence.
enum : uint32_t {
    UI_PACE_REFRESH = 0,
    UI_PACE_60HZ = 1,
};
void ui_set_pace(uint32_t pace);
// When the picture of the next present is expected on the screen, in
// nanoseconds of the steady clock: the pass samples the song for that moment.
int64_t ui_present_due_ns();
// A number the present log (VELLUMINE_PRESENT_LOG) writes beside the next
// present, for its reader to match the picture with what it shows: the shell
// gives the song place the pass drew. A store, whether the log is on or not.
void ui_present_tag(int64_t tag);
// Window pixels to canvas pixels (may lie outside the canvas, in the bars).
int ui_canvas_point(ui_window* w, int32_t wx, int32_t wy, int32_t* cx, int32_t* cy);
