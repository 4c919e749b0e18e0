// The contract every scene follows, and what the scenes share.
//
// A scene is a pair of functions. Its load runs once at start-up, before the
// display opens: it takes the clock first, then the surfaces and renderers
// it draws with, keeps them, loads its files and returns 1, or 0 on failure.
// Its step runs once per main-loop pass while the scene is current: it
// advances the animation (as a rule by the clock's frame_delta), draws one
// frame and returns 0 once the scene is over. Nothing resets a scene, so a
// step called again after it ended carries on from the state it kept.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "sound/clock.h"

// A load as the shell's table calls it, the shell's surfaces already bound.
using effect_load_fn = int (*)(demo_clock* clock);
// A scene's step.
using effect_step_fn = int (*)();
// The intro's step alone is told which of its sub-scenes to run.
using effect_sub_step_fn = int (*)(int32_t sub);

// The frame every scene draws into and the display shows.
enum : int32_t { FRAME_WIDTH = 320, FRAME_HEIGHT = 240 };
// The dark blue the scenes clear to: red 16, green 16, blue 64.
enum : uint32_t { FRAME_BACKGROUND = 0x00401010 };

// The cube of the rubber, the point morph and the TV box: side 160 about the
// origin, two triangles per face (face f is triangles 2f and 2f + 1), wound
// so that the faces turned away from the eye are culled. Which corner comes
// first shapes the pixels the fill and the wire lay down, so the order stays.
inline constexpr vec3 cube_points[8] = {{-80, 80, 80},  {80, 80, 80},   {80, -80, 80},
                                        {-80, -80, 80}, {-80, 80, -80}, {80, 80, -80},
                                        {80, -80, -80}, {-80, -80, -80}};
inline constexpr int32_t cube_triangles[12][3] = {{3, 1, 0}, {3, 2, 1}, {4, 5, 7}, {5, 6, 7},
                                                  {0, 1, 5}, {0, 5, 4}, {6, 2, 7}, {7, 2, 3},
                                                  {2, 5, 1}, {5, 2, 6}, {3, 0, 4}, {7, 3, 4}};

// Where the scroller strip lies over the frame. The shell owns the one
// record and reads it in every pass; it hands it to the two scenes that move
// the strip (the intro and the shrink) with their loads, so no effect writes
// a shell global.
struct strip_state {
    // Non-zero: the shell steps the scroller and lays its strip over the
    // frame. The intro sets it when its first sub-scene ends; never cleared.
    int32_t scroller_enabled = 0;
    // The frame row of the strip's first row; whoever moves it keeps it
    // within 0..220, the rows at which the 20-row strip fits in the frame.
    int32_t scroller_row = 116;
};

// The longest stall a scene moves by at once, in ticks: about four hours.
constexpr float scene_delta_max = 1048576.0f;
// The clock's frame delta as a scene steps by it. Whatever the clock hands
// over, time never runs backwards (negative and NaN count as no time) and a
// stall counts as at most scene_delta_max ticks, so no scene's state turns
// NaN or infinite and every position converted to a row or an index stays
// far inside the int range.
inline float scene_delta(float frame_delta) {
    if (!(frame_delta > 0.0f)) return 0.0f;
    return frame_delta < scene_delta_max ? frame_delta : scene_delta_max;
}
