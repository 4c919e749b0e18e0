// The contract every scene follows, and what the scenes share.
//
// A scene is a pair of functions. Its load runs once at start-up, before the
// display opens: it takes the clock first, then the surfaces and renderers
// it draws with, keeps them, loads its files and returns 1, or 0 on failure.
// Its step runs once per main-loop pass while the scene is current: it
// advances the animation (as a rule by the clock's frame_delta), draws one
// frame and returns 0 once the scene is over. Nothing resets a scene, so a
// step called again after it ended carries on from the state it kept.
//
// Each effect hands the shell one constant record of its own, effect_export,
// beside its load and step; the shell's list of those records is the whole
// sequence.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "sound/clock.h"

struct pixmap;
struct renderer;
struct strip_state;

// How the scenes move: by the song's exact time at each pass (frame_delta a
// fraction of a tick at a high pass rate), or as the original did, by the
// tick clock's whole ticks, with the intro's fades and slides and the end
// part's fade a step each pass.
enum scene_motion : int32_t { MOTION_SMOOTH = 0, MOTION_TICKS = 1 };

// Everything the shell has for a load: the clock and the shared surfaces.
// Each record's load passes its effect's own load the ones it draws with.
struct effect_context {
    demo_clock* clock;
    pixmap* frame;            // 320x240: every scene draws here
    pixmap* scroller_strip;   // 330x20: the scroller's strip
    pixmap* small_frame;      // 160x160: the boxes' target
    renderer* frame_renderer; // over frame
    renderer* small_renderer; // over small_frame
    strip_state* strip;       // whether the strip shows and where
    scene_motion motion = MOTION_SMOOTH;
};

// One effect as the shell runs it.
struct effect_export {
    // Names the effect's load in the start-up breakdown, and its scene in the
    // reports when it has only one.
    const char* name;
    // Hands the effect's own load the clock and the surfaces it draws with,
    // so every load has the same shape in the list. 1 on success.
    int (*load)(const effect_context* context);
    // fatal_error's message when the load returns 0.
    const char* load_failure;
    // One frame of the effect's scene number sub (0 for an effect of one
    // scene); 0 once that scene is over.
    int (*step)(int32_t sub);
    // The places it takes in the sequence: most take one, the intro five. An
    // effect with none is the strip's: stepped in every pass (pause or not)
    // once strip_state::scroller_enabled is set.
    int32_t scenes = 1;
    // The reports' names for each of its scenes when it has more than one.
    const char* const* scene_names = nullptr;
    // Its scenes wait, nothing drawn, until the song's order position
    // reaches this one.
    uint32_t start_position = 0;
};

// The frame every scene draws into and the display shows.
enum : int32_t { FRAME_WIDTH = 320, FRAME_HEIGHT = 240 };
// The dark blue the scenes clear to: red 16, green 16, blue 64.
enum : uint32_t { FRAME_BACKGROUND = 0x00401010 };

// The cube of the rubber, the point morph and the TV box: side 160 about the
// origin, two triangles per face (face f is triangles 2f and 2f + 1), wound
// so that the faces turned away from the eye are culled. Which corner comes
// first shapes the pixels the fill and the wire lay down, so the order stays.
inline constexpr vec3 CUBE_POINTS[8] = {{-80, 80, 80},  {80, 80, 80},   {80, -80, 80},
                                        {-80, -80, 80}, {-80, 80, -80}, {80, 80, -80},
                                        {80, -80, -80}, {-80, -80, -80}};
inline constexpr int32_t CUBE_TRIANGLES[12][3] = {{3, 1, 0}, {3, 2, 1}, {4, 5, 7}, {5, 6, 7},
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
constexpr float SCENE_DELTA_MAX = 1048576.0f;
// The clock's frame delta as a scene steps by it. Whatever the clock hands
// over, time never runs backwards (negative and NaN count as no time) and a
// stall counts as at most SCENE_DELTA_MAX ticks, so no scene's state turns
// NaN or infinite and every position converted to a row or an index stays
// far inside the int range.
inline float scene_delta(float frame_delta) {
    if (!(frame_delta > 0.0f)) return 0.0f;
    return frame_delta < SCENE_DELTA_MAX ? frame_delta : SCENE_DELTA_MAX;
}
