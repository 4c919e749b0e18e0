#include "draw.h"

#include <cairo-ft.h>
#include <cstdio>
#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* FONT_FILES[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                      "DejaVuSerif-Bold.ttf", "DejaVuSansMono-Bold.ttf"};

FT_Library library;
cairo_font_face_t* faces[4];

} // namespace

cairo_font_face_t* art_font_face(art_font f) {
    if (faces[f]) return faces[f];
    if (!library && FT_Init_FreeType(&library)) {
        std::fprintf(stderr, "vellumine-assets: FreeType does not start\n");
        return nullptr;
    }
    std::string path = std::string(FONT_DIR) + FONT_FILES[f];
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        std::fprintf(stderr, "vellumine-assets: cannot read the font %s\n", path.c_str());
        return nullptr;
    }
    faces[f] = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    return faces[f];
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

bool canvas::font(art_font f, double size) {
    cairo_font_face_t* face = art_font_face(f);
    if (!face) return false;
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(opt, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
    return true;
}

void canvas::colour(double r, double g, double b, double a) {
    cairo_set_source_rgba(cr, r, g, b, a);
}

rgb_image canvas::image() {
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
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(x + (y - x) * t + 0.5); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}
