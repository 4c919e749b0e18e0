// The shell's start-up and main-loop pass, run against a scripted driver and
// fake scenes: the pack at start, the sequence rules, the keys, pause, the
// strip and the fallback output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/mem.h"
#include "display/headless_driver.h"
#include "display/headless_driver_testing.h"
#include "effects/effect.h"
#include "keep.h"
#include "shell/demo.h"
#include "shell/demo_testing.h"
#include "sound/player.h"
#include "sound/player_testing.h"
#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"
#include "vfs/vfs.h"

// The program starts once and frees what its start-up makes with the
// process; the start-up tests here start it again and again in one process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:demo_start\n";
}

namespace fs = std::filesystem;

namespace {

// The headless driver, and a copy of it whose open refuses the sizes a test
// lists, so the fallback can be driven.
std::vector<std::pair<int32_t, int32_t>> refused;
std::vector<std::pair<int32_t, int32_t>> opened;
int refusing_open(int32_t w, int32_t h, const char* title, int32_t format) {
    if (std::find(refused.begin(), refused.end(), std::pair{w, h}) != refused.end()) return 0;
    opened.emplace_back(w, h);
    return HEADLESS_DRIVER.open(w, h, title, format);
}
const display_driver picky_driver = [] {
    display_driver d = HEADLESS_DRIVER;
    d.open = refusing_open;
    return d;
}();

// Virtual-key codes, as the window's key messages carry them.
enum : uint32_t { VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_P = 0x50 };

// Fake effects, one for each of the demo's records, with its rules (its
// scenes, its start position, its place among the loads) and fakes for its
// load and step. Each scene counts its calls and ends after ends_after[i]
// of them; it paints the frame in a colour that names the scene and the call.
std::array<int, DEMO_SCENES> calls, ends_after;
std::vector<int32_t> stepped; // scene indices in the order they were stepped
std::vector<int32_t> subs;    // sub-scene numbers an effect of several scenes received
std::vector<float> deltas;    // the frame delta each scene step was handed
effect_context load_context{};

uint32_t scene_colour(int index, int call) {
    return 0xFF000000u | uint32_t(index << 16 | call);
}

// The first scene index of the demo's record.
int32_t scene_of(const effect_export* effect) {
    int32_t index = 0;
    for (const demo_entry& e : DEMO_LIST) {
        if (e.effect == effect) return index;
        index += e.effect->scenes;
    }
    ADD_FAILURE() << effect->name << " is not in the list";
    return -1;
}
const int32_t last_scene = DEMO_SCENES - 1;

int scroller_calls = 0;
uint32_t strip_colour(int call) {
    return 0xFF800000u | uint32_t(call);
}

template <size_t R> int fake_step(int32_t sub) {
    const effect_export* real = DEMO_LIST[R].effect;
    if (real->scenes == 0) { // the strip's
        ++scroller_calls;
        pixmap_fill_rect(scroller_strip, 0, 0, scroller_strip->width, scroller_strip->height,
                         strip_colour(scroller_calls));
        return 1;
    }
    if (real->scenes > 1) subs.push_back(sub);
    deltas.push_back(load_context.clock ? load_context.clock->frame_delta : -1.0f);
    const int32_t index = scene_of(real) + sub;
    stepped.push_back(index);
    const int n = ++calls[size_t(index)];
    pixmap_fill_rect(frame, 0, 0, frame->width, frame->height, scene_colour(index, n));
    return n < ends_after[size_t(index)];
}

std::vector<std::string> load_calls; // the failure messages of the loads, as they ran
std::array<bool, DEMO_LOADS> load_fails;
template <size_t R> int fake_load(const effect_context* c) {
    load_context = *c;
    load_calls.push_back(DEMO_LIST[R].effect->load_failure);
    return !load_fails[R];
}

std::array<effect_export, DEMO_LOADS> fake_effects;
std::array<demo_entry, DEMO_LOADS> fake_list;
template <size_t... R> void make_fakes(std::index_sequence<R...>) {
    ((fake_effects[R] = *DEMO_LIST[R].effect, fake_effects[R].load = fake_load<R>,
      fake_effects[R].step = fake_step<R>,
      fake_list[R] = {&fake_effects[R], DEMO_LIST[R].load_order}),
     ...);
}

// The row of a record in the demo's list.
size_t row_of(const effect_export* effect) {
    for (size_t r = 0; r < std::size(DEMO_LIST); ++r)
        if (DEMO_LIST[r].effect == effect) return r;
    ADD_FAILURE() << effect->name << " is not in the list";
    return 0;
}

struct fatal_exit : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void throw_fatal(const char* message) {
    throw fatal_exit(message);
}

demo_clock test_clock{};
void keep_shell_objects() {
    keep(frame), keep(scroller_strip), keep(small_frame);
    keep(frame_renderer), keep(small_renderer);
}

class Shell : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The demo runs from the build folder, where data.dat lives.
        ASSERT_EQ(chdir(VELLUMINE_BUILD_DIR), 0);
    }

    void SetUp() override {
        make_fakes(std::make_index_sequence<DEMO_LOADS>{});
        demo_use_list(fake_list);
        strip = {};
        fatal_error_hook = throw_fatal;
        headless_reset();
        refused.clear();
        opened.clear();
        calls.fill(0);
        ends_after.fill(1000000);
        stepped.clear();
        subs.clear();
        deltas.clear();
        scroller_calls = 0;
        load_calls.clear();
        load_fails.fill(false);
        load_context = {};
        test_clock.music.position = 8;
    }

    void TearDown() override {
        demo_use_list(DEMO_LIST);
        strip = {};
        fatal_error_hook = nullptr;
    }

    void start() {
        const demo_options options = {
            .driver = &picky_driver,
            .setup_dialog = false,
            .start_timer = false,
            .clock = &test_clock,
        };
        ASSERT_EQ(demo_start(&options, &loop), 1);
        keep_shell_objects();
    }

    // One pass with the given key (a virtual-key code; 0: none) pressed first.
    int pass(uint32_t vk = 0) {
        if (vk) headless_key_down(vk), headless_key_up(vk);
        return demo_pass(&loop);
    }

    // What the output shows.
    static uint32_t shown(int x, int y) {
        const pixmap* out = headless_frame();
        return out->pixels[out->rows[y] + x];
    }

    // The fatal message demo_start ends with.
    std::string start_failure() {
        const demo_options options = {
            .driver = &picky_driver,
            .setup_dialog = false,
            .start_timer = false,
            .clock = &test_clock,
        };
        try {
            demo_start(&options, &loop);
        } catch (const fatal_exit& e) {
            keep_shell_objects();
            return e.what();
        }
        return "(no failure)";
    }

    uint32_t frame_pixel(int x, int y) const { return frame->pixels[frame->rows[y] + x]; }

    demo_loop loop{};
};

