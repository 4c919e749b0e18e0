#include "shell/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "display/fullscreen_driver.h"
#include "display/window_driver.h"
#include "effects/effect.h"
#include "engine3d/renderer.h"
#include "platform/canvas.h"
#include "platform/ui.h"
#include "shell/data_files.h"
#include "shell/error_box.h"
#include "shell/setup_dialog.h"
#include "sound/player.h"
#include "sound/scene_time.h"
#include "vfs/pack_device.h"
#include "vfs/vfs.h"

pixmap* frame = nullptr;
pixmap* scroller_strip = nullptr;
pixmap* small_frame = nullptr;
renderer* frame_renderer = nullptr;
renderer* small_renderer = nullptr;
strip_state strip;
const display_driver* display = nullptr;
void (*fatal_error_hook)(const char* message) = nullptr;

// The list the shell runs: the demo's own, or a test's (demo_testing.h
// declares demo_use_list, which no production file calls).
static std::span<const demo_entry> entries = DEMO_LIST;

void demo_use_list(std::span<const demo_entry> list) {
    entries = list;
}

// The effect whose scenes hold scene index, and which of them it is.
static const effect_export* scene_effect(int32_t index, int32_t* sub) {
    if (index < 0) return nullptr;
    for (const demo_entry& e : entries) {
        if (index < e.effect->scenes) {
            *sub = index;
            return e.effect;
        }
        index -= e.effect->scenes;
    }
    return nullptr;
}

const char* demo_scene_name(int32_t index) {
    int32_t sub = 0;
    const effect_export* effect = scene_effect(index, &sub);
    if (!effect) return nullptr;
    return effect->scene_names ? effect->scene_names[sub] : effect->name;
}

// The clock the scenes and the sequencer read: the music module's, or the
// caller's own. Until start-up attaches one, an idle clock, all zero.
static demo_clock idle_clock{};
static demo_clock* scene_clock = &idle_clock;

static scene_motion motion = MOTION_SMOOTH; // what the loads are told

// The smooth motion's own record for the scenes, and where its time comes from.
namespace {
demo_clock smooth_clock;
scene_time smooth_time;
song_follow heard_song;
int32_t last_stepped = -1;  // the scene index stepped in the last pass; -1: none
float carried_delta = 0.0f; // the last pass's time, for the scene that follows
int32_t carried_index = -1;
bool smooth = false;     // the scenes read smooth_clock
int64_t given_song = -1; // a simulated time's song frames; -1: its whole ticks
} // namespace

void demo_set_song_time(int64_t song_frames) {
    given_song = song_frames;
}

const demo_clock* demo_scene_clock() {
    return scene_clock;
}

// The song time the pass's picture shows: what the caller gave in simulated
// time, else the song as heard when the picture is due on the screen.
static int64_t song_time_shown(const demo_clock* ticks) {
    if (clock_simulated())
        return given_song >= 0
                   ? given_song
                   : int64_t(ticks->tick_count.load(std::memory_order_relaxed)) * CLOCK_TICK_FRAMES;
    const int64_t due = ui_present_due_ns();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return song_follow_at(&heard_song, music_playing() != 0,
                          ticks->music.frame.load(std::memory_order_relaxed), player_rate(), now,
                          due);
}

// The song loads on a thread of its own while the shell makes its surfaces
// and the effects load: the player's first load is the longest start-up step
// (its library builds its tables then), and none of the others touch the
// player or SDL. Whatever reads the player's state, a failure included,
// waits for the load first.
namespace {
struct song_loader {
    std::thread thread;
    std::string file;
    int ok = 0;
    double ms = 0.0;

