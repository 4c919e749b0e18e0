// The message system over SDL, run under SDL's dummy video driver: events are
// pushed into SDL's queue as the desktop would send them.
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/sdl/ui_events.h"
#include "platform/ui_testing.h"
#include "sdl_events.h"

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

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

// Real time: the queue's timers run on the system's clock.
TEST_F(Ui, TimersTickInRealTimeThroughTheQueueWithoutPilingUp) {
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

// A display that fails under the program ends it, status 1, with the
// message; through the program's handler when it has one, which then finds no
// display left to show a box on. A failure inside that handler (a clean-up
// that touches the broken display again) ends at once.
TEST(UiDisplayFailure, EndsWithStatusOneAndTheMessage) {
    EXPECT_EXIT(ui_display_failed("Lost the display\nThe connection broke\n"),
                ::testing::ExitedWithCode(1), "Lost the display\nThe connection broke");
}

TEST(UiDisplayFailure, GoesThroughTheHandlerWithNoDisplayLeft) {
    const auto run = [] {
        ui_on_display_failure([](const char* message) {
            std::fprintf(stderr, "handler: %s, display %d, lost %d\n", message, ui_has_display(),
                         ui_display_lost());
            std::exit(1);
        });
        ui_display_failed("gone");
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "handler: gone, display 0, lost 1");
}

TEST(UiDisplayFailure, FailingAgainInTheHandlerEndsAtOnce) {
    const auto run = [] {
        ui_on_display_failure([](const char*) {
            ui_display_failed("again");
            std::exit(3);
        });
        ui_display_failed("first");
    };
    // Status 3 would mean the second failure returned.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
}

} // namespace