TEST_F(Shell, StartMakesTheSurfacesAndOpens320x240) {
    start();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->flags, PIXMAP_CLEAR);
    EXPECT_EQ(frame_pixel(319, 239), 0xFF000000u);
    ASSERT_NE(scroller_strip, nullptr);
    EXPECT_EQ(scroller_strip->width, 330);
    EXPECT_EQ(scroller_strip->height, 20);
    ASSERT_NE(small_frame, nullptr);
    EXPECT_EQ(small_frame->width, 160);
    EXPECT_EQ(small_frame->height, 160);
    EXPECT_EQ(display, &picky_driver);
    EXPECT_EQ(opened, (std::vector<std::pair<int32_t, int32_t>>{{320, 240}}));
    EXPECT_EQ(loop.scene_index, 0);
    EXPECT_EQ(loop.paused, 0);

    pass(); // the intro's first step paints the whole frame
    EXPECT_EQ(headless_present_count(), 1u);
    EXPECT_EQ(shown(0, 0), scene_colour(0, 1));
    EXPECT_EQ(shown(319, 239), scene_colour(0, 1));
}

TEST_F(Shell, Fallback640x480ShowsTheFrameCentred) {
    refused = {{320, 240}};
    start();
    EXPECT_EQ(loop.mode_width, 640);
    EXPECT_EQ(loop.mode_height, 480);
    pass();
    const pixmap* out = headless_frame();
    ASSERT_EQ(out->width, 640);
    const uint32_t picture = scene_colour(0, 1), black = 0xFF000000u;
    EXPECT_EQ(shown(160, 120), picture);
    EXPECT_EQ(shown(479, 359), picture);
    for (auto [x, y] : {std::pair{159, 120}, {160, 119}, {480, 359}, {479, 360}})
        EXPECT_EQ(shown(x, y), black) << x << "," << y; // unscaled, with a border
}

