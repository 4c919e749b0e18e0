// Cairo canvases with the DejaVu fonts loaded straight through FreeType, so the
// output depends on no font configuration of the machine.
#pragma once

#include <cairo.h>

#include "image.h"

// The fonts the art uses; all are in the core DejaVu package.
enum art_font { FONT_SANS, FONT_SANS_BOLD, FONT_SERIF_BOLD, FONT_MONO_BOLD };

// Null (with a message on stderr) when the font file cannot be read. The
// face lives until the process ends.
cairo_font_face_t* art_font_face(art_font f);

struct canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    canvas(int width, int height);
    ~canvas();
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    // Selects a font at a pixel size, with hinting off and grey antialiasing.
    bool font(art_font f, double size);
    void colour(double r, double g, double b, double a = 1.0);
    rgb_image image();
    // Starts from a picture (opaque).
    void load(const rgb_image& img);
};

// Linear interpolation of two colours, t in 0..1.
rgb mix(rgb a, rgb b, double t);
