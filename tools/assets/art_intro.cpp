// The intro's logo, greetings and reveal mask.
#include <algorithm>
#include <cmath>
#include <functional>

#include "art.h"
#include "draw.h"

namespace {

constexpr double PI = 3.14159265358979;

// A four-pointed glint with a soft halo, the late-90s chrome sparkle.
void sparkle(cairo_t* cr, double x, double y, double size) {
    cairo_pattern_t* halo = cairo_pattern_create_radial(x, y, 0, x, y, size * 0.6);
    cairo_pattern_add_color_stop_rgba(halo, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(halo, 1, 0.6, 0.8, 1, 0);
    cairo_set_source(cr, halo);
    cairo_arc(cr, x, y, size * 0.6, 0, 2 * PI);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    for (int arm = 0; arm < 4; ++arm) {
        const double a = arm * PI / 2;
        const double len = arm % 2 ? size * 0.7 : size;
        cairo_move_to(cr, x + std::cos(a) * len, y + std::sin(a) * len);
        cairo_line_to(cr, x + std::cos(a + PI / 2) * size * 0.09,
                      y + std::sin(a + PI / 2) * size * 0.09);
        cairo_line_to(cr, x - std::cos(a + PI / 2) * size * 0.09,
                      y - std::sin(a + PI / 2) * size * 0.09);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
}

// A copper line: a thin bar whose colours run through a rainbow and fade out
// at both ends, as the raster bars of old did.
void copper_line(cairo_t* cr, double y, double h, double phase, double x = 0, double w = 320) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x, 0, x + w, 0);
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        const double hue = t * 2 * PI + phase;
        const double edge = std::sin(t * PI);
        cairo_pattern_add_color_stop_rgba(p, t, 0.55 + 0.45 * std::sin(hue),
                                          0.55 + 0.45 * std::sin(hue + 2.1),
                                          0.55 + 0.45 * std::sin(hue + 4.2), edge * edge);
    }
    cairo_set_source(cr, p);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Chrome: sky above a sharp horizon, warm ground below, from top to bottom.
cairo_pattern_t* chrome_pattern(double top, double bottom) {
    cairo_pattern_t* chrome = cairo_pattern_create_linear(0, top, 0, bottom);
    const struct {
        double at, r, g, b;
    } stops[] = {{0.00, 0.16, 0.22, 0.55}, {0.18, 0.40, 0.62, 0.95}, {0.46, 0.88, 0.96, 1.00},
                 {0.52, 1.00, 1.00, 1.00}, {0.54, 0.22, 0.14, 0.10}, {0.64, 0.45, 0.26, 0.14},
                 {0.82, 0.90, 0.62, 0.32}, {1.00, 1.00, 0.92, 0.70}};
    for (const auto& s : stops) cairo_pattern_add_color_stop_rgb(chrome, s.at, s.r, s.g, s.b);
    return chrome;
}

} // namespace

void chrome_lettering(cairo_t* cr, const std::function<void(double, double)>& path, double top,
                      double bottom, double k) {
    // Drop shadow: darker than the curtain, so it reads against it.
    path(5 * k, 5 * k);
    set_source(cr, {4, 4, 26});
    cairo_set_line_width(cr, 4 * k);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);

    // Outer rim.
    path(0, 0);
    set_source(cr, {20, 24, 60});
    cairo_set_line_width(cr, 5 * k);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.75, 0.85, 1.0);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.25, 0.2, 0.45);
    cairo_set_source(cr, rim);
    cairo_set_line_width(cr, 2.5 * k);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);

    cairo_pattern_t* chrome = chrome_pattern(top, bottom);
    path(0, 0);
    cairo_set_source(cr, chrome);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(chrome);

    // Bevel: light from the top left inside the letters, shade at the bottom right.
    cairo_save(cr);
    cairo_clip(cr);
    path(1.4 * k, 1.4 * k);
    cairo_set_line_width(cr, 2.2 * k);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
    cairo_stroke(cr);
    path(-1.4 * k, -1.4 * k);
    cairo_set_source_rgba(cr, 0.05, 0.02, 0.12, 0.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

rgb_image art_logo() {
    constexpr int W = 320, H = 104;
    canvas c(W, H);
    cairo_t* cr = c.cr;
    set_source(cr, CURTAIN_BLUE);
    cairo_paint(cr);

    copper_line(cr, 4, 2, 0.0);
    copper_line(cr, 97, 2, PI);

    // The title, leaning forward and a little tall, fitted to 296 pixels.
    const glyph_face& face = display();
    const char* title = "VELLUMINE";
    const double scale = 296 / text_ink_width(face, title, 1), stretch = 1.12;
    const double x0 = (W - 296) / 2.0;
    const double base = 68;
    const double top = base - face.cap * scale * stretch, bottom = base;
    auto path = [&](double dx, double dy) {
        cairo_new_path(cr);
        text_path(cr, face, title, x0 + dx, base + dy, scale, stretch);
    };
    chrome_lettering(cr, path, top, bottom, 1.0);

    sparkle(cr, x0 + 30, top + 4, 13);
    sparkle(cr, x0 + 296 * 0.58, base - 8, 9);
    sparkle(cr, x0 + 296 - 10, bottom - 3, 11);

    letter_centred(cr, text(), "A  QUORB  PRODUCTION", W / 2.0, 90, 1, {190, 215, 255},
                   {110, 150, 240}, {4, 4, 26});

    rgb_image img = c.image();
    // The fade keeps black logo pixels at the curtain colour: the background
    // becomes black, so edges antialiased against the curtain blend right in.
    for (rgb& p : img.px) {
        if (p == CURTAIN_BLUE)
            p = {0, 0, 0};
        else if (p == rgb{0, 0, 0})
            p = {0, 0, 1};
    }
    return img;
}

void art_icon_draw(cairo_t* cr, int size) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // Drawn on a 256 grid, so every size is the same picture.
    cairo_scale(cr, size / 256.0, size / 256.0);

    // The tile: the intro's curtain, rounded, darker towards the bottom.
    const double x0 = 8, y0 = 8, side = 240, r = 44;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x0 + side - r, y0 + r, r, -PI / 2, 0);
    cairo_arc(cr, x0 + side - r, y0 + side - r, r, 0, PI / 2);
    cairo_arc(cr, x0 + r, y0 + side - r, r, PI / 2, PI);
    cairo_arc(cr, x0 + r, y0 + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
    cairo_pattern_t* curtain = cairo_pattern_create_linear(0, y0, 0, y0 + side);
    cairo_pattern_add_color_stop_rgb(curtain, 0, 28 / 255.0, 28 / 255.0, 96 / 255.0);
    cairo_pattern_add_color_stop_rgb(curtain, 1, CURTAIN_BLUE.r / 255.0, CURTAIN_BLUE.g / 255.0,
                                     CURTAIN_BLUE.b / 255.0);
    cairo_set_source(cr, curtain);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(curtain);
    cairo_save(cr);
    cairo_clip(cr);
    copper_line(cr, 40, 6, 0.0, x0, side);
    copper_line(cr, 212, 6, PI, x0, side);
    cairo_restore(cr);

    // The title's V, leaning as in the logo, with its shadow, rim and chrome.
    const glyph_face& face = display();
    const double scale = 13.5, stretch = 1.12;
    const double height = face.cap * scale * stretch;
    const double vx = 128 - text_ink_width(face, "V", scale) / 2, base = 128 + height / 2;
    auto path = [&](double dx, double dy) {
        cairo_new_path(cr);
        text_path(cr, face, "V", vx + dx, base + dy, scale, stretch);
    };
    chrome_lettering(cr, path, base - height, base, 2.0);
    sparkle(cr, vx + 44, base - height + 10, 30);
}