TEST_F(Shell, NoOutputAtAllIsFatal) {
    refused = {{320, 240}, {640, 480}};
    EXPECT_EQ(start_failure(), "Unable to open graphics mode!");
}

// The loads run in the list's start-up order, which is not its scene order,
// each given the clock and the shell's surfaces; the first that fails ends
// the start with its message, before the display opens.
TEST_F(Shell, LoadsRunInTheirOrderWithTheSurfacesAndStopAtTheFirstFailure) {
    load_fails[row_of(&GLENZ_EFFECT)] = true;
    EXPECT_EQ(start_failure(), "Unable to load glenz files\n");
    EXPECT_EQ(load_calls, (std::vector<std::string>{
                              "Unable to load intro files\n", "Unable to load endp files\n",
                              "Unable to load scroll files\n", "Unable to load sphere files\n",
                              "Unable to load glenz files\n"}));
    EXPECT_EQ(load_context.clock, &test_clock);
    EXPECT_EQ(load_context.frame, frame);
    EXPECT_EQ(load_context.scroller_strip, scroller_strip);
    EXPECT_EQ(load_context.small_frame, small_frame);
    EXPECT_EQ(load_context.frame_renderer, frame_renderer);
    EXPECT_EQ(load_context.small_renderer, small_renderer);
    EXPECT_EQ(load_context.strip, &strip);
    EXPECT_TRUE(opened.empty()); // the display opens after every load
}

// The start-up's breakdown names the steps in the order they ran, a load by
// its effect's name.
TEST_F(Shell, StartRecordsEachStepByName) {
    start();
    std::vector<std::string> names;
    for (int32_t i = 0; i < loop.startup.count; ++i) {
        names.push_back(loop.startup.steps[i].name);
        EXPECT_GE(loop.startup.steps[i].ms, 0.0) << names.back();
    }
    // The song loads on its own thread beside the loads; the main thread
    // then waits for what is left of it.
    std::vector<std::string> expected = {"pack open", "surfaces"};
    for (int32_t order = 1; order <= DEMO_LOADS; ++order)
        for (const demo_entry& e : DEMO_LIST)
            if (e.load_order == order) expected.push_back(e.effect->name);
    for (const char* step : {"song load", "song wait", "display open", "song start"})
        expected.push_back(step);
    EXPECT_EQ(names, expected);
    ASSERT_GT(names.size(), 3u);
    EXPECT_EQ(names[3], "end part"); // second to load, though its scene is the last
    for (int32_t i = 0; i < loop.startup.count; ++i)
        EXPECT_EQ(loop.startup.steps[i].beside, names[size_t(i)] == "song load")
            << names[size_t(i)];
}

// The song loads beside the effects, yet a song that fails is the failure
// reported, before any load's, as when it loaded first; the display stays shut.
TEST_F(Shell, ASongThatFailsEndsTheStartWhateverTheLoadsDo) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a load fails too" : "the loads succeed");
        load_fails[0] = fails;
        player_fail_next(PLAYER_STEP_INIT);
        EXPECT_EQ(start_failure(), "Midas init");
        EXPECT_TRUE(opened.empty());
    }
}

// Every scene of the list in turn, an effect of several scenes told which;
// the last scene's end is ignored and it stays.
TEST_F(Shell, ScenesRunInOrderAndTheLastStays) {
    start();
    ends_after.fill(1);
    for (int i = 0; i < DEMO_SCENES + 2; ++i) pass();
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < DEMO_SCENES; ++i) expected.push_back(i);
    expected.push_back(last_scene);
    expected.push_back(last_scene);
    EXPECT_EQ(stepped, expected);
    EXPECT_EQ(subs, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(loop.scene_index, last_scene);
    EXPECT_STREQ(demo_scene_name(0), "intro curtain");
    EXPECT_STREQ(demo_scene_name(last_scene), "end part");
    EXPECT_EQ(demo_scene_name(DEMO_SCENES), nullptr);
}

