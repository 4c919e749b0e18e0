// The windowed driver over the platform, run under SDL's dummy video driver:
// events are pushed into SDL's queue as the desktop would send them.
#include "display/window_driver.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "clip_case.h"
#include "driver_probe.h"
#include "image/pixmap.h"
#include "keep.h"
#include "platform/canvas.h"
#include "platform/canvas_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "sdl_events.h"

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

const display_driver& d = WINDOW_DRIVER;

// Probe comes first: the driver's first probe is once per process.
TEST(WindowDriver, ProbeStoresMinusOneThenZeroAndKeepsItsTable) {
    expect_one_mode_probe(d);
    EXPECT_STREQ(d.name, "Win32GDI Driver v0.1 for ZEV");
}

// Each pixel carries its own place: row + 1 from bit 16, column + 1 from bit 8, and 7 in the low
// byte, so pixel (2, 1) is 0xAA020307. The + 1 and the 7 keep even pixel (0, 0) apart from a blank
// screen. The parts are joined by OR, so from column 255 on the column number spills into the
// row's bits, and pixels of a wide source are no longer all different.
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
    // With no bitmap the size stays 0 by 0 and the result is an empty vector.
    int32_t w = 0, h = 0;
    const uint8_t* dib = window_driver_dib(&w, &h);
    std::vector<uint32_t> out;
    if (!dib) return out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Rows are stored bottom up, four bytes a pixel without padding: in a 320x240 window
            // row 0 starts at 239 * 320 * 4 = 305920. The fourth byte is left out of the result,
            // so its content never matters to a comparison.
            const uint8_t* p = dib + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

// A pixmap word has red in its low byte and the screen word has red on top, so the outer two
// colour bytes change places and the top byte is dropped: 0xAA010107 becomes 0x00070101.
uint32_t as_screen(uint32_t pixmap_word) {
    return (pixmap_word & 0xFF) << 16 | (pixmap_word & 0xFF00) | (pixmap_word >> 16 & 0xFF);
}

// Tests on this fixture start after at least one present, and the counters run on through the
// whole process. They therefore compare against a count taken at their own start, not against a
// fixed number.
class WindowOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(dummy_video, 0);
        ASSERT_EQ(d.open(320, 240, "Vellumine test", 2), 1);
        d.update(); // the window is shown: active, and painted once
    }
    // GoogleTest runs this also when an assertion in SetUp has failed, so close can follow an open
    // that did not succeed.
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
    // The count from the top of the test still holds: neither blit presented anything, nor did the
    // open and close between them, as no update ran while the window was there.
    EXPECT_EQ(ui_present_count(), presents);
}

TEST(WindowDriver, FailedWindowSetsCodeFour) {
    EXPECT_EQ(d.open(0, 240, "t", 2), 0);
    // Reading the error text also clears it, so the second read gives the neutral text. The order
    // of these two lines matters.
    EXPECT_STREQ(d.error_text(), "Unable to create window");
    EXPECT_STREQ(d.error_text(), "No error");
    EXPECT_EQ(d.input_caps(), 0);
}

TEST(WindowDriver, OpenWithoutABitmapFailsAndLeavesNoWindow) {
    // At four bytes a pixel this bitmap would take 40,000,000,000 bytes, more than a 32-bit size
    // can hold. The failure must undo the window too, or the open that follows would start from a
    // half-open driver.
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
    // Without a chosen scale the window may take three quarters of the desktop each way, and never
    // goes below scale 1. On a 1024x768 desktop that is min(768 / 320, 576 / 240) = 2, a 640x480
    // window.
    const int32_t k = std::max(1, std::min(dw * 3 / 4 / 320, dh * 3 / 4 / 240));
    EXPECT_EQ(ww, 320 * k);
    EXPECT_EQ(wh, 240 * k);
}

