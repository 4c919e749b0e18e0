#include "effects/intro.h"

#include <algorithm>

#include "base/mem.h"
#include "effects/effect.h"
#include "image/gif.h"
#include "image/scx.h"

namespace {

constexpr int32_t LAST_ROW = FRAME_HEIGHT - 1;
constexpr int32_t STRIP_LOWEST = 220; // the lowest row at which the 20-row strip fits
constexpr int32_t GREETS_ROWS = 96;   // the greetings rows the mask reveal reads

demo_clock* intro_clock = nullptr;
pixmap* target = nullptr;
strip_state* strip = nullptr; // the shell's: the intro turns the scroller on and moves it
pixmap* logo = nullptr;
pixmap* greets = nullptr;
scx_mask* mask = nullptr;
scene_motion motion = MOTION_SMOOTH;
// The logo's fade level, 0 to 64: a step a pass with whole ticks, the song's
// ticks otherwise; past 64 the fade is over.
float fade_level = 0.0f;
float curtain_position = 0.0f;
float last_drawn_position = 0.0f;
float cell_timers[INTRO_CELL_COLUMNS * 8]; // the eighth row is filled but never used
float greets_offset = 0.0f;
float greets_speed = 0.1f;
float strip_position = 0.0f;
float strip_speed = 0.01f;

// What the fade and the slides step by in a pass: one with whole ticks, as
// the original did at one pass a tick; the pass's song time otherwise, which
// is the same at one pass a tick and the same song time at any pass rate.
float pass_step() {
    return motion == MOTION_TICKS ? 1.0f : scene_delta(intro_clock->frame_delta);
}

uint32_t music_position() {
    return intro_clock->music.position.load(std::memory_order_relaxed);
}

uint32_t* row_of(int32_t y) {
    return target->pixels + target->rows[y];
}

// Rows outside the frame, which a very large frame delta can ask for, are skipped.
void fill_row(int32_t y, uint32_t colour) {
    if (y >= 0 && y <= LAST_ROW) mem_fill_words(row_of(y), colour, FRAME_WIDTH);
}

int curtain() {
    if (curtain_position > 110.0f) {
        pixmap_fill_rect(target, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, FRAME_BACKGROUND);
        strip->scroller_enabled = 1;
        strip->scroller_row = int32_t(std::min(curtain_position, float(STRIP_LOWEST)));
        return 0;
    }
    const auto n = int32_t(curtain_position - last_drawn_position);
    if (n != 0) {
        const auto t = int32_t(last_drawn_position);
        const auto b = int32_t(float(LAST_ROW) - last_drawn_position);
        for (int32_t i = 0; i <= n; ++i) {
            fill_row(t + i, FRAME_BACKGROUND);
            fill_row(b - i, FRAME_BACKGROUND);
        }
        fill_row(t + n + 1, INTRO_EDGE);
        fill_row(b - n - 1, INTRO_EDGE);
        last_drawn_position = curtain_position;
    }
    curtain_position += 0.75f * scene_delta(intro_clock->frame_delta);
    return 1;
}

// Level n (0 to 64) shows each component n/64 of the way from the background
// to the logo's, in 16.16 fixed point: 64 steps take it exactly there, and a
// whole level is the sum of whole steps. Black logo pixels stay the
// background. Worked out per pass, so the load builds no table of running
// totals. The last pass shows level 64 exactly, whatever the steps.
int logo_fade() {
    if (fade_level > 64.0f) return 0;
    const double level = std::min(fade_level, 64.0f);
    constexpr int32_t background[3] = {FRAME_BACKGROUND & 0xFF, FRAME_BACKGROUND >> 8 & 0xFF,
                                       FRAME_BACKGROUND >> 16 & 0xFF};
    const int32_t count = logo->width * logo->height;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = logo->pixels[i];
        const bool black = (p & 0xFFFFFF) == 0;
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            const int32_t step =
                black ? 0 : (int32_t(p >> (8 * k) & 0xFF) - background[k]) * 65536 / 64;
            // Components stay within 0..255, so the shift never sees a negative value.
            out |= uint32_t((background[k] << 16) + int32_t(level * step)) >> 16 << (8 * k);
        }
        target->pixels[i] = out;
    }
    fade_level = level == 64.0 ? 65.0f : std::min(fade_level + pass_step(), 64.0f);
    return 1;
}

