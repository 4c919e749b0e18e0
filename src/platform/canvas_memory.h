// The part of a canvas every platform keeps alike, in canvas_memory.cpp, which
// every build compiles: the pixels in our own memory, kept between presents,
// and where they land in a window. Each platform's canvas record is this one
// with what its system needs to show the pixels added.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui.h"

struct ui_canvas_memory {
    std::vector<uint8_t> pixels;
    int32_t width, height, pitch;
    uint32_t format; // UI_PIXELS_...
    // The drawable's size at the last present, in the output's pixels, which
    // on a high-density screen are more than the window's; 0 until then.
    int32_t output_w, output_h;
};

// The bytes a pixel takes in a UI_PIXELS_ format; 0 for none of them.
int32_t ui_pixel_bytes(uint32_t format);

// Where a canvas of cw x ch lands inside an area of the given size: as large
// as fits, aspect kept, centred; the rest stays black.
struct ui_fit_rect {
    int32_t x, y, w, h;
};
ui_fit_rect ui_canvas_fit(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch);
// How a canvas is drawn into an area under a UI_SCALING_ mode: the rectangle
// it lands in; for sharp scaling (smooth), the whole factor of the blocks it
// is first enlarged to with nearest sampling, before linear sampling brings
// them to the rectangle. Otherwise nearest sampling goes straight to the
// rectangle. An area smaller than the canvas gets the plain fit in every
// mode, as no whole factor fits.
struct ui_canvas_layout {
    ui_fit_rect rect;
    int32_t factor; // 1 when not smooth
    bool smooth;
};
ui_canvas_layout ui_canvas_lay_out(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch,
                                   uint32_t scaling);
// Sizes the memory for width x height pixels in a format, all black: 1, or 0
// when memory is short.
int ui_canvas_resize(ui_canvas_memory* c, int32_t width, int32_t height, uint32_t format);

// What each platform supplies: the canvas of a live window that has one, or
// null.
ui_canvas_memory* ui_system_canvas(ui_window* w);