    void run() {
        const auto begin = std::chrono::steady_clock::now();
        ok = music_start(file.c_str(), 0);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                 .count();
    }
    // Simulated time or not is set first: the player reads it as it starts.
    void start(const std::string& song, bool simulated) {
        clock_set_simulated(simulated);
        file = song;
        if (!player_threads()) {
            run(); // a page built without threads: the song loads here
            return;
        }
        try {
            thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            run(); // no thread to be had: load it here
        }
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    // Waits for the load; a failed one ends the start-up with its message.
    void finish() {
        wait();
        if (!ok) {
            // A song that would not load says why on the line after.
            std::string text = music_error_text();
            const char* why = player_load_error();
            if (text.starts_with("Unable to load module ") && *why) text += std::string(why) + "\n";
            music_shutdown();
            fatal_error(text.c_str());
        }
    }
} song;
} // namespace

void fatal_error(const char* message) {
    song.wait();      // a load still under way must not meet the shutdown
    music_shutdown(); // safe even if the music never started
    if (fatal_error_hook) {
        fatal_error_hook(message);
    } else if (!ui_message_box(message, "Error") && ui_has_display() && !ui_interrupted()) {
        // The system's box could not show on this display: ours can.
        error_box_run(message, "Error");
    }
    std::exit(1);
}

// A pixmap failure reports the module's own text on a line of its own.
[[noreturn]] static void fatal_pixmap_error() {
    char text[128];
    std::snprintf(text, sizeof text, "%s\n", pixmap_error_text());
    fatal_error(text);
}

// So does a renderer failure.
[[noreturn]] static void fatal_renderer_error() {
    char text[128];
    std::snprintf(text, sizeof text, "%s\n", renderer_error_text());
    fatal_error(text);
}

static void open_display(demo_loop* loop) {
    static const char title[] = "Vellumine, Quorb 1999";
    ui_error_text(); // a refusal from before (the dialog's) is not this one's reason
    // 2 asks for a 16-bit screen mode where the driver sets one.
    if (display && display->open(320, 240, title, 2)) {
        loop->mode_width = 320, loop->mode_height = 240;
    } else if (display && display->open(640, 480, title, 2)) {
        loop->mode_width = 640, loop->mode_height = 480;
    } else {
        // The line the demo always gave, then the driver's and the system's
        // own words for what went wrong.
        std::string text = "Unable to open graphics mode!";
        const char* driver = display ? display->error_text() : "";
        if (std::strcmp(driver, "No error") == 0) driver = ""; // the drivers' text for code 0
        const char* system = ui_error_text();
        if (*driver || *system) {
            text += "\n";
            text += driver;
            text += *driver && *system ? ": " : "";
            text += system;
            text += "\n";
        }
        fatal_error(text.c_str());
    }
}

// Makes the pack device current and reads its directory: every file the
// effects open from here on comes from data.dat.
static void open_pack(const char* data_dir) {
    // The device keeps the pointer: the path must outlive it.
    static std::string pack_path;
    if (data_dir) {
        pack_path = data_file(data_dir, "data.dat");
        pfs_device.parameter = pack_path.c_str();
    }
    int count = 0;
    device** devices = device_list(&count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(devices[i]->name, "pfs_device") != 0) continue;
        if (!device_select(devices[i], 2)) fatal_error("Unable to enable device!\n");
        if (!device_init(devices[i], nullptr)) {
            // The pack that would not open, and why, under the usual line.
            const std::string text = "Unable to init virtual filesystem\n" +
                                     std::string(pfs_device.parameter ? pfs_device.parameter : "") +
                                     ": " + pfs_init_failure() + "\n";
            fatal_error(text.c_str());
        }
        return;
    }
    fatal_error("Unable to locate virtual filesystem device!\n");
}

// Times the start-up's steps into the loop's record, each from the end of
// the one before.
namespace {
struct step_timer {
    demo_startup* record;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    void done(const char* name) {
        const auto now = std::chrono::steady_clock::now();
        if (record->count < DEMO_STARTUP_STEPS)
            record->steps[record->count++] = {
                name, std::chrono::duration<double, std::milli>(now - since).count(), false};
        since = now;
    }
    // The time since the last step belongs to no step (the user's, in the dialog).
    void restart() { since = std::chrono::steady_clock::now(); }
    // A step that ran on another thread beside the ones recorded since.
    void beside(const char* name, double ms) {
        if (record->count < DEMO_STARTUP_STEPS) record->steps[record->count++] = {name, ms, true};
    }
};
} // namespace

