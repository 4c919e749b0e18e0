// The canvas a window shows, run under SDL's dummy video driver, whose
// software renderer lets a test read back what a present put on the window.
#include "platform/canvas.h"
#include "platform/canvas_testing.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/canvas_memory.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "sdl_events.h"

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

class Canvas : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(dummy_video, 0);
        w = ui_create_window("test", UI_CENTERED, UI_CENTERED, 640, 480, 0, ui_default_procedure,
                             nullptr);
        ASSERT_NE(w, nullptr);
        drain();
    }
    void TearDown() override {
        ui_destroy_window(w);
        drain();
    }
    static void drain() {
        ui_msg m;
        while (ui_peek_message(&m)) ui_dispatch_message(&m);
    }
    // What the window shows at (x, y), as 0xRRGGBB.
    uint32_t shown(int32_t x, int32_t y) {
        SDL_Renderer* r = SDL_GetRenderer(SDL_GetWindowFromID(ui_window_id(w)));
        uint32_t px = 0;
        const SDL_Rect at{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &px, 4), 0);
        return px & 0xFFFFFF;
    }
    ui_window* w = nullptr;
};

TEST_F(Canvas, PointsFollowTheScaledPicture) {
    ASSERT_EQ(ui_canvas_create(w, 320, 240, UI_PIXELS_PIXMAP), 1);
    int32_t cx = 0, cy = 0;
    ASSERT_EQ(ui_canvas_point(w, 101, 51, &cx, &cy), 1);
    EXPECT_EQ(cx, 50);
    EXPECT_EQ(cy, 25);
    SDL_SetWindowSize(SDL_GetWindowFromID(ui_window_id(w)), 800, 480); // bars left and right
    ASSERT_EQ(ui_canvas_point(w, 80, 0, &cx, &cy), 1);
    EXPECT_EQ(cx, 0);
    ASSERT_EQ(ui_canvas_point(w, 79, 479, &cx, &cy), 1);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, 239);
    ASSERT_EQ(ui_canvas_point(w, 719, 0, &cx, &cy), 1);
    EXPECT_EQ(cx, 319);
}

// On a high-density output the drawable has more pixels than the window has
// units: points still land on the picture where the pointer is.
TEST_F(Canvas, PointsFollowTheOutputsPixelsNotTheWindows) {
    ASSERT_EQ(ui_canvas_create(w, 320, 240, UI_PIXELS_PIXMAP), 1);
    ui_canvas_memory* c = ui_system_canvas(w);
    ASSERT_NE(c, nullptr);
    c->output_w = 1280; // twice the 640x480 window, as a present on a scale-2 screen finds
    c->output_h = 960;
    ui_canvas_set_scaling(UI_SCALING_INTEGER); // 4x at 1280x960: the whole drawable
    int32_t cx = 0, cy = 0;
    ASSERT_EQ(ui_canvas_point(w, 101, 51, &cx, &cy), 1);
    EXPECT_EQ(cx, 50);
    EXPECT_EQ(cy, 25);
    ASSERT_EQ(ui_canvas_point(w, 639, 479, &cx, &cy), 1);
    EXPECT_EQ(cx, 319);
    EXPECT_EQ(cy, 239);
    ui_canvas_set_scaling(UI_SCALING_SHARP);
}

TEST_F(Canvas, PresentsAndKeepsItsMemory) {
    ASSERT_EQ(ui_canvas_create(w, 4, 2, UI_PIXELS_RGB565), 1);
    int32_t pitch = 0;
    auto* px = static_cast<uint16_t*>(ui_canvas_pixels(w, &pitch));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(pitch, 8);
    EXPECT_EQ(px[7], 0); // starts black
    px[7] = 0xF800;
    const uint32_t before = ui_present_count();
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    EXPECT_EQ(ui_present_count(), before + 1);
    EXPECT_EQ(static_cast<uint16_t*>(ui_canvas_pixels(w, nullptr))[7], 0xF800);
}

