// Rubber: a pastel cube in the box, revealed row by row, then twisting like
// rubber as each screen row shows it at a slightly different moment of its
// turn, and finally wiped away from the top. The turn is rendered once at
// load into per-row colour changes; the step only paints spans.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "engine3d/renderer.h"
#include "image/pixmap.h"
#include "sound/clock.h"

enum : int32_t {
    RUBBER_FRAMES = 256, // moments of the turn rendered at load
    RUBBER_ROWS = 160,   // rows of the box
    RUBBER_CHANGES = 4,  // colour changes kept per row
    RUBBER_RECORD = 9,   // bytes per row record: count, 4 columns, 4 face numbers
};

// 1, or 0 when the polygon record cannot be made. Renders the whole turn into
// the span table, drawing through small_renderer into small_frame.
int rubber_load(demo_clock* clock, pixmap* frame, renderer* small_renderer, pixmap* small_frame);
// 1 while the scene runs; 0 once the wipe has passed the last row.
int rubber_step();

// The row record of one frame of the turn (count, columns, face numbers).
const uint8_t* rubber_row_record(int32_t frame_index, int32_t row);

// The rubber as the shell runs it.
inline constexpr effect_export RUBBER_EFFECT = {
    .name = "rubber",
    .load =
        [](const effect_context* c) {
            return rubber_load(c->clock, c->frame, c->small_renderer, c->small_frame);
        },
    .load_failure = "Unable to load rubber files\n",
    .step = [](int32_t) { return rubber_step(); },
};