// A chosen scale that fits is kept; one that would make the window larger
// than the desktop gives way to the largest that fits, and says so.
TEST(WindowDriver, ScaleLargerThanTheDesktopTakesTheLargestThatFits) {
    int32_t dw = 0, dh = 0;
    ASSERT_EQ(ui_desktop_size(&dw, &dh), 1);
    // A chosen scale is measured against the whole desktop, not three quarters of it: 1024x768
    // gives min(3, 3) = 3, where the automatic choice gives 2.
    const int32_t fits = std::max(1, std::min(dw / 320, dh / 240));
    struct scale_case {
        int32_t chosen, expected;
        bool said;
    };
    // The middle case sits exactly on the limit and must pass without a message. The last one
    // needs a desktop narrower than 5120 or lower than 3840, or else 16 would fit and nothing
    // would be said.
    for (const scale_case c :
         {scale_case{1, 1, false}, scale_case{fits, fits, false}, scale_case{16, fits, true}}) {
        // The scale has to be set before the open, which is where the window gets its size.
        window_driver_set_scale(c.chosen);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(d.open(320, 240, "t", 2), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        int32_t ww = 0, wh = 0;
        ASSERT_EQ(ui_window_size(window_driver_window(), &ww, &wh), 1);
        d.close();
        EXPECT_EQ(ww, 320 * c.expected) << c.chosen;
        EXPECT_EQ(wh, 240 * c.expected) << c.chosen;
        EXPECT_EQ(said.empty(), !c.said) << said;
        if (c.said) {
            EXPECT_NE(said.find("scale " + std::to_string(fits) + " instead"), std::string::npos)
                << said;
        }
    }
    // The scale is set while no window is open and so belongs to none. It goes back to 0 for the
    // tests that run later in this process, some of which expect the automatic size.
    window_driver_set_scale(0);
}

TEST_F(WindowOpen, DibHoldsBlueGreenRedWithTheTopRowLast) {
    pixmap* src = create(320, 240, PIXMAP_CLEAR);
    // Red is the low byte of a pixmap word, so this pixel is red 0x56, green 0x34, blue 0x12, and
    // the bitmap must hold 0x12 first. The two marked pixels are opposite corners, which shows up
    // a picture flipped either way.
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
    // The bottom row is stored first, so the last pixel of the picture lies only 319 * 4 = 1276
    // bytes in.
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
    // The frame covers columns 160 to 479 and rows 120 to 359. Its two outer corners are checked,
    // then the pixels just above, just left and diagonally past it, so a shift by one in either
    // direction is caught.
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
    // All 48 pixels are compared, so a pixel written outside the clipped rectangle fails the test
    // as surely as a missing one.
    EXPECT_EQ(screen_of_dib(), clip_expected(c, src, ow, oh, 0, as_screen));
    d.close();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowClip, ::testing::ValuesIn(clip_cases));

// Inactive, a blit draws nothing but still waits out a deadline of the pace,
// as its present would have: the pass loop neither spins nor hurries.
TEST_F(WindowOpen, InactiveWindowDrawsNothingUntilReactivated) {
    pixmap* src = make_source(4, 4);
    const uint32_t id = ui_window_id(window_driver_window());
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST);
    const uint32_t presents = ui_present_count();
    const uint32_t paced = ui_pace_count();
    // The lost focus is still waiting in SDL's queue at this point. No update comes between, so
    // the blit has to handle the events itself before it decides whether to draw.
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(ui_present_count(), presents);
    EXPECT_EQ(ui_pace_count(), paced + 1);
    EXPECT_EQ(screen_of_dib()[0], 0u);
    push_window_event(id, SDL_WINDOWEVENT_EXPOSED); // shows the old frame again, no new one
    d.update();
    EXPECT_EQ(ui_present_count(), presents + 1);
    EXPECT_EQ(screen_of_dib()[0], 0u);
    push_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    d.blit(0, 0, src, 0, 0, 4, 4);
    // One of the two presents is the repaint for the exposure, the other is this blit.
    EXPECT_EQ(ui_present_count(), presents + 2);
    EXPECT_EQ(screen_of_dib()[0], as_screen(src->pixels[0]));
}

TEST_F(WindowOpen, KeysFromTheWindowReachGetKey) {
    const uint32_t id = ui_window_id(window_driver_window());
    EXPECT_EQ(d.get_key(), 0);
    // Three presses and one release are queued. Only presses give keys to read, so get_key returns
    // three values and then 0, while key_state follows the last event and finds the key down.
    push_key(id, SDLK_a, true);
    push_key(id, SDLK_a, false);
    push_key(id, SDLK_a, true);
    push_key(id, SDLK_KP_PLUS, true);
    d.update();
    EXPECT_EQ(d.key_state('a'), 1);
    EXPECT_EQ(d.get_key(), 97);
    // Both presses of the letter arrived before this switch, yet the second one reads as 65: caps
    // lock is applied when a key is fetched, not when it is queued.
    ui_set_caps_lock(1);
    EXPECT_EQ(d.get_key(), 65);
    ui_set_caps_lock(0);
    EXPECT_EQ(d.get_key(), 43);
    EXPECT_EQ(d.get_key(), 0);
    // Shift is a key of its own with code 16 and is read first. It is still held when the letter
    // is fetched, which makes that one 80 instead of 112.
    push_key(id, SDLK_LSHIFT, true);
    push_key(id, SDLK_p, true);
    EXPECT_EQ(d.key_state(16), 1); // services the messages itself
    EXPECT_EQ(d.get_key(), 16);
    EXPECT_EQ(d.get_key(), 80);
    push_key(id, SDLK_LSHIFT, false);
    EXPECT_EQ(d.key_state(16), 0);
    // A code outside the key range answers 0.
    EXPECT_EQ(d.key_state(600), 0);
}