// A 2x2 canvas in a 640x480 window fills a 480x480 square in the middle; the
// rows come out turned over when the memory is bottom-up.
TEST_F(Canvas, PresentScalesIntoTheMiddleWithBlackBars) {
    ASSERT_EQ(ui_canvas_create(w, 2, 2, UI_PIXELS_PIXMAP), 1);
    auto* px = static_cast<uint32_t*>(ui_canvas_pixels(w, nullptr));
    ASSERT_NE(px, nullptr);
    px[0] = 0x000000FF; // first memory row: red, green
    px[1] = 0x0000FF00;
    px[2] = 0x00FF0000; // second: blue, white
    px[3] = 0x00FFFFFF;
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    EXPECT_EQ(shown(80, 0), 0xFF0000u);
    EXPECT_EQ(shown(559, 239), 0x00FF00u);
    EXPECT_EQ(shown(80, 240), 0x0000FFu);
    EXPECT_EQ(shown(559, 479), 0xFFFFFFu);
    EXPECT_EQ(shown(79, 0), 0u); // the bars
    EXPECT_EQ(shown(560, 479), 0u);
    ASSERT_EQ(ui_canvas_present(w, UI_PRESENT_BOTTOM_UP), 1);
    EXPECT_EQ(shown(80, 0), 0x0000FFu);
    EXPECT_EQ(shown(559, 479), 0x00FF00u);
}

// A 64x48 canvas in a 700x500 window: a whole factor of 10 fits. Integer
// scaling shows 640x480, every 10x10 block one colour, black all round; sharp
// fills the 666x500 fit and keeps the colours at the blocks' centres; nearest
// fills it too.
TEST_F(Canvas, EachScalingShowsThePictureItsWay) {
    SDL_SetWindowSize(SDL_GetWindowFromID(ui_window_id(w)), 700, 500);
    ASSERT_EQ(ui_canvas_create(w, 64, 48, UI_PIXELS_PIXMAP), 1);
    auto* px = static_cast<uint32_t*>(ui_canvas_pixels(w, nullptr));
    ASSERT_NE(px, nullptr);
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080};
    for (int i = 0; i < 64 * 48; ++i) px[i] = colours[(i + i / 64) % 5]; // bytes red, green, blue
    auto rgb = [&](int x, int y) {
        const uint32_t p = px[y * 64 + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    };
    std::vector<uint32_t> frame(700 * 500);
    auto read_frame = [&] {
        SDL_Renderer* r = SDL_GetRenderer(SDL_GetWindowFromID(ui_window_id(w)));
        ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), 700 * 4),
                  0);
        for (uint32_t& p : frame) p &= 0xFFFFFF;
    };
    auto at = [&](int x, int y) { return frame[size_t(y) * 700 + size_t(x)]; };
    // Seams smoothed: colours that are none of the picture's.
    auto blended = [&] {
        int n = 0;
        for (uint32_t p : frame)
            n +=
                p != 0 && std::find(std::begin(colours), std::end(colours), p) == std::end(colours);
        return n;
    };

    ui_canvas_set_scaling(UI_SCALING_INTEGER);
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    read_frame();
    int wrong = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) {
            const bool inside = x >= 30 && x < 670 && y >= 10 && y < 490;
            wrong += at(x, y) != (inside ? rgb((x - 30) / 10, (y - 10) / 10) : 0u);
        }
    EXPECT_EQ(wrong, 0) << "pixels off their block's colour";

    ui_canvas_set_scaling(UI_SCALING_SHARP);
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    read_frame();
    wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            wrong += at(17 + (10 * x + 5) * 666 / 640, (10 * y + 5) * 500 / 480) != rgb(x, y);
    EXPECT_EQ(wrong, 0) << "block centres off the picture's colour";
    EXPECT_GT(blended(), 0);
    EXPECT_EQ(at(16, 250), 0u);
    EXPECT_EQ(at(683, 250), 0u);
    EXPECT_NE(at(17, 250), 0u); // the fit's edges, filled
    EXPECT_NE(at(682, 499), 0u);

    ui_canvas_set_scaling(UI_SCALING_NEAREST);
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    read_frame();
    EXPECT_EQ(at(17, 0), rgb(0, 0));
    EXPECT_EQ(at(682, 499), rgb(63, 47));
    EXPECT_EQ(blended(), 0);
    ui_canvas_set_scaling(UI_SCALING_SHARP);
}

// Where each mode puts a canvas, and the whole factor sharp scaling draws its
// blocks at first.
struct layout_case {
    int32_t area_w, area_h, cw, ch;
    uint32_t scaling;
    ui_fit_rect rect;
    int32_t factor;
    bool smooth;
};

