/*
 * Wraps a cairo image surface and its context as a canvas, and draws lettering from glyph faces
 * onto a cairo context. The faces come through display, text and text_large, which replace an
 * unreadable one by an empty face so that drawing can go on. That event, or a missing glyph met by
 * letter, sets one flag that stays set until the process ends, so callers draw first and then ask
 * lettering_failed.
 */
#include "draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool failed = false;

// Spares callers a null test: the shared empty face has no glyphs, so text set in it draws
// nothing.
const glyph_face& checked(const glyph_face* f) {
    static const glyph_face none;
    if (!f) failed = true;
    return f ? *f : none;
}

} // namespace

const glyph_face& display() {
    return checked(display_face());
}

const glyph_face& text() {
    return checked(text_face());
}

const glyph_face& text_large() {
    return checked(text_face_large());
}

bool lettering_failed() {
    return failed;
}

double letter(cairo_t* cr, const glyph_face& face, const char* s, double x, double baseline,
              double scale, rgb top, rgb bottom, rgb shadow) {
    const std::string missing = glyph_face_missing(face, s);
    // An unread face has been reported already, as it failed to load.
    if (face.cap == 0) {
        failed = true;
    } else if (!missing.empty()) {
        std::fprintf(stderr, "vellumine-assets: the face %s has no glyph for \"%s\" (in \"%s\")\n",
                     face.name.c_str(), missing.c_str(), s);
        failed = true;
    }
    // A leaning face or a fractional scale has edges between pixels anyway, so its position is
    // left exact.
    if (face.lean == 0 && scale == std::floor(scale)) {
        x = std::round(x);
        baseline = std::round(baseline);
    }
    // Drops any path the caller left, which the first fill would paint too. cairo_fill clears the
    // path, so the second text_path starts empty.
    cairo_new_path(cr);
    text_path(cr, face, s, x + 1, baseline + 1, scale);
    set_source(cr, shadow);
    cairo_fill(cr);
    const double cap = face.cap * scale;
    // Beyond its ends the gradient keeps the end colours, so descenders take the bottom colour.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, baseline - cap, 0, baseline);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0);
    cairo_set_source(cr, p);
    text_path(cr, face, s, x, baseline, scale);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    return text_width(face, s, scale);
}

// For an upright face at scale 1, a text_width of 41 counts as 40, so around cx = 160 the text
// starts at x = 140.
double letter_centred(cairo_t* cr, const glyph_face& face, const char* s, double cx,
                      double baseline, double scale, rgb top, rgb bottom, rgb shadow) {
    // The last glyph's spacing is not ink: leave it out of the centring.
    const double w = text_width(face, s, scale) - (face.lean == 0 ? scale : 0);
    return letter(cr, face, s, cx - w / 2, baseline, scale, top, bottom, shadow);
}

canvas::canvas(int width, int height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
}

canvas::~canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void canvas::colour(double r, double g, double b, double a) {
    cairo_set_source_rgba(cr, r, g, b, a);
}

rgb_image canvas::image() {
    // Makes cairo complete pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    rgb_image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, data + size_t(y) * stride + size_t(x) * 4, 4);
            out.at(x, y) = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        }
    return out;
}

// img must not be larger than the canvas. A smaller one leaves the remaining pixels as they were.
void canvas::load(const rgb_image& img) {
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const rgb c = img.at(x, y);
            const uint32_t v = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            std::memcpy(data + size_t(y) * stride + size_t(x) * 4, &v, 4);
        }
    cairo_surface_mark_dirty(surface);
}

rgb mix(rgb a, rgb b, double t) {
    // Adding 0.5 makes the cast round to nearest: 10 to 20 at t = 0.25 is 12.5, stored as 13.
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(x + (y - x) * t + 0.5); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

void set_source(cairo_t* cr, rgb c, double a) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, a);
}
