#include "effects/sphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/effect.h"
#include "engine3d/math3d.h"

namespace {

constexpr int32_t POINTS = 256;
constexpr uint32_t WHITE = 0x00FFFFFF;
constexpr float PI = std::numbers::pi_v<float>;

demo_clock* scene_clock;
pixmap* target;
pixmap* backdrop;
int backdrop_taken = 0; // once per run: a wrapped-round sequence keeps the old picture
vec3 model[POINTS];
vec3 rotated[POINTS];
float angle_a, angle_b, angle_c;
float scale;
float pulse = 0.0f; // kept across loads: the pulse carries on where it was
int grown, shrinking, done;

void build_model() {
    for (int r = 0; r < 16; ++r) {
        const float phi = float(r) * PI / 16.0f;
        for (int i = 0; i < 16; ++i) {
            const float theta = float(i) * PI / 8.0f;
            model[16 * r + i] = {64.0f * std::sin(phi) * std::cos(theta), 64.0f * std::cos(phi),
                                 64.0f * std::sin(phi) * std::sin(theta)};
        }
    }
}

void advance_scale(float delta) {
    if (!grown) {
        scale += 0.005f * delta;
        if (scale > 1.24f) grown = 1;
    } else if (!shrinking) {
        scale = 1.25f + 0.25f * std::sin(pulse);
        pulse += (PI / 128.0f) * delta;
    } else {
        scale -= 0.0075f * delta;
        if (scale < 0.0f) scale = 0.0f, done = 1;
    }
}

// Parallel projection of the front half. The tests are made on the float
// positions, so a scale blown up by a long stall cannot overflow the
// conversion; truncation still decides which pixel a point lands on.
void plot_front_points() {
    const float right = float(std::min<int32_t>(target->width, FRAME_WIDTH));
    const float bottom = float(std::min<int32_t>(target->height, FRAME_HEIGHT));
    for (const vec3& p : rotated) {
        if (!(p.z > 0.0f)) continue;
        const float fx = scale * p.x + 160.0f, fy = scale * p.y + 120.0f;
        if (!(fx >= 1.0f && fx < right && fy >= 1.0f && fy < bottom)) continue;
        target->pixels[target->rows[int32_t(fy)] + int32_t(fx)] = WHITE;
    }
}

} // namespace

int sphere_load(demo_clock* clock, pixmap* t) {
    scene_clock = clock;
    target = t;
    angle_a = angle_b = angle_c = 0.0f;
    build_model();
    scale = 0.0f;
    grown = shrinking = done = 0;
    // Made once: a second load keeps the picture already taken.
    if (!backdrop) backdrop = pixmap_create(FRAME_WIDTH, FRAME_HEIGHT, PIXMAP_CLEAR);
    return backdrop != nullptr;
}

int sphere_step() {
    const float delta = scene_delta(scene_clock->frame_delta);
    if (!backdrop_taken) {
        // Freeze whatever the intro left on the screen.
        backdrop_taken = 1;
        pixmap_blit(backdrop, 0, 0, target, 0, 0, FRAME_WIDTH, FRAME_HEIGHT);
    }
    pixmap_blit(target, 0, 0, backdrop, 0, 0, FRAME_WIDTH, FRAME_HEIGHT);

    mat3 m;
    mat3_rotation(&m, angle_a, angle_b, angle_c);
    mat3_transform(rotated, model, POINTS, &m);

    // A sphere still growing when the signal comes finishes growing first.
    advance_scale(delta);
    const uint32_t position = scene_clock->music.position.load(std::memory_order_relaxed);
    const uint32_t row = scene_clock->music.row.load(std::memory_order_relaxed);
    if (position > 10 && row > 32) shrinking = 1;

    plot_front_points();

    angle_a += (PI / 1022.0f) * delta;
    angle_b += (PI / 710.0f) * delta;
    angle_c += (PI / 256.0f) * delta;
    return done ? 0 : 1;
}