class CanvasLayout : public ::testing::TestWithParam<layout_case> {};

TEST_P(CanvasLayout, PlacesThePicture) {
    const layout_case& c = GetParam();
    const ui_canvas_layout got = ui_canvas_lay_out(c.area_w, c.area_h, c.cw, c.ch, c.scaling);
    EXPECT_EQ(got.rect.x, c.rect.x);
    EXPECT_EQ(got.rect.y, c.rect.y);
    EXPECT_EQ(got.rect.w, c.rect.w);
    EXPECT_EQ(got.rect.h, c.rect.h);
    EXPECT_EQ(got.factor, c.factor);
    EXPECT_EQ(got.smooth, c.smooth);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasLayout,
    ::testing::Values(
        // 1920x1080: 4.5 times fills the height; 4 is the largest whole factor.
        layout_case{1920, 1080, 320, 240, UI_SCALING_SHARP, {240, 0, 1440, 1080}, 4, true},
        layout_case{1920, 1080, 320, 240, UI_SCALING_INTEGER, {320, 60, 1280, 960}, 1, false},
        layout_case{1920, 1080, 320, 240, UI_SCALING_NEAREST, {240, 0, 1440, 1080}, 1, false},
        // Whole factors that fill the fit leave sharp nothing to smooth.
        layout_case{1280, 960, 320, 240, UI_SCALING_SHARP, {0, 0, 1280, 960}, 1, false},
        layout_case{1280, 960, 320, 240, UI_SCALING_INTEGER, {0, 0, 1280, 960}, 1, false},
        // A scale-2 drawable of a 1024x768 window.
        layout_case{2048, 1536, 320, 240, UI_SCALING_SHARP, {0, 0, 2048, 1536}, 6, true},
        layout_case{2048, 1536, 320, 240, UI_SCALING_INTEGER, {64, 48, 1920, 1440}, 1, false},
        // Tall and narrow: the width decides.
        layout_case{700, 1000, 320, 240, UI_SCALING_SHARP, {0, 237, 700, 525}, 2, true},
        layout_case{700, 1000, 320, 240, UI_SCALING_INTEGER, {30, 260, 640, 480}, 1, false},
        // Under twice the size, sharp smooths the canvas itself.
        layout_case{480, 360, 320, 240, UI_SCALING_SHARP, {0, 0, 480, 360}, 1, true},
        layout_case{480, 360, 320, 240, UI_SCALING_INTEGER, {80, 60, 320, 240}, 1, false},
        // Smaller than the canvas: no whole factor, so every mode shrinks to the fit.
        layout_case{200, 100, 320, 240, UI_SCALING_SHARP, {33, 0, 133, 100}, 1, false},
        layout_case{200, 100, 320, 240, UI_SCALING_INTEGER, {33, 0, 133, 100}, 1, false},
        // Nothing to draw into, or nothing to draw.
        layout_case{0, 480, 320, 240, UI_SCALING_INTEGER, {0, 0, 0, 0}, 1, false},
        layout_case{640, 480, 0, 240, UI_SCALING_SHARP, {0, 0, 0, 0}, 1, false}));

TEST_F(Canvas, OnlyAShownWindowWithAKnownFormatGetsOne) {
    EXPECT_EQ(ui_canvas_pixels(w, nullptr), nullptr);
    EXPECT_EQ(ui_canvas_present(w, 0), 0);
    EXPECT_EQ(ui_canvas_create(w, 4, 4, 99), 0);
    EXPECT_EQ(ui_canvas_create(w, 0, 4, UI_PIXELS_PIXMAP), 0);
    ui_window* host =
        ui_create_window("host", 0, 0, 8, 8, UI_HIDDEN, ui_default_procedure, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ui_canvas_create(host, 4, 4, UI_PIXELS_PIXMAP), 0);
    ui_destroy_window(host);
    EXPECT_EQ(ui_canvas_create(nullptr, 4, 4, UI_PIXELS_PIXMAP), 0);
}