TEST_F(Shell, SpaceFromTheEndPartWrapsAfterAPassWithNoStep) {
    start();
    loop.scene_index = last_scene;
    pass(VK_SPACE);
    EXPECT_EQ(loop.scene_index, DEMO_SCENES);
    EXPECT_EQ(stepped, std::vector<int32_t>{last_scene});
    pass();
    EXPECT_EQ(loop.scene_index, 0);
    EXPECT_EQ(stepped, std::vector<int32_t>{last_scene}); // nothing stepped in that pass
    EXPECT_EQ(headless_present_count(), 2u);              // but the frame is still shown
    pass();
    EXPECT_EQ(stepped, (std::vector<int32_t>{last_scene, 0}));
    EXPECT_EQ(subs, std::vector<int32_t>{0});
}

TEST_F(Shell, TheSphereWaitsForTheSongPastPosition7) {
    start();
    const int32_t sphere = scene_of(&SPHERE_EFFECT);
    loop.scene_index = sphere;
    test_clock.music.position = 7;
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_TRUE(stepped.empty());
    EXPECT_EQ(loop.scene_index, sphere);
    test_clock.music.position = 8;
    pass();
    EXPECT_EQ(stepped, std::vector<int32_t>{sphere});
}

TEST_F(Shell, SpaceMovesPastAWaitingSphereWithoutSteppingIt) {
    start();
    const int32_t sphere = scene_of(&SPHERE_EFFECT);
    loop.scene_index = sphere;
    test_clock.music.position = 3;
    pass(VK_SPACE);
    EXPECT_EQ(loop.scene_index, sphere + 1);
    pass();
    EXPECT_EQ(stepped, std::vector<int32_t>{sphere + 1});
    EXPECT_EQ(calls[size_t(sphere)], 0);
}

TEST_F(Shell, SpaceWhilePausedMovesOnAndTheSceneStartsOnResume) {
    start();
    loop.scene_index = 7;
    pass(VK_P);
    EXPECT_EQ(loop.paused, 1);
    const size_t before = stepped.size();
    pass(VK_SPACE);
    pass(VK_SPACE);
    pass();
    EXPECT_EQ(stepped.size(), before); // nothing stepped while paused
    EXPECT_EQ(loop.scene_index, 9);
    pass(VK_P);
    EXPECT_EQ(loop.paused, 0);
    pass();
    EXPECT_EQ(stepped.back(), 9);
}

TEST_F(Shell, PauseFreezesTheSceneWhileTheStripKeepsMoving) {
    start();
    strip.scroller_enabled = 1;
    strip.scroller_row = 100;
    loop.scene_index = 6;
    pass(VK_P); // steps scene 6 once, then pauses
    const uint32_t scene_image = scene_colour(6, 1);
    EXPECT_EQ(frame_pixel(0, 0), scene_image);
    EXPECT_EQ(frame_pixel(5, 100), strip_colour(1));
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(calls[6], 1);
    EXPECT_EQ(scroller_calls, 4);
    EXPECT_EQ(frame_pixel(0, 0), scene_image);
    EXPECT_EQ(frame_pixel(0, 99), scene_image);
    EXPECT_EQ(frame_pixel(319, 100), strip_colour(4));
    EXPECT_EQ(frame_pixel(319, 119), strip_colour(4));
    EXPECT_EQ(frame_pixel(319, 120), scene_image);
    EXPECT_EQ(headless_present_count(), 4u); // still presented every pass
    EXPECT_EQ(shown(0, 0), scene_image);
    EXPECT_EQ(shown(319, 119), strip_colour(4));
}