// The shared surfaces and renderers every scene draws with.
static void make_surfaces() {
    frame = pixmap_create(FRAME_WIDTH, FRAME_HEIGHT, PIXMAP_CLEAR);
    scroller_strip = frame ? pixmap_create(330, 20, PIXMAP_CLEAR) : nullptr;
    if (!frame || !scroller_strip) fatal_pixmap_error();

    frame_renderer = renderer_create(0, frame, float(FRAME_WIDTH), float(FRAME_HEIGHT), 400.0f);
    if (!frame_renderer) fatal_renderer_error();

    small_frame = pixmap_create(160, 160, PIXMAP_CLEAR);
    if (!small_frame) fatal_pixmap_error();
    small_renderer = renderer_create(0, small_frame, 160.0f, 160.0f, 400.0f);
    if (!small_renderer) fatal_renderer_error();
}

// Every effect's load, in the list's start-up order; the first that fails
// ends the start-up with its message.
static void load_effects(step_timer* timer) {
    // The loads in their start-up order, which the list gives beside its own.
    std::vector<demo_entry> loads(entries.begin(), entries.end());
    std::stable_sort(loads.begin(), loads.end(), [](const demo_entry& a, const demo_entry& b) {
        return a.load_order < b.load_order;
    });
    const effect_context context = {
        .clock = scene_clock,
        .frame = frame,
        .scroller_strip = scroller_strip,
        .small_frame = small_frame,
        .frame_renderer = frame_renderer,
        .small_renderer = small_renderer,
        .strip = &strip,
        .motion = motion,
    };
    for (const demo_entry& e : loads) {
        vfs_last_failure(); // what an earlier load tried and let go is not this one's reason
        if (!e.effect->load(&context)) {
            song.finish(); // a song that failed says so first, as it always did
            // The effect's own line, then the file it could not have and why.
            std::string text = e.effect->load_failure;
            if (const char* why = vfs_last_failure(); *why) text += std::string(why) + "\n";
            fatal_error(text.c_str());
        }
        timer->done(e.effect->name);
    }
}

int demo_start(const demo_options* options, demo_loop* loop) {
    *loop = {};
    step_timer timer{&loop->startup};
    // However the start-up ends, no load is left running (a fatal hook that
    // throws, as the tests' does, leaves through here).
    struct song_guard {
        ~song_guard() { song.wait(); }
    } guard;

    // The song is a loose file beside the pack, read by the player itself; it
    // starts with the clock once the display is open. A caller that ticks the
    // clock itself gets simulated time: the player renders offline as the
    // ticks come, with no audio device and no timer thread. Without the
    // dialog nothing waits for the user, and the song loads from the outset.
    const std::string song_file = data_file(options->data_dir ? options->data_dir : "", "kt_ba.xm");
    if (!options->setup_dialog) song.start(song_file, !options->start_timer);

    open_pack(options->data_dir);
    timer.done("pack open");

    make_surfaces();
    timer.done("surfaces");

    int32_t choice = SETUP_WINDOW; // without the dialog, as if Run
    if (options->setup_dialog) {
        // The fullscreen driver collects its modes before the dialog; the
        // result is not needed here. Then ask the user: Quit ends here,
        // before any sound starts.
        int32_t modes = 0;
        FULLSCREEN_DRIVER.probe(&modes);
        choice = setup_run();
        if (choice == SETUP_QUIT) return 0;
        timer.restart();
        song.start(song_file, !options->start_timer); // only once Run is chosen
    }
    // With no driver given, the dialog's choice picks the driver.
    display = options->driver              ? options->driver
              : choice == SETUP_FULLSCREEN ? &FULLSCREEN_DRIVER
                                           : &WINDOW_DRIVER;

    demo_clock* music_clock = clock_get();
    if (!music_clock) fatal_error("No good start the dance!\n"); // never: a static record
    smooth = !options->clock && options->motion == MOTION_SMOOTH;
    last_stepped = -1;
    carried_delta = 0.0f;
    carried_index = -1;
    if (smooth) {
        scene_time_start(&smooth_time, &smooth_clock);
        heard_song = {};
        given_song = -1;
    }
    scene_clock = options->clock ? options->clock : smooth ? &smooth_clock : music_clock;
    motion = options->motion;
    ui_set_pace(options->motion == MOTION_TICKS ? UI_PACE_60HZ : UI_PACE_REFRESH);

    load_effects(&timer);
    song.finish();
    timer.beside("song load", song.ms);
    timer.done("song wait");

    open_display(loop);
    timer.done("display open");

    // Song and clock begin together. Their failures are not fatal: the demo
    // then runs silent, or with a clock that stands still. In simulated time
    // the timer starts no thread; clock_advance brings the ticks.
    music_play();
    clock_timer_start();
    timer.done("song start");
    return 1;
}

