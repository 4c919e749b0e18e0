// The canvas over the page's <canvas id="screen">: the pixels are kept in our
// own memory and, at each present of the window the page shows, turned into
// RGBA rows and put on the page, scaled as the desktop's window is (sharp,
// integer or nearest: ui_canvas_scaling), on a black page: the bars. The
// pace comes from the caller's main loop, which runs once per display frame.
#include "platform/canvas.h"

#include <chrono>

#include <emscripten.h>

#include <new>
#include <vector>

#include "platform/canvas_memory.h"
#include "platform/canvas_testing.h"
#include "platform/ui_testing.h"
#include "platform/web/page.h"

// clang-format off
// Puts rgba (width x height, top row first) on the page, then sizes the
// screen element as the scaling says (fit: 0 for whole multiples, as a
// dialog keeps; else 1 + the UI_SCALING_ mode), centred on black:
//   sharp    the picture drawn in equal blocks at the largest whole factor
//            that fits, which the browser then smooths to the fit;
//   integer  the largest whole factor, pixel for pixel, black all round;
//   nearest  nearest-neighbour to the fit: blocks of two sizes.
// Sizes are worked out in device pixels, so the factors stay whole on a
// high-density display too. Module.pagePicture() is the picture at its own
// size, for whoever reads it back.
EM_JS(void, page_put, (const uint8_t* rgba, int width, int height, int fit), {
    var c = document.getElementById('screen');
    if (!c) return;
    if (!Module.pageLayout) {
        Module.pageLayout = function() {
            var s = Module.pageShown, el = document.getElementById('screen');
            if (!s || !el) return;
            var ratio = window.devicePixelRatio || 1;
            var pw = Math.round(window.innerWidth * ratio), ph = Math.round(window.innerHeight * ratio);
            var scale = Math.min(pw / s.w, ph / s.h), k = Math.max(1, Math.floor(scale));
            var mode = s.fit - 1; // -1: whole multiples, 0 sharp, 1 integer, 2 nearest
            if (mode === 1 || mode < 0) scale = scale >= 1 ? k : scale;
            var w = Math.max(1, Math.round(s.w * scale)), h = Math.max(1, Math.round(s.h * scale));
            // Sharp draws its blocks and smooths them into the element's own
            // pixels, so that every engine shows the same (one engine's page
            // shows a canvas nearest-neighbour whatever it is told); where the
            // blocks fill the fit there is nothing left to smooth.
            var blocks = mode === 0 && scale >= 1 ? k : 1;
            var smooth = mode === 0 && (w !== s.w * blocks || h !== s.h * blocks);
            var bw = smooth ? w : s.w * blocks, bh = smooth ? h : s.h * blocks;
            if (el.width !== bw || el.height !== bh) {
                el.width = bw;
                el.height = bh;
            }
            s.blocks = blocks;
            s.smooth = smooth;
            s.own = bw !== s.w || bh !== s.h; // the picture has a canvas of its own
            el.style.width = (w / ratio) + 'px';
            el.style.height = (h / ratio) + 'px';
            el.style.left = Math.floor((pw - w) / 2) / ratio + 'px';
            el.style.top = Math.floor((ph - h) / 2) / ratio + 'px';
            Module.pageElement = [w / ratio, h / ratio];
            Module.pageDraw();
        };
        // The picture, from its own canvas into the element: in blocks, then
        // smoothed where it is to be.
        Module.pageDraw = function() {
            var s = Module.pageShown, el = document.getElementById('screen');
            if (!s || !s.own || !Module.pageSource) return;
            var g = el.vellumineContext = el.vellumineContext || el.getContext('2d');
            var from = Module.pageSource;
            if (s.smooth && s.blocks > 1) {
                var b = Module.pageBlocks = Module.pageBlocks || document.createElement('canvas');
                if (b.width !== s.w * s.blocks || b.height !== s.h * s.blocks) {
                    b.width = s.w * s.blocks;
                    b.height = s.h * s.blocks;
                }
                var bg = b.getContext('2d');
                bg.imageSmoothingEnabled = false;
                bg.drawImage(from, 0, 0, b.width, b.height);
                from = b;
            }
            g.imageSmoothingEnabled = s.smooth;
            if (s.smooth) g.imageSmoothingQuality = 'low';
            g.drawImage(from, 0, 0, el.width, el.height);
        };
        Module.pagePicture = function() {
            var s = Module.pageShown;
            return s && s.own ? Module.pageSource : document.getElementById('screen');
        };
        // The picture's size and the colour of its pixel (x, y).
        Module.pagePixel = function(x, y) {
            var p = Module.pagePicture();
            var d = p.getContext('2d').getImageData(x, y, 1, 1).data;
            return [p.width, p.height, d[0], d[1], d[2]];
        };
        window.addEventListener('resize', Module.pageLayout);
    }
    var s = Module.pageShown;
    if (!s || s.w != width || s.h != height || s.fit != fit) {
        s = Module.pageShown = {w: width, h: height, fit: fit, blocks: 1, smooth: false, own: false};
        Module.pageLayout();
    }
    // The rows go into a canvas of the picture's own size: the element, or,
    // where it holds blocks, a canvas of its own.
    var target = c;
    if (s.own) {
        target = Module.pageSource = Module.pageSource || document.createElement('canvas');
        if (target.width != width || target.height != height) {
            target.width = width;
            target.height = height;
        }
    }
    // One picture kept from frame to frame, over the rows in the program's
    // memory: no copy and no garbage for the collector. It is made again
    // only for other rows, or when the memory has grown (the old buffer is
    // then gone).
    var img = target.vellumineImage;
    if (!img || img.data.buffer !== HEAPU8.buffer || img.data.byteOffset !== rgba ||
        img.width != width || img.height != height) {
        target.vellumineContext = target.vellumineContext || target.getContext('2d');
        img = target.vellumineImage =
            new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                          width, height);
    }
    target.vellumineContext.putImageData(img, 0, 0);
    if (target !== c) Module.pageDraw();
});