// With the demo's own clock in simulated time: smooth motion hands the
// scenes a record of their own with the song time each pass shows, however
// the whole ticks fall; ticks hands them the tick clock, as the original did.
TEST_F(Shell, SmoothMotionHandsTheScenesTheSongTimeOfEachPass) {
    for (const scene_motion motion : {MOTION_SMOOTH, MOTION_TICKS}) {
        deltas.clear();
        const demo_options options = {
            .driver = &picky_driver,
            .setup_dialog = false,
            .start_timer = false,
            .clock = nullptr,
            .motion = motion,
        };
        ASSERT_EQ(demo_start(&options, &loop), 1);
        keep_shell_objects();
        EXPECT_EQ(load_context.motion, motion);
        EXPECT_EQ(load_context.clock == clock_get(), motion == MOTION_TICKS);
        EXPECT_EQ(demo_scene_clock(), load_context.clock);
        loop.scene_index = 6;
        uint64_t ticks = 0;
        for (int64_t n = 1; n <= 40; ++n) {
            // Frame n at 60 a second: the ticks it holds, the song time it shows.
            const uint64_t due = uint64_t(n) * 1000 / (60 * CLOCK_TICK_MS);
            clock_advance(uint32_t(due - ticks), nullptr);
            ticks = due;
            demo_set_song_time(n * 800);
            pass();
            EXPECT_EQ(load_context.clock->music.position.load(),
                      clock_get()->music.position.load());
        }
        ASSERT_EQ(deltas.size(), 40u);
        for (size_t i = 2; i < deltas.size(); ++i) {
            if (motion == MOTION_SMOOTH)
                EXPECT_EQ(deltas[i], float(800.0 / 672.0)) << i;
            else
                EXPECT_TRUE(deltas[i] == 1.0f || deltas[i] == 2.0f) << deltas[i];
        }
        demo_shutdown();
    }
}

TEST_F(Shell, PWithCapsLockDoesNotPause) {
    start();
    headless_set_caps_lock(1); // P arrives as 80, not 112
    pass(VK_P);
    EXPECT_EQ(loop.paused, 0);
    pass();
    EXPECT_EQ(stepped.size(), 2u);
}

TEST_F(Shell, TheStripIsOffUntilEnabled) {
    start();
    loop.scene_index = 6;
    pass();
    EXPECT_EQ(scroller_calls, 0);
    EXPECT_EQ(frame_pixel(0, 116), scene_colour(6, 1));
}

TEST_F(Shell, AStrayStripRowIsClippedToTheFrame) {
    start();
    strip.scroller_enabled = 1;
    strip.scroller_row = 230; // the strip would run 10 rows past the frame
    pass();
    EXPECT_EQ(frame_pixel(0, 229), scene_colour(0, 1));
    EXPECT_EQ(frame_pixel(0, 230), strip_colour(1));
    EXPECT_EQ(frame_pixel(319, 239), strip_colour(1));
}

TEST_F(Shell, EscapeEndsTheLoopAndShutdownClosesTheDisplay) {
    start();
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(VK_ESCAPE), 0);
    EXPECT_EQ(loop.quit, 1);
    demo_shutdown();
    display->blit(0, 0, frame, 0, 0, 320, 240); // closed: nothing reaches the output
    EXPECT_EQ(headless_present_count(), 2u);
}

TEST_F(Shell, OneKeyPerPass) {
    start();
    loop.scene_index = 6;
    headless_key_down(VK_SPACE); // held: the repeat queues a second key-down
    headless_key_down(VK_SPACE);
    pass();
    EXPECT_EQ(loop.scene_index, 7);
    pass();
    EXPECT_EQ(loop.scene_index, 8);
    pass();
    EXPECT_EQ(loop.scene_index, 8);
}

// The first start-up step: the pack device becomes current and reads
// data.dat from the working directory, or the start ends with its message.
class VfsStartup : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vellumine-startup-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        fs::current_path(dir);
        pfs_device_reset();
        device_select(&stdio_device, 2);
        fatal_error_hook = throw_fatal;
    }
    void TearDown() override {
        fatal_error_hook = nullptr;
        pfs_device_reset();
        device_select(&stdio_device, 2);
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    // The message the start ends with; no display is given, so a start that
    // gets past the pack ends later, at the latest when the display opens.
    std::string start_failure() {
        demo_clock clock{};
        const demo_options options = {
            .driver = nullptr, .setup_dialog = false, .start_timer = false, .clock = &clock};
        demo_loop loop{};
        try {
            demo_start(&options, &loop);
        } catch (const fatal_exit& e) {
            return e.what();
        }
        return "(no failure)";
    }
    fs::path dir;
};