cairo_surface_t* art_icon(int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    art_icon_draw(cr, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

rgb_image art_greets() {
    constexpr int W = 320, H = 96;
    canvas c(W, H);
    cairo_t* cr = c.cr;
    set_source(cr, CURTAIN_BLUE);
    cairo_paint(cr);

    // The heading in the title's face, small, in gold.
    const glyph_face& head_face = display();
    const char* head = "GREETINGS FLY OUT TO";
    const double hw = letter_centred(cr, head_face, head, W / 2.0, 15, 0.85, {255, 244, 150},
                                     {255, 130, 25}, {6, 6, 30});
    const double hx = (W - hw) / 2;
    // Little diamonds either side of the heading.
    for (double x : {hx - 15, hx + hw + 7}) {
        cairo_move_to(cr, x + 3, 5);
        cairo_line_to(cr, x + 6.5, 9.5);
        cairo_line_to(cr, x + 3, 14);
        cairo_line_to(cr, x - 0.5, 9.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1.0, 0.7, 0.25);
        cairo_fill(cr);
    }

    const char* groups[] = {"Polarpunkt", "Kvarnsten",  "Rasterfjord", "Nebulix",
                            "Tapetek",    "Ohmvik",     "Glimmerdal",  "Sinusoid Six",
                            "Mossgrind",  "Vektorvarg", "Pixelkvarn",  "Lumenkoop"};
    for (int i = 0; i < 12; ++i) {
        const int col = i % 3, row = i / 3;
        const double cx = 56 + col * 104;
        const double y = 34 + row * 17;
        // Each name a step further round a cool-to-warm colour wheel, light
        // at the top of the letters and full at the baseline.
        const double hue = 3.9 + i * 0.42;
        auto wheel = [hue](double base, double amp) {
            return rgb_from_float(float(base + amp * std::sin(hue)),
                                  float(base + amp * std::sin(hue + 2.1)),
                                  float(base + amp * std::sin(hue + 4.2)));
        };
        letter_centred(cr, text_large(), groups[i], cx, y, 1, wheel(0.88, 0.12), wheel(0.55, 0.45),
                       {5, 5, 28});
    }
    return c.image();
}

double art_noise(double x, double y, uint32_t seed) {
    auto lattice = [seed](int ix, int iy) {
        uint32_t h = uint32_t(ix) * 374761393u + uint32_t(iy) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (h & 0xFFFF) / 65535.0;
    };
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double a = lattice(ix, iy), b = lattice(ix + 1, iy);
    const double c = lattice(ix, iy + 1), d = lattice(ix + 1, iy + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

scx_image art_blow_mask() {
    constexpr int frames = 11, cell = 16;
    scx_image m{frames * cell, cell, std::vector<uint8_t>(frames * cell * cell, 255)};
    // A puff: a lobed blob whose ragged rim comes from noise; each frame
    // opens it further, and every frame holds the one before.
    for (int f = 0; f < frames; ++f) {
        const double radius = f == frames - 1 ? 1e9 : 1.1 + f * 1.12;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const double dx = x - 7.5, dy = y - 7.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double a = std::atan2(dy, dx);
                const double lobes = 1 + 0.22 * std::sin(5 * a + 0.7) + 0.1 * std::sin(3 * a);
                const double rag = (art_noise(x * 0.55, y * 0.55, 7) - 0.5) * 3.2 +
                                   (art_noise(x * 1.3, y * 1.3, 11) - 0.5) * 1.4;
                if (d * lobes + rag < radius) m.data[size_t(y) * m.width + f * cell + x] = 0;
            }
    }
    return m;
}