// A present and a pass that shows nothing wait for the same deadlines: each
// keeps one, so a loop runs at one pace whether or not it is drawn.
TEST_F(Canvas, PresentsAndPassesThatShowNothingKeepOnePace) {
    ASSERT_EQ(ui_canvas_create(w, 2, 2, UI_PIXELS_PIXMAP), 1);
    const uint32_t paced = ui_pace_count();
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    EXPECT_EQ(ui_pace_count(), paced + 1);
    drain();                                      // what the new renderer told the window
    EXPECT_EQ(ui_pace(UI_PACE_UNTIL_MESSAGE), 1); // nothing queued: waits it out
    EXPECT_EQ(ui_pace(0), 1);
    ASSERT_EQ(ui_canvas_present(w, 0), 1);
    EXPECT_EQ(ui_pace_count(), paced + 4);
}

// What comes while a pass that shows nothing waits: keys, focus, a close or an
// interrupt end the wait early and keep the deadline; the pointer moving over
// the window does not.
struct wake_case {
    const char* name;
    void (*push)(uint32_t window_id);
    uint32_t message; // what the queue then holds
    bool wakes;
};

class PaceWake : public Canvas, public ::testing::WithParamInterface<wake_case> {};

TEST_P(PaceWake, OnlyAMessageToAnswerEndsTheWait) {
    const wake_case& c = GetParam();
    c.push(ui_window_id(w));
    const uint32_t paced = ui_pace_count();
    EXPECT_EQ(ui_pace(UI_PACE_UNTIL_MESSAGE), c.wakes ? 0 : 1);
    EXPECT_EQ(ui_pace_count(), paced + (c.wakes ? 0 : 1));
    bool queued = false; // taken in, not lost
    ui_msg m;
    while (ui_peek_message(&m)) queued |= m.message == c.message;
    EXPECT_TRUE(queued);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaceWake,
    ::testing::Values(
        wake_case{"key", [](uint32_t id) { push_key(id, SDLK_ESCAPE, true); }, UI_KEYDOWN, true},
        wake_case{"focus_lost",
                  [](uint32_t id) { push_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST); },
                  UI_ACTIVATEAPP, true},
        wake_case{"close", [](uint32_t id) { push_window_event(id, SDL_WINDOWEVENT_CLOSE); },
                  UI_CLOSE, true},
        wake_case{"interrupt",
                  [](uint32_t) {
                      SDL_Event e{};
                      e.type = SDL_QUIT;
                      ASSERT_EQ(SDL_PushEvent(&e), 1);
                  },
                  UI_CLOSE, true},
        wake_case{"pointer_motion",
                  [](uint32_t id) {
                      SDL_Event e{};
                      e.type = SDL_MOUSEMOTION;
                      e.motion.windowID = id;
                      e.motion.x = 5;
                      ASSERT_EQ(SDL_PushEvent(&e), 1);
                  },
                  UI_MOUSEMOVE, false}),
    [](const ::testing::TestParamInfo<wake_case>& info) { return std::string(info.param.name); });

// A present hands the pass back just before its picture is due, not a whole
// refresh early, and the pictures are due a refresh apart (60 a second on the
// dummy driver, which reports 60 and has no vertical blank).
TEST_F(Canvas, ThePassStartsJustBeforeItsPictureIsDueRealTime) {
    using namespace std::chrono;
    ASSERT_EQ(ui_canvas_create(w, 8, 8, UI_PIXELS_PIXMAP), 1);
    auto now = [] {
        return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    };
    // Some presents first: what came before (a test, a scene loading) is
    // forgotten once passes run steadily.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(ui_canvas_present(w, 0), 1);
    int64_t due = ui_present_due_ns();
    int late_starts = 0, past_due = 0, off_beat = 0;
    for (int i = 0; i < 30; ++i) {
        const int64_t ahead = ui_present_due_ns() - now();
        past_due += ahead < 0;
        // This pass draws nothing, so a few ms is all it is given.
        late_starts += ahead < 5'000'000;
        ASSERT_EQ(ui_canvas_present(w, 0), 1);
        const int64_t next = ui_present_due_ns();
        // Pictures due a refresh apart.
        off_beat += std::abs(double(next - due) - 1e9 / 60) > 3e6;
        due = next;
    }
    // A loaded machine may wake a pass late now and then, and the pace then
    // starts afresh: a few passes, never most.
    EXPECT_GE(late_starts, 27);
    EXPECT_LE(past_due, 3);
    EXPECT_LE(off_beat, 3);
}

} // namespace