// The usual line, then the pack and the reason it would not open.
TEST_F(VfsStartup, MissingPackEndsTheStart) {
    EXPECT_EQ(start_failure(),
              "Unable to init virtual filesystem\ndata.dat: No such file or directory\n");
    EXPECT_EQ(device_current(), &pfs_device);
}

TEST_F(VfsStartup, DamagedPackEndsTheStart) {
    std::ofstream("data.dat") << "too short";
    EXPECT_EQ(start_failure(), "Unable to init virtual filesystem\ndata.dat: not a pack, or a "
                               "damaged one (its trailer or directory)\n");
}

TEST_F(VfsStartup, PackFromTheToolServesTheDemo) {
    fs::create_directories("data/intro");
    std::ofstream("data/intro/logo.gif") << "a logo";
    const std::string tool = std::string(VELLUMINE_BUILD_DIR) + "/vellumine-pack";
    ASSERT_EQ(std::system((tool + " build data data.dat").c_str()), 0);
    fs::remove_all("data"); // from now on only the pack can answer
    const std::string failure = start_failure();
    EXPECT_EQ(failure.find("virtual filesystem"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("device"), std::string::npos) << failure;
    ASSERT_EQ(device_current(), &pfs_device);
    int size = 0;
    void* logo = vfs_load("data/intro/logo.gif", &size);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(logo), size), "a logo");
    mem_free(logo);
}

