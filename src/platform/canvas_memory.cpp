/*
 * Places a canvas inside an area, holds the current scaling mode and sizes a canvas's pixel
 * memory. The layout starts from the plain aspect-kept fit and departs from it only for integer
 * scaling. Pointer mapping runs that same layout with the stored mode, which is one value for the
 * whole process, not one per window.
 */
#include "platform/canvas_memory.h"

#include <cstddef>
#include <new>

#include "platform/canvas.h"

#include <algorithm>

namespace {
uint32_t canvas_scaling = UI_SCALING_SHARP;
} // namespace

ui_fit_rect ui_canvas_fit(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch) {
    if (cw <= 0 || ch <= 0 || area_w <= 0 || area_h <= 0) return {0, 0, 0, 0};
    // Full width is tried first, full height if that is too tall. A 320x240 canvas in 1920x1080
    // gives h = 1440, over 1080, so h = 1080, w = 1440 and x = 240. The products are 64-bit
    // because two large sizes can overflow 32 bits.
    int32_t w = area_w, h = int32_t(int64_t(area_w) * ch / cw);
    if (h > area_h) {
        h = area_h;
        w = int32_t(int64_t(area_h) * cw / ch);
    }
    return {(area_w - w) / 2, (area_h - h) / 2, w, h};
}

ui_canvas_layout ui_canvas_lay_out(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch,
                                   uint32_t scaling) {
    const ui_fit_rect fit = ui_canvas_fit(area_w, area_h, cw, ch);
    if (fit.w <= 0) return {fit, 1, false};
    // For that same canvas and area k = min(6, 4) = 4: integer mode lands on 1280x960 at (320,
    // 60), while sharp keeps the 1440x1080 fit with factor 4.
    const int32_t k = std::min(area_w / cw, area_h / ch);
    if (k < 1 || scaling == UI_SCALING_NEAREST) return {fit, 1, false};
    if (scaling == UI_SCALING_INTEGER)
        return {{(area_w - cw * k) / 2, (area_h - ch * k) / 2, cw * k, ch * k}, 1, false};
    // Sharp: where the blocks already fill the fit, there is nothing to smooth.
    if (fit.w == cw * k && fit.h == ch * k) return {fit, 1, false};
    return {fit, k, true};
}

void ui_canvas_set_scaling(uint32_t scaling) {
    canvas_scaling = scaling;
}

uint32_t ui_canvas_scaling() {
    return canvas_scaling;
}

int32_t ui_pixel_bytes(uint32_t format) {
    switch (format) {
    case UI_PIXELS_ARGB8888:
    case UI_PIXELS_PIXMAP:
        return 4;
    case UI_PIXELS_RGB565:
    case UI_PIXELS_RGB555:
        return 2;
    default:
        return 0;
    }
}

int ui_canvas_resize(ui_canvas_memory* c, int32_t width, int32_t height, uint32_t format) {
    c->width = width;
    c->height = height;
    c->pitch = width * ui_pixel_bytes(format);
    c->format = format;
    try {
        c->pixels.assign(size_t(c->pitch) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void* ui_canvas_pixels(ui_window* w, int32_t* pitch) {
    ui_canvas_memory* c = ui_system_canvas(w);
    if (!c) return nullptr;
    if (pitch) *pitch = c->pitch;
    return c->pixels.data();
}

int ui_canvas_point(ui_window* w, int32_t wx, int32_t wy, int32_t* cx, int32_t* cy) {
    ui_canvas_memory* c = ui_system_canvas(w);
    int32_t ww = 0, wh = 0;
    if (!c || !ui_window_size(w, &ww, &wh) || ww <= 0 || wh <= 0) return 0;
    // Points come in window units; the picture lies in the output's pixels.
    int32_t ow = ww, oh = wh;
    if (c->output_w > 0 && c->output_h > 0) {
        ow = c->output_w;
        oh = c->output_h;
        wx = int32_t(int64_t(wx) * ow / ww);
        wy = int32_t(int64_t(wy) * oh / wh);
    }
    const ui_fit_rect r = ui_canvas_lay_out(ow, oh, c->width, c->height, canvas_scaling).rect;
    if (r.w <= 0 || r.h <= 0) return 0;
    // Floor division, so points in the left and top bars come out negative.
    auto floor_div = [](int64_t a, int64_t b) {
        // Plain division truncates toward zero, so a point one pixel left of the picture would
        // read as column 0. With a = -320 and b = 1440 this gives -(1759 / 1440) = -1. Points in
        // the bars still return 1, so callers must check the range themselves.
        return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b));
    };
    if (cx) *cx = floor_div(int64_t(wx - r.x) * c->width, r.w);
    if (cy) *cy = floor_div(int64_t(wy - r.y) * c->height, r.h);
    return 1;
}