// Steps the current scene and moves the index on when it ends; the last
// scene's result is ignored and the index stays. A scene sees its end in the
// pass after its last picture and uses none of that pass's time; by the
// song's time the scene that follows gets it on top of its own first pass's,
// so no song time is lost at a link of the chain. Not after a scene that
// ended on its first pass (it had ended before: Space, a wrap), nor into one
// that waits for the song.
static void run_scene(demo_loop* loop) {
    const float unused = carried_delta;
    const int32_t carried_to = carried_index;
    carried_delta = 0.0f;
    const int32_t index = loop->scene_index;
    int32_t sub = 0;
    const effect_export* effect = scene_effect(index, &sub);
    if (!effect) {
        loop->scene_index = 0; // past the end part: the next pass restarts the intro
        return;
    }
    if (scene_clock->music.position.load(std::memory_order_relaxed) < effect->start_position)
        return;
    const float delta = scene_clock->frame_delta;
    const bool carry = carried_to == index;
    if (carry) scene_clock->frame_delta = delta + unused;
    const int more = effect->step(sub);
    if (carry) scene_clock->frame_delta = delta; // what the pass's other readers see
    const bool ran = last_stepped == index;
    last_stepped = index;
    if (!more && index != demo_scene_count(entries) - 1) {
        loop->scene_index = index + 1;
        if (smooth && ran) carried_delta = delta, carried_index = index + 1;
    }
}

int demo_pass(demo_loop* loop) {
    if (smooth) {
        const demo_clock* ticks = clock_get();
        scene_time_show(&smooth_time, &smooth_clock, ticks, song_time_shown(ticks));
        ui_present_tag(smooth_time.shown); // the present log's song place
    }
    if (strip.scroller_enabled)
        for (const demo_entry& e : entries)
            if (e.effect->scenes == 0) e.effect->step(0);
    if (!loop->paused) run_scene(loop);
    display->update();
    clock_update();
    if (strip.scroller_enabled) {
        // The strip's first frame-width columns, opaque. Clipped, so a stray
        // row cannot write outside the frame.
        pixmap_blit(frame, 0, strip.scroller_row, scroller_strip, 0, 0, frame->width,
                    scroller_strip->height);
    }
    display->blit((loop->mode_width - frame->width) / 2, (loop->mode_height - frame->height) / 2,
                  frame, 0, 0, frame->width, frame->height);
    switch (display->get_key()) {
    case 27: // Escape
        loop->quit = 1;
        break;
    case 32: // Space
        ++loop->scene_index;
        break;
    case 112: // 'p', lower case only
        loop->paused = !loop->paused;
        break;
    default:
        break;
    }
    return !loop->quit;
}

void demo_shutdown() {
    music_shutdown();
    if (display) display->close();
}