// A song that is there but will not load: the usual line, then why.
TEST_F(VfsStartup, ASongThatWillNotLoadSaysWhy) {
    fs::create_directories("data");
    std::ofstream("data/x") << "x";
    const std::string tool = std::string(VELLUMINE_BUILD_DIR) + "/vellumine-pack";
    ASSERT_EQ(std::system((tool + " build data data.dat").c_str()), 0);
    const struct {
        const char* what;
        void (*make)();
        const char* reason; // "" for the decoder's own words, after its name
    } cases[] = {
        {"a folder", [] { fs::create_directory("kt_ba.xm"); }, "not a regular file\n"},
        {"empty", [] { std::ofstream("kt_ba.xm").flush(); }, "empty file\n"},
        {"not a module", [] { std::ofstream("kt_ba.xm") << "just some text"; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("kt_ba.xm");
        c.make();
        pfs_device_reset();
        device_select(&stdio_device, 2);
        const std::string failure = start_failure();
        const std::string first = "Unable to load module kt_ba.xm\n";
        ASSERT_EQ(failure.substr(0, first.size()), first) << failure;
        const std::string reason = failure.substr(first.size());
        if (*c.reason)
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_TRUE(reason.starts_with("libopenmpt: ") && reason.back() == '\n') << failure;
    }
}

// Spoils the compressed bytes of one entry of data.dat, past the stream's
// header: its block type becomes one deflate does not have.
void spoil_entry(const char* name) {
    FILE* pack = std::fopen("data.dat", "r+b");
    ASSERT_NE(pack, nullptr);
    pfs_entry *head = nullptr, *tail = nullptr;
    ASSERT_EQ(pfs_read_directory(pack, &head, &tail), 1);
    const pfs_entry* e = head;
    while (e && !pfs_name_match(e->name, name)) e = e->next;
    ASSERT_NE(e, nullptr) << name;
    ASSERT_GT(e->packed_size, 2u);
    const std::vector<char> junk(e->packed_size - 2, char(0xff));
    ASSERT_EQ(std::fseek(pack, long(e->data_offset) + 2, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(junk.data(), 1, junk.size(), pack), junk.size());
    pfs_free_directory(head);
    std::fclose(pack);
}

// An effect that cannot load keeps its own line first; the next names the
// file it could not have and why. The pack is the demo's own, less one entry
// or with one spoiled.
TEST_F(VfsStartup, AFailedLoadNamesTheFileAndTheReason) {
    fs::copy_file(fs::path(VELLUMINE_BUILD_DIR) / "kt_ba.xm", "kt_ba.xm");
    const std::string tool = std::string(VELLUMINE_BUILD_DIR) + "/vellumine-pack";
    const std::string not_pcx(128, 'x');
    const struct {
        const char* entry;   // under data/
        const char* content; // its new bytes; null: left out of the pack
        bool spoiled;        // its entry no longer unpacks
        const char* first;
        const char* second;
    } cases[] = {
        {"intro/logo.gif", nullptr, false, "Unable to load intro files\n",
         "data/intro/logo.gif: no such entry in the pack\n"},
        {"intro/logo.gif", "just some text", false, "Unable to load intro files\n",
         "data/intro/logo.gif: not a GIF picture\n"},
        {"intro/logo.gif", "GIF89a\x01", false, "Unable to load intro files\n",
         "data/intro/logo.gif: GIF picture cut short\n"},
        {"intro/logo.gif", nullptr, true, "Unable to load intro files\n",
         "data/intro/logo.gif: damaged entry in the pack (it does not unpack)\n"},
        {"images/pendo.pcx", nullptr, false, "Unable to load endp files\n",
         "data/images/pendo.pcx: no such entry in the pack\n"},
        {"images/pendo.pcx", not_pcx.c_str(), false, "Unable to load endp files\n",
         "data/images/pendo.pcx: not a PCX picture\n"},
        {"pmorph/torus.lwo", "just some text", false, "Unable to load pmorph files\n",
         "data/pmorph/torus.lwo: not a LightWave object (no FORM LWOB header)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.spoiled ? " spoiled" : c.content ? " damaged" : ""));
        fs::remove_all("data");
        fs::remove("data.dat");
        fs::copy(fs::path(VELLUMINE_BUILD_DIR) / "data", "data", fs::copy_options::recursive);
        const fs::path file = fs::path("data") / c.entry;
        if (c.content)
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        else if (!c.spoiled)
            fs::remove(file);
        ASSERT_EQ(std::system((tool + " build data data.dat >/dev/null").c_str()), 0);
        if (c.spoiled) spoil_entry(c.entry);
        pfs_device_reset();
        device_select(&stdio_device, 2);
        EXPECT_EQ(start_failure(), std::string(c.first) + c.second);
    }
}

TEST_F(VfsStartup, NoPackDeviceEndsTheStart) {
    const char* name = pfs_device.name;
    pfs_device.name = "PFS_DEVICE"; // the search compares exactly
    std::string failure = start_failure();
    pfs_device.name = name;
    EXPECT_EQ(failure, "Unable to locate virtual filesystem device!\n");
    EXPECT_EQ(device_current(), &stdio_device);
}

// Reports name the scenes, and the start-up's breakdown the loads, from the
// list: each needs a name of its own.
TEST(DemoList, EveryLoadAndEverySceneHasItsOwnName) {
    std::set<std::string> loads, scenes;
    for (const demo_entry& e : DEMO_LIST) {
        ASSERT_NE(e.effect->name, nullptr);
        ASSERT_NE(e.effect->load, nullptr) << e.effect->name;
        ASSERT_NE(e.effect->step, nullptr) << e.effect->name;
        ASSERT_NE(e.effect->load_failure, nullptr) << e.effect->name;
        loads.insert(e.effect->name);
    }
    EXPECT_EQ(loads.size(), std::size(DEMO_LIST));
    for (int32_t i = 0; i < DEMO_SCENES; ++i) {
        ASSERT_NE(demo_scene_name(i), nullptr) << i;
        scenes.insert(demo_scene_name(i));
    }
    EXPECT_EQ(scenes.size(), size_t(DEMO_SCENES));
}

TEST(ShellFatal, ShowsTheMessageAndExitsWithStatus1) {
    EXPECT_EXIT(fatal_error("Unable to load intro files\n"), ::testing::ExitedWithCode(1),
                "Unable to load intro files");
}

} // namespace
