// The UI layer over SDL and the windowed driver, run under SDL's dummy video
// driver: events are pushed into SDL's queue as the desktop would send them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

#include "clip_case.h"
#include "display/window_driver.h"
#include "image/pixmap.h"
#include "keep.h"
#include "platform/ui.h"

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

void push_key(uint32_t window_id, SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void push_window_event(uint32_t window_id, SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id;
    e.window.event = uint8_t(what);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void push_button(uint32_t window_id, uint8_t button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// A window procedure that records what it is sent.
struct seen_msg {
    uint32_t msg;
    uintptr_t p1;
    intptr_t p2;
    bool operator==(const seen_msg&) const = default;
};
std::vector<seen_msg> seen;

intptr_t recording_proc(ui_window* w, uint32_t msg, uintptr_t p1, intptr_t p2) {
    seen.push_back({msg, p1, p2});
    return ui_default_procedure(w, msg, p1, p2);
}

std::vector<seen_msg> of_kind(uint32_t msg) {
    std::vector<seen_msg> out;
    for (const seen_msg& m : seen)
        if (m.msg == msg) out.push_back(m);
    return out;
}

class Ui : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(dummy_video, 0);
        ASSERT_EQ(ui_init(), 1);
        seen.clear();
        w = ui_create_window("test", UI_CENTERED, UI_CENTERED, 640, 480, 0, recording_proc,
                             nullptr);
        ASSERT_NE(w, nullptr);
        drain();
        seen.clear();
    }
    void TearDown() override {
        ui_destroy_window(w);
        ui_set_caps_lock(0);
        drain();
    }
    // Dispatches what waits and drops a quit, so tests do not see each other's.
    static void drain() {
        ui_msg m;
        while (ui_peek_message(&m)) ui_dispatch_message(&m);
    }
    ui_window* w = nullptr;
};

struct vk_case {
    SDL_Keycode sym;
    uint32_t vk;
};

class VirtualKeys : public ::testing::TestWithParam<vk_case> {};

TEST_P(VirtualKeys, MapLikeWindows) {
    EXPECT_EQ(ui_virtual_key(GetParam().sym), GetParam().vk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeys,
    ::testing::Values(vk_case{SDLK_a, 0x41}, vk_case{SDLK_p, 0x50}, vk_case{SDLK_z, 0x5A},
                      vk_case{SDLK_0, 0x30}, vk_case{SDLK_9, 0x39}, vk_case{SDLK_ESCAPE, 0x1B},
                      vk_case{SDLK_SPACE, 0x20}, vk_case{SDLK_RETURN, 0x0D},
                      vk_case{SDLK_BACKSPACE, 0x08}, vk_case{SDLK_TAB, 0x09},
                      vk_case{SDLK_LSHIFT, 0x10}, vk_case{SDLK_RSHIFT, 0x10},
                      vk_case{SDLK_RCTRL, 0x11}, vk_case{SDLK_LEFT, 0x25}, vk_case{SDLK_DOWN, 0x28},
                      vk_case{SDLK_F1, 0x70}, vk_case{SDLK_F12, 0x7B}, vk_case{SDLK_KP_PLUS, 0x6B},
                      vk_case{SDLK_KP_MINUS, 0x6D}, vk_case{SDLK_COMMA, 0xBC},
                      vk_case{SDLK_PERIOD, 0xBE}, vk_case{SDLK_SEMICOLON, 0xBA},
                      vk_case{SDLK_QUOTE, 0xDE}, vk_case{SDLK_CAPSLOCK, 0x14},
                      vk_case{SDLK_LALT, 0}, vk_case{SDLK_VOLUMEUP, 0}));

TEST_F(Ui, CreateAndDestroyReachTheProcedure) {
    seen.clear();
    ui_window* other =
        ui_create_window("other", 10, 10, 32, 32, UI_HIDDEN, recording_proc, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(seen, (std::vector<seen_msg>{{UI_CREATE, 0, 0}}));
    ui_post_message(other, 0x0400, 7, 8);
    ui_destroy_window(other);
    EXPECT_EQ(seen.back(), (seen_msg{UI_DESTROY, 0, 0}));
    ui_destroy_window(other); // gone: harmless
    ui_destroy_window(nullptr);
    seen.clear();
    drain();
    EXPECT_TRUE(of_kind(0x0400).empty()); // a post to a destroyed window is dropped
}

TEST_F(Ui, KeysArriveAsVirtualKeyCodesWithRepeats) {
    const uint32_t id = ui_window_id(w);
    push_key(id, SDLK_p, true);
    push_key(id, SDLK_p, true, true);
    push_key(id, SDLK_p, false);
    push_key(id, SDLK_LALT, true); // not passed on
    drain();
    const auto downs = of_kind(UI_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].p1, 0x50u);
    EXPECT_EQ(downs[0].p2 & (1 << 30), 0);
    EXPECT_NE(downs[1].p2 & (1 << 30), 0);
    ASSERT_EQ(of_kind(UI_KEYUP).size(), 1u);
    EXPECT_EQ(of_kind(UI_KEYUP)[0].p1, 0x50u);
}

TEST_F(Ui, FocusAndCloseBecomeActivateAndClose) {
    const uint32_t id = ui_window_id(w);
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST);
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    drain();
    EXPECT_EQ(of_kind(UI_ACTIVATEAPP),
              (std::vector<seen_msg>{{UI_ACTIVATEAPP, 0, 0}, {UI_ACTIVATEAPP, 1, 0}}));
    push_window_event(id, SDL_WINDOWEVENT_CLOSE);
    drain();
    EXPECT_EQ(of_kind(UI_CLOSE).size(), 1u);
    EXPECT_EQ(of_kind(UI_DESTROY).size(), 1u); // the default procedure destroyed it
    EXPECT_EQ(ui_window_id(w), 0u);
    w = nullptr;
}

TEST_F(Ui, ButtonsCarryTheirPointInWindowPixels) {
    const uint32_t id = ui_window_id(w);
    push_button(id, SDL_BUTTON_LEFT, true, 300, 17);
    push_button(id, SDL_BUTTON_RIGHT, true, 2, 470);
    push_button(id, SDL_BUTTON_MIDDLE, true, 2, 470);
    push_button(id, SDL_BUTTON_LEFT, false, 301, 18);
    drain();
    ASSERT_EQ(of_kind(UI_LBUTTONDOWN).size(), 1u);
    const intptr_t p = of_kind(UI_LBUTTONDOWN)[0].p2;
    EXPECT_EQ(ui_point_x(p), 300);
    EXPECT_EQ(ui_point_y(p), 17);
    ASSERT_EQ(of_kind(UI_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(ui_point_y(of_kind(UI_RBUTTONDOWN)[0].p2), 470);
    EXPECT_EQ(of_kind(UI_LBUTTONUP).size(), 1u);
    EXPECT_EQ(ui_point_x(ui_pack_point(-3, -4)), -3);
    EXPECT_EQ(ui_point_y(ui_pack_point(-3, -4)), -4);
}

TEST_F(Ui, QuitComesAfterWaitingMessagesAndEndsGet) {
    ui_post_quit_message(0);
    ui_post_message(w, 0x0400, 1, 2);
    ui_msg m;
    ASSERT_EQ(ui_get_message(&m), 1);
    EXPECT_EQ(m.message, 0x0400u);
    EXPECT_EQ(ui_dispatch_message(&m), 0);
    EXPECT_EQ(ui_get_message(&m), 0);
    EXPECT_EQ(m.message, UI_QUIT);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(ui_peek_message(&m), 0);
}

TEST_F(Ui, TimersTickThroughTheQueueWithoutPilingUp) {
    ASSERT_EQ(ui_set_timer(w, 1, 20), 1u);
    ui_msg m;
    ASSERT_EQ(ui_get_message(&m), 1); // blocks until the first tick
    EXPECT_EQ(m.message, UI_TIMER);
    EXPECT_EQ(m.p1, 1u);
    ui_dispatch_message(&m);
    EXPECT_EQ(of_kind(UI_TIMER).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(90)); // four periods late
    int ticks = 0;
    while (ui_peek_message(&m)) ticks += m.message == UI_TIMER;
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(ui_kill_timer(w, 1), 1);
    EXPECT_EQ(ui_kill_timer(w, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ui_peek_message(&m), 0);
}

TEST_F(Ui, CanvasPointsFollowTheScaledPicture) {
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

TEST_F(Ui, CanvasPresentsAndKeepsItsMemory) {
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

TEST_F(Ui, PresentsArePacedToSixtyASecond) {
    ASSERT_EQ(ui_canvas_create(w, 8, 8, UI_PIXELS_ARGB8888), 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 7; ++i) ASSERT_EQ(ui_canvas_present(w, UI_PRESENT_BOTTOM_UP), 1);
    // Seven presents start at least six periods of 1/60 s apart; the dummy
    // driver has no vsync to wait on.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
}

TEST_F(Ui, MessageBoxWithoutADisplayWritesToStandardError) {
    ::testing::internal::CaptureStderr();
    // 0: not shown as a box, so the caller knows the text went to stderr.
    EXPECT_EQ(ui_message_box("Unable to load intro files\n", "Error"), 0);
    EXPECT_EQ(ui_message_box("Unable to open graphics mode!", "Error"), 0);
    EXPECT_EQ(ui_has_display(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Unable to load intro files\nError: Unable to open graphics mode!\n");
}

TEST_F(Ui, CapsLockStateCanBeSetAndRead) {
    ui_set_caps_lock(1);
    EXPECT_EQ(ui_caps_lock(), 1);
    ui_set_caps_lock(0);
    EXPECT_EQ(ui_caps_lock(), 0);
    int32_t dw = 0, dh = 0;
    EXPECT_EQ(ui_desktop_size(&dw, &dh), 1);
    EXPECT_GT(dw, 0);
    EXPECT_GT(dh, 0);
}

// The windowed driver.

const display_driver& d = window_driver;

// Probe comes first: the driver's first probe is once per process.
TEST(WindowDriver, ProbeStoresMinusOneThenZeroAndKeepsItsTable) {
    int32_t count = 5;
    display_mode* first = d.probe(&count);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(first->width, 640);
    EXPECT_EQ(first->height, 480);
    EXPECT_EQ(first->bits_per_pixel, 32);
    EXPECT_EQ(d.probe(&count), first);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(d.name, "Win32GDI Driver v0.1 for ZEV");
}

pixmap* make_source(int32_t w, int32_t h) {
    pixmap* pm = create(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pm->pixels[pm->rows[y] + x] =
                0xAA000000u | 0x00010000u * (y + 1) | 0x100u * (x + 1) | 7u;
    return pm;
}

// The DIB as top-down pixels 0x00RRGGBB, so tests read it like the screen.
std::vector<uint32_t> screen_of_dib() {
    int32_t w = 0, h = 0;
    const uint8_t* dib = window_driver_dib(&w, &h);
    std::vector<uint32_t> out;
    if (!dib) return out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = dib + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

uint32_t as_screen(uint32_t pixmap_word) {
    return (pixmap_word & 0xFF) << 16 | (pixmap_word & 0xFF00) | (pixmap_word >> 16 & 0xFF);
}

class WindowOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(d.open(320, 240, "Vellumine test", 2), 1);
        d.update(); // the window is shown: active, and painted once
    }
    void TearDown() override { d.close(); }
};

TEST(WindowDriver, NothingHappensBeforeOpen) {
    EXPECT_EQ(d.input_caps(), 0);
    const uint32_t presents = ui_present_count();
    d.blit(0, 0, make_source(4, 4), 0, 0, 4, 4);
    EXPECT_EQ(ui_present_count(), presents);
    EXPECT_EQ(window_driver_dib(nullptr, nullptr), nullptr);
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    EXPECT_EQ(d.input_caps(), 0x4A);
    d.close();
    EXPECT_EQ(d.input_caps(), 0);
    EXPECT_EQ(window_driver_window(), nullptr);
    d.blit(0, 0, make_source(4, 4), 0, 0, 4, 4);
    EXPECT_EQ(ui_present_count(), presents);
}

TEST(WindowDriver, FailedWindowSetsCodeFour) {
    EXPECT_EQ(d.open(0, 240, "t", 2), 0);
    EXPECT_STREQ(d.error_text(), "Unable to create window");
    EXPECT_STREQ(d.error_text(), "No error");
    EXPECT_EQ(d.input_caps(), 0);
}

TEST(WindowDriver, OpenWithoutABitmapFailsAndLeavesNoWindow) {
    EXPECT_EQ(d.open(100000, 100000, "t", 2), 0);
    EXPECT_EQ(d.input_caps(), 0);
    EXPECT_EQ(window_driver_window(), nullptr);
    ASSERT_EQ(d.open(640, 480, "t", 2), 1); // the shell's retry
    d.close();
}

TEST_F(WindowOpen, WindowIsTheLargestWholeMultipleThatFits) {
    int32_t dw = 0, dh = 0, ww = 0, wh = 0;
    ASSERT_EQ(ui_desktop_size(&dw, &dh), 1);
    ASSERT_EQ(ui_window_size(window_driver_window(), &ww, &wh), 1);
    const int32_t k = std::max(1, std::min(dw * 3 / 4 / 320, dh * 3 / 4 / 240));
    EXPECT_EQ(ww, 320 * k);
    EXPECT_EQ(wh, 240 * k);
}

TEST_F(WindowOpen, DibHoldsBlueGreenRedWithTheTopRowLast) {
    pixmap* src = create(320, 240, PIXMAP_CLEAR);
    src->pixels[0] = 0xFF123456u;
    src->pixels[src->rows[239] + 319] = 0x00ABCDEFu;
    const uint32_t presents = ui_present_count();
    d.blit(0, 0, src, 0, 0, 320, 240);
    EXPECT_EQ(ui_present_count(), presents + 1);
    int32_t w = 0, h = 0;
    const uint8_t* dib = window_driver_dib(&w, &h);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    const uint8_t* top_left = dib + size_t(239) * 320 * 4;
    EXPECT_EQ(top_left[0], 0x12);
    EXPECT_EQ(top_left[1], 0x34);
    EXPECT_EQ(top_left[2], 0x56);
    EXPECT_EQ(top_left[3], 0x00); // the unused byte is not written
    const uint8_t* bottom_right = dib + 319 * 4;
    EXPECT_EQ(bottom_right[0], 0xAB);
    EXPECT_EQ(bottom_right[1], 0xCD);
    EXPECT_EQ(bottom_right[2], 0xEF);
}

TEST(WindowDriver, FallbackModeCentresTheFrame) {
    ASSERT_EQ(d.open(640, 480, "t", 2), 1);
    pixmap* src = make_source(320, 240);
    d.blit(160, 120, src, 0, 0, 320, 240);
    const std::vector<uint32_t> screen = screen_of_dib();
    ASSERT_EQ(screen.size(), 640u * 480u);
    EXPECT_EQ(screen[120 * 640 + 160], as_screen(src->pixels[0]));
    EXPECT_EQ(screen[359 * 640 + 479], as_screen(src->pixels[239 * 320 + 319]));
    EXPECT_EQ(screen[119 * 640 + 160], 0u);
    EXPECT_EQ(screen[120 * 640 + 159], 0u);
    EXPECT_EQ(screen[360 * 640 + 480], 0u);
    d.close();
}

class WindowClip : public ::testing::TestWithParam<clip_case> {};

TEST_P(WindowClip, CopiesExactlyThePixelsInsideBoth) {
    const clip_case c = GetParam();
    const int32_t ow = 8, oh = 6;
    ASSERT_EQ(d.open(ow, oh, "t", 2), 1);
    pixmap* src = make_source(4, 4);
    d.blit(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(screen_of_dib(), clip_expected(c, src, ow, oh, 0, as_screen));
    d.close();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowClip, ::testing::ValuesIn(clip_cases));

TEST_F(WindowOpen, InactiveWindowDrawsNothingUntilReactivated) {
    pixmap* src = make_source(4, 4);
    const uint32_t id = ui_window_id(window_driver_window());
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST);
    const uint32_t presents = ui_present_count();
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(ui_present_count(), presents);
    EXPECT_EQ(screen_of_dib()[0], 0u);
    push_window_event(id, SDL_WINDOWEVENT_EXPOSED); // shows the old frame again, no new one
    d.update();
    EXPECT_EQ(ui_present_count(), presents + 1);
    EXPECT_EQ(screen_of_dib()[0], 0u);
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(ui_present_count(), presents + 2);
    EXPECT_EQ(screen_of_dib()[0], as_screen(src->pixels[0]));
}

TEST_F(WindowOpen, KeysFromTheWindowReachGetKey) {
    const uint32_t id = ui_window_id(window_driver_window());
    EXPECT_EQ(d.get_key(), 0);
    push_key(id, SDLK_a, true);
    push_key(id, SDLK_a, false);
    push_key(id, SDLK_a, true);
    push_key(id, SDLK_KP_PLUS, true);
    d.update();
    EXPECT_EQ(d.key_state('a'), 1);
    EXPECT_EQ(d.get_key(), 97);
    ui_set_caps_lock(1);
    EXPECT_EQ(d.get_key(), 65);
    ui_set_caps_lock(0);
    EXPECT_EQ(d.get_key(), 43);
    EXPECT_EQ(d.get_key(), 0);
    push_key(id, SDLK_LSHIFT, true);
    push_key(id, SDLK_p, true);
    EXPECT_EQ(d.key_state(16), 1); // services the messages itself
    EXPECT_EQ(d.get_key(), 16);
    EXPECT_EQ(d.get_key(), 80);
    push_key(id, SDLK_LSHIFT, false);
    EXPECT_EQ(d.key_state(16), 0);
    EXPECT_EQ(d.key_state(600), 0);
}

TEST_F(WindowOpen, CloseBoxEndsTheDemoLikeEscape) {
    push_window_event(ui_window_id(window_driver_window()), SDL_WINDOWEVENT_CLOSE);
    d.update();
    EXPECT_NE(window_driver_window(), nullptr); // still there until close
    EXPECT_EQ(d.get_key(), 27);
    EXPECT_EQ(d.key_state(27), 0);
}

TEST_F(WindowOpen, InterruptEndsTheDemoLikeEscape) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    d.update();
    EXPECT_EQ(d.get_key(), 27);
    EXPECT_EQ(d.get_key(), 0);
}

TEST_F(WindowOpen, ButtonsFollowTheWindowsMouse) {
    const uint32_t id = ui_window_id(window_driver_window());
    push_button(id, SDL_BUTTON_LEFT, true, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 1);
    push_button(id, SDL_BUTTON_RIGHT, true, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 3);
    push_button(id, SDL_BUTTON_LEFT, false, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 2);
    push_button(id, SDL_BUTTON_RIGHT, false, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 0);
    for (auto op :
         {d.mouse_x, d.mouse_y, d.mouse_total_x, d.mouse_total_y, d.spare0, d.spare1, d.spare2})
        EXPECT_EQ(op(), 0);
}

TEST_F(WindowOpen, PointerOverTheWindowHidesTheCursor) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = ui_window_id(window_driver_window());
    e.motion.x = 10;
    e.motion.y = 10;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    d.update();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(WindowOpen, ForeignTimerIsReported) {
    ui_set_timer(window_driver_window(), 9, 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ::testing::internal::CaptureStdout();
    d.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown timer caught!\n");
}

TEST(WindowDriver, ClosePostsQuitAndDestroysTheWindow) {
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    ui_window* w = window_driver_window();
    d.close();
    EXPECT_EQ(ui_window_id(w), 0u);
    ui_msg m;
    bool quit = false;
    while (ui_peek_message(&m)) quit |= m.message == UI_QUIT;
    EXPECT_TRUE(quit);
}

} // namespace
