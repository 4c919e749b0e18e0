// The demo's spine: the shared surfaces, the start-up order, the scene
// sequence and the main-loop pass. The demo's entry point and the capture tool
// both run these functions, so there is one copy of the sequence; they differ
// only in the options they pass to demo_start.
#pragma once

#include <cstdint>

#include "display/display_driver.h"
#include "effects/effect.h"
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

// One row of the scene sequence. A row with neither step is a scene not built
// yet: it counts as a scene that has ended, so the sequence moves past it.
struct scene {
    const char* name = nullptr;            // what reports call the scene
    effect_step_fn step = nullptr;         // draws one frame; 0 when the scene is over
    effect_sub_step_fn step_sub = nullptr; // the intro's step, given the scene index
    uint32_t min_position = 0;             // held (nothing drawn) before this song order position
    bool last = false;                     // the result is ignored and the index stays
};

enum : int32_t { DEMO_SCENES = 14 };
// Each effect fills in its row; the tests put fakes in.
extern scene scene_table[DEMO_SCENES];

// One effect load, in start-up order. The load is a small function that hands
// the effect the clock and the shell surfaces it draws with, so every row has
// the same shape. A row with a null load is an effect not built yet.
struct effect_load {
    const char* name = nullptr; // what the start-up breakdown calls the row
    effect_load_fn load;        // 1 on success
    const char* failure;        // given to fatal_error when the load returns 0
};

enum : int32_t { DEMO_LOADS = 11 };
extern effect_load load_table[DEMO_LOADS];

// The scroller's step, run before the scene in every pass while
// strip.scroller_enabled is set (pause or not); null until the scroller exists.
extern effect_step_fn demo_scroller_step;

struct demo_options {
    const display_driver* driver; // null: the setup dialog's pick (without it, the window)
    bool setup_dialog;            // probe the fullscreen driver and ask the user
    bool start_timer;             // false: the caller advances the clock itself
    demo_clock* clock;            // null: the music module's clock
    // The folder of data.dat and kt_ba.xm; null: the working folder.
    const char* data_dir = nullptr;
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
// One main-loop pass: scroller, scene, messages, clock, strip, present, one
// key. Returns 0 once Escape has ended the loop.
int demo_pass(demo_loop* loop);
// Stops the music and closes the display.
void demo_shutdown();