void draw_cell(int32_t x, int32_t y, int32_t f) {
    if (y + 146 > LAST_ROW) return;
    for (int32_t j = 0; j < INTRO_CELL; ++j) {
        const uint8_t* m = mask->data + j * mask->width + INTRO_CELL * f;
        const uint32_t* src = greets->pixels + greets->rows[y + j] + x;
        uint32_t* dst = row_of(INTRO_GREETS_Y + y + j) + x;
        for (int32_t k = 0; k < INTRO_CELL; ++k)
            if (m[k] == 0) dst[k] = src[k];
    }
}

int mask_reveal() {
    if (music_position() <= 2) return 1;
    int drawn = 0;
    for (int32_t r = 0; r < INTRO_CELL_ROWS; ++r) {
        for (int32_t c = 0; c < INTRO_CELL_COLUMNS; ++c) {
            float& t = cell_timers[r * INTRO_CELL_COLUMNS + c];
            if (t > 0.0f && t < float(INTRO_MASK_FRAMES)) {
                draw_cell(INTRO_CELL * c, INTRO_CELL * r, int32_t(t));
                ++drawn;
            }
            t += 0.25f * scene_delta(intro_clock->frame_delta);
        }
    }
    return drawn > 0;
}

int greets_slide() {
    strip_position = float(strip->scroller_row);
    if (music_position() <= 5) return 1;
    if (greets_offset > 120.0f) return 0;
    pixmap_fill_rect(target, 0, INTRO_GREETS_Y, FRAME_WIDTH, int32_t(greets_offset),
                     FRAME_BACKGROUND);
    pixmap_blit(target, 0, int32_t(greets_offset + float(INTRO_GREETS_Y)), greets, 0, 0,
                greets->width, greets->height);
    greets_offset += greets_speed * pass_step();
    if (greets_speed < 4.0f) greets_speed += 0.02f * scene_delta(intro_clock->frame_delta);
    return 1;
}

int strip_slide() {
    if (music_position() <= 6) return 1;
    if (strip_position > 210.0f) {
        strip->scroller_row = 210;
        return 0;
    }
    pixmap_fill_rect(target, 0, 110, FRAME_WIDTH, int32_t(strip_position), FRAME_BACKGROUND);
    strip_position += strip_speed * pass_step();
    strip->scroller_row = int32_t(std::min(strip_position, float(STRIP_LOWEST)));
    if (strip_speed < 4.0f) strip_speed += 0.01f * scene_delta(intro_clock->frame_delta);
    return 1;
}

} // namespace

int intro_load(demo_clock* clock, pixmap* frame_target, strip_state* scroller, scene_motion steps) {
    intro_clock = clock;
    motion = steps;
    target = frame_target;
    strip = scroller;
    curtain_position = 0.0f;
    last_drawn_position = 0.0f;
    fade_level = 0.0f;
    greets_offset = 0.0f;
    greets_speed = 0.1f;
    strip_speed = 0.01f;
    strip_position = float(strip->scroller_row);
    strip->scroller_enabled = 0;
    if (target->width < FRAME_WIDTH || target->height < FRAME_HEIGHT) return 0;

    logo = gif_load("data/intro/logo.gif");
    greets = gif_load("data/intro/greets.gif");
    mask = scx_load("data/intro/blowii.scx");
    if (!logo || !greets || !mask) return 0;
    // The places the intro reads and writes must lie inside the pictures.
    if (logo->width != target->width || logo->height > target->height) return 0;
    if (greets->width < FRAME_WIDTH || greets->height < GREETS_ROWS) return 0;
    if (mask->width < INTRO_CELL * INTRO_MASK_FRAMES || mask->height < INTRO_CELL) return 0;

    for (int32_t k = 0; k < INTRO_CELL_COLUMNS * 8; ++k) cell_timers[k] = float(1 - k);
    return 1;
}

int intro_step(int32_t sub) {
    switch (sub) {
    case 0:
        return curtain();
    case 1:
        return logo_fade();
    case 2:
        return mask_reveal();
    case 3:
        return greets_slide();
    case 4:
        return strip_slide();
    default:
        return 1;
    }
}