// F11 and Alt+Enter are the platform's: each switches the window to the whole
// screen and back, and the demo sees no key from either.
TEST_F(WindowOpen, FullscreenKeysSwitchTheWindowAndReachNoKey) {
    const uint32_t id = ui_window_id(window_driver_window());
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    ASSERT_NE(sdl, nullptr);
    int32_t ww = 0, wh = 0;
    ASSERT_EQ(ui_window_size(window_driver_window(), &ww, &wh), 1);
    // Sends a press and a release with the given modifiers, then one update. The assertion inside
    // leaves only this lambda, not the test.
    auto press = [&](SDL_Keycode sym, uint16_t mod) {
        for (const bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = id;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
            e.key.keysym.mod = mod;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        d.update();
    };
    const bool full = true, windowed = false;
    // Each step starts from the state the one before it left, so the order of the rows matters.
    // The four switches end with the window back on the desktop, which the size check below relies
    // on.
    for (const auto& [sym, mod, after] :
         {std::tuple{SDLK_F11, KMOD_NONE, full}, std::tuple{SDLK_RETURN, KMOD_LALT, windowed},
          std::tuple{SDLK_KP_ENTER, KMOD_RALT, full}, std::tuple{SDLK_F11, KMOD_NONE, windowed}}) {
        press(sym, uint16_t(mod));
        // SDL's borderless desktop mode contains this bit as well, so the check holds for both
        // kinds of full screen.
        EXPECT_EQ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0, after)
            << SDL_GetKeyName(sym);
        EXPECT_EQ(d.get_key(), 0) << SDL_GetKeyName(sym);
    }
    int32_t bw = 0, bh = 0;
    ASSERT_EQ(ui_window_size(window_driver_window(), &bw, &bh), 1);
    EXPECT_EQ(bw, ww);
    EXPECT_EQ(bh, wh);
    press(SDLK_RETURN, KMOD_NONE); // Enter alone is the demo's
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(d.get_key(), 13);
}

TEST_F(WindowOpen, CloseBoxEndsTheDemoLikeEscape) {
    push_window_event(ui_window_id(window_driver_window()), SDL_WINDOWEVENT_CLOSE);
    d.update();
    EXPECT_NE(window_driver_window(), nullptr); // still there until close
    EXPECT_EQ(d.get_key(), 27);
    // The close only puts an Escape into the key queue; the key itself does not count as held.
    EXPECT_EQ(d.key_state(27), 0);
}

TEST_F(WindowOpen, InterruptEndsTheDemoLikeEscape) {
    // SDL turns an interrupt signal into this event, which names no window. Exactly one Escape
    // must come out of it.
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
    // Left is bit 0 and right is bit 1, so the sequence runs 1, 3, 2, 0. No update is called, as
    // mouse_buttons takes in the waiting events itself.
    EXPECT_EQ(d.mouse_buttons(), 1);
    push_button(id, SDL_BUTTON_RIGHT, true, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 3);
    push_button(id, SDL_BUTTON_LEFT, false, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 2);
    push_button(id, SDL_BUTTON_RIGHT, false, 5, 5);
    EXPECT_EQ(d.mouse_buttons(), 0);
    // The button events carried position 5, 5, yet the position calls still answer 0: this driver
    // reports buttons only.
    for (auto op :
         {d.mouse_x, d.mouse_y, d.mouse_total_x, d.mouse_total_y, d.spare0, d.spare1, d.spare2})
        EXPECT_EQ(op(), 0);
}

TEST_F(WindowOpen, PointerOverTheWindowHidesTheCursor) {
    // The cursor is switched on first, so that finding it hidden at the end can only come from the
    // motion event.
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
    ui_post_message(window_driver_window(), UI_TIMER, 9, 0); // a timer not the driver's
    ::testing::internal::CaptureStdout();
    // The posted message waits in the queue until this update, so a capture started after the post
    // still catches the line.
    d.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown timer caught!\n");
}

TEST(WindowDriver, ClosePostsQuitAndDestroysTheWindow) {
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    ui_window* w = window_driver_window();
    d.close();
    // The old handle is used only for a lookup here; id 0 means that the window is gone.
    EXPECT_EQ(ui_window_id(w), 0u);
    ui_msg m;
    // The quit message may lie behind others, so the whole queue is read. That also leaves no quit
    // behind for a later test.
    bool quit = false;
    while (ui_peek_message(&m)) quit |= m.message == UI_QUIT;
    EXPECT_TRUE(quit);
}

} // namespace
