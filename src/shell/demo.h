// The demo's spine: the shared surfaces, the start-up order, the scene
// sequence and the main-loop pass. The demo's entry point and the capture tool
// both run these functions, so there is one copy of the sequence; they differ
// only in the options they pass to demo_start.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "display/display_driver.h"
#include "effects/effect.h"
#include "effects/endpart.h"
#include "effects/glenz.h"
#include "effects/intro.h"
#include "effects/picview.h"
#include "effects/pmorph.h"
#include "effects/rubber.h"
#include "effects/scroller.h"
#include "effects/shrink.h"
#include "effects/sinepix.h"
#include "effects/sphere.h"
#include "effects/tvbox.h"
#include "image/pixmap.h"
#include "sound/clock.h"

struct renderer;

// Shared surfaces and renderers, made once at start-up and never freed.
extern pixmap* frame;          // 320x240: every scene draws here, the display shows it
extern pixmap* scroller_strip; // 330x20: the scroller draws here
extern pixmap* small_frame;    // 160x160: target of small_renderer
extern renderer* frame_renderer;
extern renderer* small_renderer;
// Whether the scroller runs and where its strip lies: read by every pass,
// moved by the intro and the shrink through the pointer their loads keep.
extern strip_state strip;

// The driver the frames go to; chosen after the setup dialog.
extern const display_driver* display;

// Ends the program after a start-up failure: stops the music, shows the
// message in a box titled "Error" and exits with status 1.
[[noreturn]] void fatal_error(const char* message);
// When set, called with the message in place of the box and the exit, so the
// tests can watch the failure paths. It should not return (a test throws);
// if it does, the process still exits with status 1.
extern void (*fatal_error_hook)(const char* message);

// One row of the demo's list: an effect's record and its place among the
// start-up's loads (1 loads first), which is not the order its scenes run in:
// the end part and the scroller load early, the shrink before the viewer.
struct demo_entry {
    const effect_export* effect;
    int32_t load_order;
};

// The demo, in the order its scenes run, one row a line: adding a scene is
// one line here.
// clang-format off
inline constexpr demo_entry DEMO_LIST[] = {
    {&INTRO_EFFECT, 1},    // five scenes: curtain, logo, mask, greetings, strip
    {&SCROLLER_EFFECT, 3}, // no scene: the strip over the others
    {&SPHERE_EFFECT, 4},   // once the song is past order 7
    {&GLENZ_EFFECT, 5},
    {&RUBBER_EFFECT, 6},
    {&PMORPH_EFFECT, 7},
    {&PICVIEW_EFFECT, 9},
    {&SHRINK_EFFECT, 8},
    {&SINEPIX_EFFECT, 10},
    {&TVBOX_EFFECT, 11},
    {&ENDPART_EFFECT, 2},  // the last scene: it runs until the user leaves
};
// clang-format on

// The counts the list gives: the places in the sequence and the loads.
constexpr int32_t demo_scene_count(std::span<const demo_entry> list) {
    int32_t n = 0;
    for (const demo_entry& e : list) n += e.effect->scenes;
    return n;
}
inline constexpr int32_t DEMO_SCENES = demo_scene_count(DEMO_LIST);
inline constexpr int32_t DEMO_LOADS = int32_t(std::size(DEMO_LIST));

// Every load has its own place in the start-up.
constexpr bool demo_load_orders_distinct(std::span<const demo_entry> list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].load_order < 1 || list[i].load_order > int32_t(list.size())) return false;
        for (size_t j = 0; j < i; ++j)
            if (list[j].load_order == list[i].load_order) return false;
    }
    return true;
}
static_assert(demo_load_orders_distinct(DEMO_LIST), "each load needs its own place, 1 to N");

// The report's name for scene index, or null outside the sequence.
const char* demo_scene_name(int32_t index);

struct demo_options {
    const display_driver* driver; // null: the setup dialog's pick (without it, the window)
    bool setup_dialog;            // probe the fullscreen driver and ask the user
    bool start_timer;             // false: the caller advances the clock itself
    demo_clock* clock;            // null: the music module's clock
    // The folder of data.dat and kt_ba.xm; null: the working folder.
    const char* data_dir = nullptr;
    // Smooth: the scenes get a clock record of their own, set at the start
    // of every pass from the song time its picture shows. Ticks: they read
    // the tick clock itself, updated in the pass as the original's was, and
    // the window keeps to 60 presents a second. A caller's own clock is read
    // as it is.
    scene_motion motion = MOTION_SMOOTH;
};

// Where demo_start spent its time, step by step in the order they ran, so a
// report can show what stands between Run and the first frame. The time in
// the setup dialog is the user's, and is left out.
struct startup_step {
    const char* name; // "pack open", a load row's name, "song load", "display open"...
    double ms;
    bool beside; // ran on its own thread beside the steps before it, off the way to the frame
};
enum : int32_t { DEMO_STARTUP_STEPS = DEMO_LOADS + 6 };
struct demo_startup {
    int32_t count;
    startup_step steps[DEMO_STARTUP_STEPS];
};

// The main loop's own state.
struct demo_loop {
    int32_t scene_index;
    int32_t paused;
    int32_t quit;
    int32_t mode_width; // the output that opened: 320x240, or the 640x480 fallback
    int32_t mode_height;
    demo_startup startup; // filled in by demo_start
};

// Runs the whole start-up; every failure ends in fatal_error. Returns 1 when
// the demo is ready to run, 0 when the user chose Quit in the setup dialog.
int demo_start(const demo_options* options, demo_loop* loop);
// One main-loop pass: the scenes' time, scroller, scene, messages, clock,
// strip, present, one key. Returns 0 once Escape has ended the loop.
int demo_pass(demo_loop* loop);
// In simulated time, the song time the next passes show, in 48 kHz frames
// since the clock started; until it is set, the tick clock's whole ticks.
// In real time the pass takes the song as heard at the moment its picture is
// due on the screen.
void demo_set_song_time(int64_t song_frames);
// The clock record the scenes read.
const demo_clock* demo_scene_clock();
// Stops the music and closes the display.
void demo_shutdown();
