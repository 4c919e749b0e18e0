// "Software SAFE polygondrawer": the simple drawer. It walks triangle edges
// into per-row tables and draws lines and flat fills pixel by pixel through
// pixmap_put_pixel; textures are interpolated linearly along each row.
#pragma once

#include <cstdint>

#include "engine3d/renderer.h"

extern const poly_drawer SAFE_POLY_DRAWER;

// Rows the scanline tables hold; deeper rows are not drawn.
enum : int32_t { SAFE_TABLE_ROWS = 1024 };

// 8-bit fractional DDA; both end points drawn, a point to itself draws nothing.
void safe_draw_line(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void safe_fill_flat(poly* p, pixmap* pm);
void safe_draw_wire(poly* p, pixmap* pm);
void safe_fill_texture(poly* p, pixmap* pm);
// Texture modulated by the corner intensities shade0..shade2.
void safe_fill_texture_shaded(poly* p, pixmap* pm);
