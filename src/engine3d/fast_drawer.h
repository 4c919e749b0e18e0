// "Software FAST-CORRECT polygondrawer": sorts the corners by y, walks the
// two active edges incrementally with a sub-pixel prestep (after Chris
// Hecker's perspective texture mapping articles: every edge and span starts
// at the first pixel centre it covers), clips spans against the target and
// writes pixels directly. Texture mapping is affine. Stateless.
#pragma once

#include <cstdint>

#include "engine3d/renderer.h"

extern const poly_drawer FAST_POLY_DRAWER;

// From (x0, y0) towards (x1, y1), end point excluded.
void fast_draw_line(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// The triangle in colour, or in grey shade when POLY_FLAT_SHADE is set. The
// target's last column is never written (the span end is clamped to width-1).
void fast_fill_flat(poly* p, pixmap* pm);
void fast_draw_wire(poly* p, pixmap* pm);
// Affine texture from textures[0], coordinates at uv[uv_select..+5].
void fast_fill_texture(poly* p, pixmap* pm);

// The rasterisation of fast_fill_flat with the pixel operation left to the
// caller: span is called once per non-empty clamped span with the first
// pixel of the run and its length. Used by the glenz filler.
using fast_span_fn = void (*)(uint32_t* first, int32_t count, const void* ctx);
void fast_fill_spans(const poly* p, pixmap* pm, fast_span_fn span, const void* ctx);
