// The end screen: title, credits, the release note and thanks, on the
// curtain blue so it melts into the band it scrolls through.
#include <cmath>

#include "art.h"
#include "draw.h"

namespace {

constexpr int W = 320;

void centred(canvas& c, const char* text, double y, rgb top, rgb bottom, double size,
             art_font f = FONT_SANS_BOLD) {
    cairo_t* cr = c.cr;
    c.font(f, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    const double x = (W - ext.x_advance) / 2;
    cairo_move_to(cr, x + 1, y + 1);
    cairo_set_source_rgb(cr, 4 / 255.0, 4 / 255.0, 26 / 255.0);
    cairo_show_text(cr, text);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - size * 0.75, 0, y);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0);
    cairo_set_source(cr, p);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
    cairo_pattern_destroy(p);
}

// A credit line: the role dim, the name bright, centred as one line.
void credit(canvas& c, const char* role, const char* name, double y) {
    cairo_t* cr = c.cr;
    c.font(FONT_SANS_BOLD, 13);
    cairo_text_extents_t a, b, space;
    cairo_text_extents(cr, role, &a);
    cairo_text_extents(cr, name, &b);
    cairo_text_extents(cr, " ", &space);
    const double x = (W - a.x_advance - space.x_advance - b.x_advance) / 2;
    cairo_set_source_rgb(cr, 4 / 255.0, 4 / 255.0, 26 / 255.0);
    cairo_move_to(cr, x + 1, y + 1);
    cairo_show_text(cr, role);
    cairo_show_text(cr, " ");
    cairo_show_text(cr, name);
    cairo_set_source_rgb(cr, 0.5, 0.62, 0.95);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, role);
    cairo_show_text(cr, " ");
    cairo_set_source_rgb(cr, 1.0, 0.93, 0.6);
    cairo_show_text(cr, name);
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
    cairo_set_source_rgb(cr, CURTAIN_BLUE.r / 255.0, CURTAIN_BLUE.g / 255.0,
                         CURTAIN_BLUE.b / 255.0);
    cairo_paint(cr);

    // What shows first, as the fade ends: the title and the makers.
    centred(c, "VELLUMINE", 46, {230, 240, 255}, {80, 140, 255}, 34);
    centred(c, "a Quorb production", 66, {170, 190, 240}, {120, 140, 220}, 11, FONT_SANS);
    rule(c, 80, 110);
    credit(c, "Coding", "Tordo", 102);
    credit(c, "Graphics", "Pimsel", 120);
    credit(c, "Music", "Hurkan", 138);

    // The release note, as the setup dialog tells it.
    rule(c, 164, 70);
    const char* note[] = {"Vellumine was released at Fennow 9", "in Kestra Sweden.",
                          "Dont take it too seriously,", "just enjoy the classic effects remade."};
    for (int i = 0; i < 4; ++i)
        centred(c, note[i], 188 + i * 16, {235, 235, 250}, {170, 180, 220}, 12, FONT_SANS);
    rule(c, 256, 70);

    // Where it comes to rest: thanks and the farewell.
    centred(c, "Thanks to", 300, {255, 240, 170}, {255, 150, 60}, 15);
    const char* thanks[] = {
        "the Fennow 9 organisers and helpers", "Polarpunkt - Kvarnsten - Rasterfjord - Nebulix",
        "Tapetek - Ohmvik - Glimmerdal - Vektorvarg", "and everyone who still codes for fun"};
    for (int i = 0; i < 4; ++i)
        centred(c, thanks[i], 322 + i * 15, {210, 225, 255}, {140, 165, 230}, 10.5, FONT_SANS);
    rule(c, 385, 90);
    centred(c, "thanks for watching", 404, {255, 255, 255}, {150, 190, 255}, 14);
    centred(c, "Quorb 2026", 419, {150, 170, 230}, {110, 130, 210}, 9, FONT_SANS);
    return c.image();
}
