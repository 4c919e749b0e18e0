/*
 * Moves one picture through slide-in, rest and slide-out, with the state in hold, leaving and
 * angle, which the load resets and each step advances by the pass's song time.
 */
#include "effects/picview.h"

#include <cmath>

#include "effects/effect.h"
#include "image/pcx.h"

namespace {

constexpr float ANGLE_SPEED = 3.0f * float(M_PI) / 1024.0f;

demo_clock* scene_clock;
pixmap* target;
pixmap* picture;
float top = 240.0f;
float hold = -1.0f; // negative while sliding in
int leaving = 0;
float angle = 0.0f;

} // namespace

int picview_load(demo_clock* c, pixmap* t) {
    scene_clock = c;
    target = t;
    top = 240.0f;
    hold = -1.0f;
    leaving = 0;
    angle = 0.0f;
    picture = pcx_load("data/oldstyle.pcx");
    return picture != nullptr;
}

int picview_step() {
    const float d = scene_delta(scene_clock->frame_delta);
    if (!leaving && hold < 0.0f) {
        // sin eases out: fast at first, settling at the top.
        top = 240.0f - 241.0f * std::sin(angle);
        angle += ANGLE_SPEED * d;
        if (top < 1.0f) top = 0.0f, hold = 128.0f, angle = 0.0f;
    }
    if (!leaving && hold >= 0.0f) {
        // From 128 at half a unit a tick, the rest lasts about 256 ticks.
        hold -= 0.5f * d;
        if (hold < 0.0f) leaving = 1;
    }
    if (leaving) {
        // The cosine starts slowly and turns negative after about 171 ticks, which takes top past
        // 240 and ends the scene.
        top = 240.0f - 241.0f * std::cos(angle);
        angle += ANGLE_SPEED * d;
        if (top > 240.0f) return 0;
        // Without this the picture's earlier rows would stay above its new top.
        pixmap_fill_rect(target, 0, 0, FRAME_WIDTH, int32_t(top), FRAME_BACKGROUND);
    }
    pixmap_blit(target, 0, int32_t(top), picture, 0, 0, FRAME_WIDTH, FRAME_HEIGHT);
    return 1;
}
