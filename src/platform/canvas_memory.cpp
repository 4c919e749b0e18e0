#include "platform/canvas_memory.h"

#include <cstddef>
#include <new>

#include "platform/canvas.h"

ui_fit_rect ui_canvas_fit(int32_t area_w, int32_t area_h, int32_t cw, int32_t ch) {
    if (cw <= 0 || ch <= 0 || area_w <= 0 || area_h <= 0) return {0, 0, 0, 0};
    int32_t w = area_w, h = int32_t(int64_t(area_w) * ch / cw);
    if (h > area_h) {
        h = area_h;
        w = int32_t(int64_t(area_h) * cw / ch);
    }
    return {(area_w - w) / 2, (area_h - h) / 2, w, h};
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
    if (!c || !ui_window_size(w, &ww, &wh)) return 0;
    const ui_fit_rect r = ui_canvas_fit(ww, wh, c->width, c->height);
    if (r.w <= 0 || r.h <= 0) return 0;
    // Floor division, so points in the left and top bars come out negative.
    auto floor_div = [](int64_t a, int64_t b) {
        return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b));
    };
    if (cx) *cx = floor_div(int64_t(wx - r.x) * c->width, r.w);
    if (cy) *cy = floor_div(int64_t(wy - r.y) * c->height, r.h);
    return 1;
}
