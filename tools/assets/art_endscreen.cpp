// The end screen: title, credits, the release note and thanks, on the
// curtain blue so it melts into the band it scrolls through.
#include <cmath>
#include <string>

#include "art.h"
#include "draw.h"

namespace {

constexpr int W = 320;

// A credit line: the role dim, the name bright, centred as one line.
void credit(cairo_t* cr, const char* role, const char* name, double y) {
    const glyph_face& f = text_large();
    const std::string line = std::string(role) + " " + name;
    const double w = text_width(f, line.c_str(), 1) - 1;
    const double x = std::round((W - w) / 2);
    const double rw =
        letter(cr, f, (std::string(role) + " ").c_str(), x, y, 1, {150, 170, 235}, {90, 110, 210});
    letter(cr, f, name, x + rw, y, 1, {255, 250, 200}, {255, 200, 90});
}

// A thin rule that fades at both ends.
void rule(canvas& c, double y, double half) {
    cairo_pattern_t* p = cairo_pattern_create_linear(W / 2 - half, 0, W / 2 + half, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.5, 0.7, 1, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0.7, 0.85, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.5, 0.7, 1, 0);
    cairo_set_source(c.cr, p);
    cairo_rectangle(c.cr, W / 2 - half, y, 2 * half, 1);
    cairo_fill(c.cr);
    cairo_pattern_destroy(p);
}

} // namespace

rgb_image art_end_screen() {
    constexpr int H = 448;
    canvas c(W, H);
    cairo_t* cr = c.cr;
    set_source(cr, CURTAIN_BLUE);
    cairo_paint(cr);
    const glyph_face& big = display();
    const glyph_face& small = text();

    // What shows first, as the fade ends: the title in its chrome and the makers.
    const char* title = "VELLUMINE";
    const double scale = 1.9, stretch = 1.12;
    const double x0 = (W - text_ink_width(big, title, scale)) / 2, base = 50;
    const double top = base - big.cap * scale * stretch;
    auto path = [&](double dx, double dy) {
        cairo_new_path(cr);
        text_path(cr, big, title, x0 + dx, base + dy, scale, stretch);
    };
    chrome_lettering(cr, path, top, base, 0.55);
    letter_centred(cr, small, "a Quorb production", W / 2.0, 67, 1, {190, 205, 245},
                   {120, 140, 220});
    rule(c, 80, 110);
    credit(cr, "Coding", "Tordo", 101);
    credit(cr, "Graphics", "Pimsel", 119);
    credit(cr, "Music", "Hurkan", 137);

    // The release note, as the setup dialog tells it.
    rule(c, 164, 70);
    const char* note[] = {"Vellumine was released at Fennow 9", "in Kestra Sweden.",
                          "Dont take it too seriously,", "just enjoy the classic effects remade."};
    for (int i = 0; i < 4; ++i)
        letter_centred(cr, small, note[i], W / 2.0, 190 + i * 16, 1, {240, 240, 252},
                       {165, 175, 225});
    rule(c, 256, 70);

    // Where it comes to rest: thanks and the farewell.
    letter_centred(cr, big, "THANKS TO", W / 2.0, 305, 1.0, {255, 244, 170}, {255, 140, 40});
    const char* thanks[] = {"the Fennow 9 organisers and helpers",
                            "Polarpunkt - Kvarnsten - Rasterfjord",
                            "Nebulix - Tapetek - Ohmvik - Glimmerdal",
                            "Vektorvarg and everyone who still codes for fun"};
    for (int i = 0; i < 4; ++i)
        letter_centred(cr, small, thanks[i], W / 2.0, 324 + i * 14, 1, {215, 228, 255},
                       {135, 160, 230});
    rule(c, 385, 90);
    letter_centred(cr, big, "THANKS FOR WATCHING", W / 2.0, 403, 0.8, {255, 255, 255},
                   {140, 185, 255});
    letter_centred(cr, small, "Quorb 2026", W / 2.0, 419, 1, {150, 170, 230}, {105, 125, 205});
    return c.image();
}
