// Cairo canvases the art is drawn on, and the lettering in the demo's own
// faces (glyph_face.h): no font of the system is ever opened.
#pragma once

#include <cairo.h>

#include "glyph_face.h"
#include "image.h"

struct canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    canvas(int width, int height);
    ~canvas();
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    void colour(double r, double g, double b, double a = 1.0);
    rgb_image image();
    // Starts from a picture (opaque).
    void load(const rgb_image& img);
};

// Linear interpolation of two colours, t in 0..1.
rgb mix(rgb a, rgb b, double t);

void set_source(cairo_t* cr, rgb c, double a = 1.0);

// The faces as the art uses them: an empty face when one could not be read
// (the reason is on stderr, and lettering_failed() says so).
const glyph_face& display();
const glyph_face& text();
const glyph_face& text_large();
// Whether a face was unreadable or some text asked for a glyph a face lacks
// (named on stderr), since the process started: a picture drawn then is wrong.
bool lettering_failed();

// One line of lettering: a shadow one pixel down and right, then the letters
// filled with a gradient from top (at the capitals' top) to bottom (at the
// baseline). With the text face at a whole scale, x and the baseline are
// rounded to whole pixels so every edge stays on the grid. Returns the width.
double letter(cairo_t* cr, const glyph_face& face, const char* s, double x, double baseline,
              double scale, rgb top, rgb bottom, rgb shadow = {4, 4, 26});
// The same, centred on the column cx.
double letter_centred(cairo_t* cr, const glyph_face& face, const char* s, double cx,
                      double baseline, double scale, rgb top, rgb bottom, rgb shadow = {4, 4, 26});
