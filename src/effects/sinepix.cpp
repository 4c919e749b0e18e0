#include "effects/sinepix.h"

#include <algorithm>
#include <cmath>

#include "base/mem.h"
#include "effects/effect.h"

namespace {

constexpr float STEP_B = 0.009159162255363828f; // pi / 343
constexpr float STEP_A = 0.006450908939609431f; // pi / 487

demo_clock* scene_clock;
pixmap* target;
sinepix_tables tables;
float angle_a, angle_b;
float head = 0.0f;
int32_t trail_length = 0;
// The length before its truncation: a pass that adds a fraction of a point
// keeps it for the next, so the trail grows at one pace at any pass rate (at
// whole ticks the same lengths as truncating each pass).
float trail_exact = 0.0f;
float level = 0.0f;
uint32_t colour = 0;
int phase = 0;
int ending = 0;
int done = 0;

int32_t path_x_at(float b) {
    return int32_t(160.0f + 100.0f * std::cos(b));
}

int32_t path_y_at(float a, int32_t width) {
    return std::clamp(int32_t(120.0f + 40.0f * std::sin(a)), 48, 192) * width;
}

void draw_line() {
    if (level > 255.0f) level = 255.0f, phase = 1;
    const uint32_t grey = uint32_t(level);
    colour = grey | grey << 8 | grey << 16;
    mem_fill_words(target->pixels + target->rows[47], colour, uint32_t(target->width));
    level += 1.5f * scene_delta(scene_clock->frame_delta);
}

void draw_trail() {
    const float d = scene_delta(scene_clock->frame_delta);
    const int32_t h = int32_t(head);
    const int32_t size = target->width * target->height;
    for (int32_t k = 0; k < trail_length; ++k) {
        const int32_t a = (k - h) & (SINEPIX_TABLE - 1), b = (k + h) & (SINEPIX_TABLE - 1);
        const int32_t at =
            tables.wobble_x[a] + tables.path_y[b] + tables.path_x[b] + tables.wobble_y[a];
        // The curve keeps inside a 320x240 frame; a smaller target is guarded.
        if (at >= 0 && at < size) target->pixels[at] = colour;
    }
    tables.path_y[h] = path_y_at(angle_a, target->width);
    tables.path_x[h] = path_x_at(angle_b);
    angle_b += STEP_B * d;
    angle_a -= STEP_A * d;
    head = std::fmod(head + d, float(SINEPIX_TABLE));
    if (head < 0.0f) head = 0.0f;
    if (!ending) {
        // Capped before the conversion: a long stall must not overflow it.
        trail_exact = std::min(trail_exact + 8.0f * d, float(SINEPIX_TABLE));
        trail_length = int32_t(trail_exact);
    } else {
        trail_exact -= 10.0f * d;
        trail_length = int32_t(trail_exact);
        if (trail_length < 0) done = 1;
    }
}

} // namespace

int sinepix_load(demo_clock* c, pixmap* t) {
    scene_clock = c;
    target = t;
    angle_a = angle_b = 0.0f;
    for (int32_t i = 0; i < SINEPIX_TABLE; ++i) {
        tables.path_x[i] = path_x_at(angle_b);
        tables.path_y[i] = path_y_at(angle_a, t->width);
        tables.wobble_x[i] = int32_t(30.0f * std::sin(float(i) * float(M_PI) / 256.0f));
        tables.wobble_y[i] = int32_t(30.0f * std::cos(float(i) * float(M_PI) / 512.0f)) * t->width;
        angle_b += STEP_B;
        angle_a -= STEP_A;
    }
    head = 0.0f;
    trail_length = 0;
    trail_exact = 0.0f;
    level = 0.0f;
    colour = 0;
    phase = 0;
    ending = 0;
    done = 0;
    return 1;
}

int sinepix_step() {
    if (done) return 0;
    pixmap_fill_rect(target, 0, 47, 320, 144, FRAME_BACKGROUND);
    const int line_only = phase == 0; // the pass that completes the fade draws no trail yet
    draw_line();
    if (line_only) return 1;
    draw_trail();
    if (scene_clock->music.position.load(std::memory_order_relaxed) > 28) ending = 1;
    return 1;
}

const sinepix_tables& sinepix_curve() {
    return tables;
}
int32_t sinepix_trail_length() {
    return trail_length;
}