EM_JS(int, page_element_dimension, (int which), {
    var e = Module.pageElement;
    return e ? Math.round(e[which]) : 0;
});
// clang-format on

struct ui_canvas : ui_canvas_memory {
    std::vector<uint32_t> rgba; // what the element receives
};

namespace {

uint32_t presents = 0;
uint32_t paced = 0;

ui_canvas* canvas_of(ui_window* w) {
    return ui_window_alive(w) && w->canvas ? w->canvas : nullptr;
}

// Five or six bits widened to eight, repeating the top bits as SDL does.
uint32_t widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
uint32_t widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

// One memory row in the canvas format to RGBA words (red in the low byte,
// alpha opaque).
void row_to_rgba(const uint8_t* src, uint32_t* out, int32_t n, uint32_t format) {
    switch (format) {
    case UI_PIXELS_ARGB8888:
        for (int32_t i = 0; i < n; ++i, src += 4)
            out[i] = 0xFF000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
        break;
    case UI_PIXELS_PIXMAP:
        for (int32_t i = 0; i < n; ++i, src += 4)
            out[i] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        break;
    case UI_PIXELS_RGB565:
        for (int32_t i = 0; i < n; ++i, src += 2) {
            const uint32_t v = uint32_t(src[0]) | uint32_t(src[1]) << 8;
            out[i] =
                0xFF000000u | widen5(v & 31) << 16 | widen6((v >> 5) & 63) << 8 | widen5(v >> 11);
        }
        break;
    case UI_PIXELS_RGB555:
        for (int32_t i = 0; i < n; ++i, src += 2) {
            const uint32_t v = uint32_t(src[0]) | uint32_t(src[1]) << 8;
            out[i] = 0xFF000000u | widen5(v & 31) << 16 | widen5((v >> 5) & 31) << 8 |
                     widen5((v >> 10) & 31);
        }
        break;
    default:
        break;
    }
}

// The canvas's memory, turned into RGBA rows, into the screen element. One
// function for the canvas's creation and its presents, so that the browser,
// which compiles a function at its first call, has compiled it before the
// first present.
__attribute__((noinline)) void show(const ui_window* w, ui_canvas* c, uint32_t flags) {
    for (int32_t y = 0; y < c->height; ++y) {
        const int32_t row = flags & UI_PRESENT_BOTTOM_UP ? c->height - 1 - y : y;
        row_to_rgba(c->pixels.data() + size_t(row) * size_t(c->pitch),
                    c->rgba.data() + size_t(y) * size_t(c->width), c->width, c->format);
    }
    // The demo's windows fill the page as the scaling says; a dialog keeps
    // whole multiples, so its text stays crisp.
    const bool fill = w->fullscreen || (w->style & UI_RESIZABLE);
    page_put(reinterpret_cast<const uint8_t*>(c->rgba.data()), c->width, c->height,
             fill ? 1 + int(ui_canvas_scaling()) : 0);
}

} // namespace

ui_window* page_window() {
    for (auto it = ui_windows().rbegin(); it != ui_windows().rend(); ++it)
        if (!((*it)->style & UI_HIDDEN) && !(*it)->destroying) return *it;
    return nullptr;
}

// Window points go through ui_canvas_fit, the rectangle the page works out
// for the element as well.
ui_canvas_memory* ui_system_canvas(ui_window* w) {
    return canvas_of(w);
}

void page_element_size(int32_t* width, int32_t* height) {
    *width = page_element_dimension(0);
    *height = page_element_dimension(1);
}

void ui_canvas_free(ui_window* w) {
    if (!w || !w->canvas) return;
    delete w->canvas;
    w->canvas = nullptr;
}

int ui_canvas_create(ui_window* w, int32_t width, int32_t height, uint32_t format) {
    if (!ui_window_alive(w) || (w->style & UI_HIDDEN) || width <= 0 || height <= 0 ||
        ui_test.no_canvas || ui_pixel_bytes(format) == 0)
        return 0;
    if (!w->canvas) w->canvas = new (std::nothrow) ui_canvas{};
    ui_canvas* c = w->canvas;
    if (!c) return 0;
    try {
        if (ui_canvas_resize(c, width, height, format)) {
            c->rgba.assign(size_t(width) * size_t(height), 0);
            // Shown at once, black, as a new window is: the element is sized
            // and its drawing context and picture made here, not in the first
            // present, which would otherwise take the time of a few dozen in
            // one pass.
            if (w == page_window()) show(w, c, 0);
            return 1;
        }
    } catch (const std::bad_alloc&) {
    }
    ui_canvas_free(w);
    return 0;
}

int ui_canvas_present(ui_window* w, uint32_t flags) {
    ui_canvas* c = canvas_of(w);
    if (!c) return 0;
    // A window under another shows nothing, as on a desktop.
    if (w != page_window()) return 1;
    show(w, c, flags);
    ++presents;
    return 1;
}

uint32_t ui_present_count() {
    return presents;
}

// The page's main loop runs once per display frame whether or not anything is
// shown: the browser keeps the pace, and nothing here may block.
int ui_pace(uint32_t) {
    ++paced;
    return 1;
}

// The browser keeps the pace; the page's own clock samples the song.
void ui_set_pace(uint32_t) {}

int64_t ui_present_due_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void ui_present_tag(int64_t) {} // the page keeps no present log

uint32_t ui_pace_count() {
    return paced;
}
