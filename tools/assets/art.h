// The demo's pictures, mask and objects, each made from nothing but code.
#pragma once

#include <cairo.h>
#include <functional>

#include "image.h"
#include "lwo_writer.h"
#include "scx_writer.h"

// The intro's curtain blue; pictures that meet it on screen use it exactly.
inline constexpr rgb CURTAIN_BLUE{16, 16, 64};

rgb_image art_logo();       // 320 x 104: the title; black stays curtain blue in the fade
rgb_image art_greets();     // 320 x 96: greetings on curtain blue
scx_image art_blow_mask();  // 176 x 16: eleven 16 x 16 frames of a puff opening
rgb_image art_oldstyle();   // 320 x 240: chrome spheres over a checkerboard
rgb_image art_fractal();    // 160 x 120: the first slide
rgb_image art_marbles();    // 160 x 120: the second slide
rgb_image art_sunset();     // 160 x 120: the third slide
rgb_image art_cradle();     // 320 x 240: the final picture
rgb_image art_end_screen(); // 320 x 448: credits on curtain blue
// The application icon, size x size with alpha: the logo's V in its chrome on
// a rounded curtain tile. The caller destroys the surface.
cairo_surface_t* art_icon(int size);
// The same drawing on any cairo context (an SVG surface), size pixels square.
void art_icon_draw(cairo_t* cr, int size);
// The title's chrome: drop shadow, rim, chrome fill and bevel, round the
// letters path(dx, dy) lays down (each call starts a new path, offset by dx,
// dy); top and bottom bound the letters, k scales the strokes and offsets.
void chrome_lettering(cairo_t* cr, const std::function<void(double, double)>& path, double top,
                      double bottom, double k);

lwo_object object_torus();
lwo_object object_cone();

// Small deterministic noise in 0..1 for procedural textures.
double art_noise(double x, double y, uint32_t seed);
