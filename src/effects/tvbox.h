// The TV box: a white wireframe cube flies in, turns in place and then swings
// about while it turns; every face turned towards the viewer shows a small
// channel of its own on the face's plane: spinning logos, a drifting star
// field and a wireframe pyramid in perspective. Drawn on the full frame.
#pragma once

#include <cstdint>
#include <span>

#include "effects/effect.h"
#include "engine3d/renderer.h"
#include "image/pixmap.h"
#include "sound/clock.h"

struct tvbox_star {
    float x, y;
    int32_t speed; // 1..4
    uint32_t colour;
};

enum : int32_t { TVBOX_STARS = 64 };

// The generator the star field is drawn from: seed 1 when the program starts,
// never reseeded, so the stars are the same on every run. Tests may set the
// seed back before a load.
extern uint32_t tvbox_random_seed;
// Bits 16..30 of the next seed (0..32767).
int32_t tvbox_random();

// 0 only when a polygon record cannot be created.
// With MOTION_TICKS the box's approach moves by its speed each pass, as the
// original's did; otherwise by its speed a tick of song time.
int tvbox_load(demo_clock* clock, pixmap* frame, renderer* frame_renderer,
               scene_motion motion = MOTION_SMOOTH);
// 1 while the song's order position is 33 or less.
int tvbox_step();

// Read-only views for the tests.
std::span<const tvbox_star> tvbox_stars();
// The face test's result for each face in the last step (1 = channel drawn).
std::span<const int32_t> tvbox_faces_shown();
// The cube's position offset.
vec3 tvbox_offset();

// The TV box as the shell runs it.
inline constexpr effect_export TVBOX_EFFECT = {
    .name = "TV box",
    .load =
        [](const effect_context* c) {
            return tvbox_load(c->clock, c->frame, c->frame_renderer, c->motion);
        },
    .load_failure = "Unable to load tv box files\n",
    .step = [](int32_t) { return tvbox_step(); },
};
