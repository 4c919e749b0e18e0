// The fullscreen driver over the DirectDraw stand-in, under SDL's dummy video
// driver. The stand-in's switches play the cards and failures the driver has
// to meet; its counters show what the driver asked of it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "clip_case.h"
#include "display/fullscreen_driver.h"
#include "display/fullscreen_driver_testing.h"
#include "keep.h"
#include "platform/canvas.h"
#include "platform/canvas_testing.h"
#include "platform/ddraw.h"
#include "platform/ddraw_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "shell/demo.h"
#include "shell/demo_testing.h"

namespace {

const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

const display_driver& d = FULLSCREEN_DRIVER;

void push_window_event(ui_window* w, SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = ui_window_id(w);
    e.window.event = uint8_t(what);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

ddraw_pixel_format rgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b) {
    return {sizeof(ddraw_pixel_format), DDPF_RGB, 0, bits, r, g, b, 0};
}
const ddraw_pixel_format rgb565 = rgb(16, 0xF800, 0x07E0, 0x001F);

// Every test starts unprobed, with the stand-in as the demo runs it and the
// cursor held at the centre of a 320x240 mode, in a scratch working
// directory of its own (the driver may write its log there).
class Fullscreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(dummy_video, 0);
        ASSERT_EQ(ui_init(), 1);
        ddraw_test_reset();
        fullscreen_driver_reset();
        ui_set_cursor_pos(160, 120);
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        char pattern[] = "/tmp/fullscreen_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
    }
    void TearDown() override {
        fullscreen_driver_reset();
        ddraw_test_reset();
        ui_set_caps_lock(0);
        ui_msg m;
        while (ui_peek_message(&m)) ui_dispatch_message(&m);
        if (!scratch.empty()) {
            EXPECT_EQ(chdir(home), 0);
            std::remove((scratch + "/pferr.txt").c_str());
            rmdir(scratch.c_str());
        }
    }
    // Opens and lets the window's first messages through: shown, so active.
    void open(int32_t width = 320, int32_t height = 240) {
        ASSERT_EQ(d.open(width, height, "Vellumine test", 2), 1) << d.error_text();
        d.update();
    }
    static const ddraw_test_counts& counts() { return ddraw_test_counters(); }
    char home[4096] = {};
    std::string scratch;
    // Nothing of the stand-in's is left alive.
    static void expect_all_released() {
        EXPECT_EQ(counts().objects, 0);
        EXPECT_EQ(counts().surfaces, 0);
        EXPECT_EQ(counts().libraries_loaded, 0);
    }
};

// The screen memory as 16-bit words, row by row, read through the pitch.
std::vector<uint16_t> screen16() {
    int32_t w = 0, h = 0, pitch = 0, bits = 0;
    const uint8_t* p = ddraw_test_screen(&w, &h, &pitch, &bits);
    std::vector<uint16_t> out;
    if (!p || bits != 16) return out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(pitch) + size_t(x) * 2, 2);
            out.push_back(v);
        }
    return out;
}

pixmap* make_source(int32_t w, int32_t h) {
    pixmap* pm = create(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pm->pixels[pm->rows[y] + x] = 0xAA000000u | 0x00080000u * (y + 1) | 0x800u * (x + 1) |
                                          uint32_t(0x10 * (x + y + 1));
    return pm;
}

// The 5-6-5 conversion worked out by hand from the masks.
uint32_t as565(uint32_t word) {
    const uint32_t r = word & 0xFF, g = word >> 8 & 0xFF, b = word >> 16 & 0xFF;
    return (r * 31 / 256) << 11 | (g * 63 / 256) << 5 | b * 31 / 256;
}

// --- probe --------------------------------------------------------------------

TEST_F(Fullscreen, ProbeKeepsTheRgbModesAboveEightBitsAndAsksOnce) {
    // Another card: a palette mode, an 8-bit RGB mode and a 24-bit one
    // besides the stand-in's own twelve.
    const ddraw_test_mode extra[] = {
        {640, 480, {sizeof(ddraw_pixel_format), DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0}},
        {320, 240, rgb(8, 0xE0, 0x1C, 0x03)},
        {1024, 768, rgb(24, 0xFF0000, 0xFF00, 0xFF)},
    };
    ddraw_test.extra_modes = extra;
    ddraw_test.extra_mode_count = 3;
    int32_t count = -5;
    display_mode* modes = d.probe(&count);
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(count, 13);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < count; ++i)
        listed.push_back(std::to_string(modes[i].width) + "x" + std::to_string(modes[i].height) +
                         "x" + std::to_string(modes[i].bits_per_pixel));
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "320x200x16", "320x240x16", "400x300x16", "512x384x16", "640x480x16",
                          "800x600x16", "320x200x32", "320x240x32", "400x300x32", "512x384x32",
                          "640x480x32", "800x600x32", "1024x768x24"}));
    EXPECT_EQ(counts().library_loads, 1);
    EXPECT_EQ(counts().enumerations, 2);
    expect_all_released(); // the library is not kept after the listing

    count = 0;
    EXPECT_EQ(d.probe(&count), modes);
    EXPECT_EQ(count, 13);
    EXPECT_EQ(counts().library_loads, 1);
    EXPECT_EQ(counts().enumerations, 2);
    EXPECT_STREQ(d.name, "DirectX 3+ Driver v 0.1 for ZEV");
}

struct probe_failure {
    const char* what;
    std::function<void()> arrange;
    const char* text;
};
std::ostream& operator<<(std::ostream& o, const probe_failure& f) {
    return o << f.what;
}

class ProbeFailure : public Fullscreen, public ::testing::WithParamInterface<probe_failure> {};

TEST_P(ProbeFailure, ReturnsNullWithItsCodeAndReleasesEverything) {
    GetParam().arrange();
    int32_t count = 77;
    EXPECT_EQ(d.probe(&count), nullptr);
    EXPECT_EQ(count, 77);
    EXPECT_STREQ(d.error_text(), GetParam().text);
    expect_all_released();
    // Opening runs the same probe, and fails with it.
    const uint32_t windows = ui_windows_made();
    EXPECT_EQ(d.open(320, 240, "t", 2), 0);
    EXPECT_STREQ(d.error_text(), GetParam().text);
    EXPECT_EQ(ui_windows_made(), windows);
    // Not probed: once the cause is gone, the next probe asks again.
    ddraw_test_reset();
    EXPECT_NE(d.probe(&count), nullptr);
    EXPECT_EQ(count, 12);
}

const ddraw_test_mode palette_only[] = {
    {640, 480, {sizeof(ddraw_pixel_format), DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0}}};

INSTANTIATE_TEST_SUITE_P(
    Table, ProbeFailure,
    ::testing::Values(probe_failure{"no library", [] { ddraw_test.no_library = true; },
                                    "[DirectX] Unable to load ddraw.dll"},
                      probe_failure{"no entry", [] { ddraw_test.no_create_entry = true; },
                                    "[DirectX] Missing functions in ddraw.dll"},
                      probe_failure{"no object", [] { ddraw_test.create_result = DDERR_GENERIC; },
                                    "[DirectX] Failed while create DirectDraw object"},
                      probe_failure{"listing fails",
                                    [] { ddraw_test.enum_result = DDERR_INVALIDPARAMS; },
                                    "[DirectX] Failed while gathering mode information"},
                      // No RGB mode at all: null, but no code of its own.
                      probe_failure{"no rgb modes",
                                    [] {
                                        ddraw_test.only_extra_modes = true;
                                        ddraw_test.extra_modes = palette_only;
                                        ddraw_test.extra_mode_count = 1;
                                    },
                                    "[DirectX] Unknown error"}));

// --- open ---------------------------------------------------------------------

TEST_F(Fullscreen, UnlistedModeFailsWithEightBeforeAnyWindowOrModeChange) {
    // A card without 320x240 at 16 bits.
    const ddraw_test_mode card[] = {{640, 480, rgb565},
                                    {320, 240, rgb(32, 0xFF0000, 0xFF00, 0xFF)}};
    ddraw_test.only_extra_modes = true;
    ddraw_test.extra_modes = card;
    ddraw_test.extra_mode_count = 2;
    const uint32_t windows = ui_windows_made();
    struct request {
        int32_t w, h, format;
    };
    for (const request r : {request{320, 240, 2}, request{320, 240, 1}, request{320, 240, 4},
                            request{640, 480, 0}, request{641, 480, 2}}) {
        EXPECT_EQ(d.open(r.w, r.h, "t", r.format), 0) << r.w << "x" << r.h << " " << r.format;
        EXPECT_STREQ(d.error_text(), "[DirectX] Failed while setting mode");
    }
    EXPECT_EQ(ui_windows_made(), windows);
    EXPECT_EQ(counts().mode_sets, 0);
    EXPECT_EQ(counts().library_loads, 1); // the probe's, no more
    // The shell's retry; the low four bits alone choose the depth.
    open(640, 480);
    EXPECT_EQ(counts().mode_sets, 1);
    EXPECT_NE(fullscreen_driver_window(), nullptr);
    d.close();
    ASSERT_EQ(d.open(320, 240, "t", 0x10), 1); // 0 in the low bits: 32
    d.close();
}

struct open_failure {
    const char* what;
    std::function<void()> arrange;
    const char* text;
};
std::ostream& operator<<(std::ostream& o, const open_failure& f) {
    return o << f.what;
}

class OpenFailure : public Fullscreen, public ::testing::WithParamInterface<open_failure> {};

TEST_P(OpenFailure, FailsWithItsCodeAndLeavesNothingBehind) {
    int32_t count = 0;
    ASSERT_NE(d.probe(&count), nullptr);
    GetParam().arrange();
    const uint32_t windows = ui_window_count();
    EXPECT_EQ(d.open(320, 240, "t", 2), 0);
    EXPECT_STREQ(d.error_text(), GetParam().text);
    EXPECT_STREQ(d.error_text(), "[DirectX] Unknown error"); // read once, then reset
    EXPECT_EQ(ui_window_count(), windows);
    EXPECT_EQ(fullscreen_driver_window(), nullptr);
    EXPECT_EQ(d.input_caps(), 0);
    expect_all_released();
    // The retry opens once the cause is gone.
    ddraw_test_reset();
    open();
    EXPECT_EQ(counts().objects, 1);
    EXPECT_EQ(counts().surfaces, 1);
    EXPECT_EQ(counts().libraries_loaded, 1);
    d.close();
    expect_all_released();
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailure,
    ::testing::Values(
        open_failure{"library gone", [] { ddraw_test.no_library = true; },
                     "[DirectX] Unable to load ddraw.dll"},
        open_failure{"entry gone", [] { ddraw_test.no_create_entry = true; },
                     "[DirectX] Missing functions in ddraw.dll"},
        open_failure{"no object", [] { ddraw_test.create_result = DDERR_OUTOFMEMORY; },
                     "[DirectX] Failed while create DirectDraw object"},
        open_failure{"cooperative level",
                     [] { ddraw_test.cooperative_result = DDERR_NOEXCLUSIVEMODE; },
                     "[DirectX] Unable to set cooperative mode"},
        open_failure{"display mode", [] { ddraw_test.display_mode_result = DDERR_UNSUPPORTEDMODE; },
                     "[DirectX] Failed while setting mode"},
        open_failure{"surface", [] { ddraw_test.surface_result = DDERR_OUTOFMEMORY; },
                     "[DirectX] Unable to create surface"},
        open_failure{"pixel format", [] { ddraw_test.pixel_format_result = DDERR_INVALIDOBJECT; },
                     "[DirectX] Failed while reading DDPIXELFORMAT"}));

TEST_F(Fullscreen, PixelFormatFailureLeavesItsLog) {
    struct log_case {
        dd_result result;
        const char* text;
    };
    for (const log_case& c : {log_case{0x80070057, "DDERR_INVALIDPARAMS\n80070057\n"},
                              log_case{0x88760082, "DDERR_INVALIDOBJECT\n88760082\n"},
                              log_case{0x88760250, "DDERR_INVALIDSURFACETYPE\n88760250\n"},
                              log_case{0x80004005, "80004005\n"}}) {
        // A longer log of an earlier run is replaced, not written over.
        std::ofstream("pferr.txt") << "an earlier, much longer log\nof two lines\n";
        ddraw_test.pixel_format_result = c.result;
        EXPECT_EQ(d.open(320, 240, "t", 2), 0);
        EXPECT_EQ(d.error_text(), std::string("[DirectX] Failed while reading DDPIXELFORMAT"));
        std::ifstream log(scratch + "/pferr.txt", std::ios::binary);
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_EQ(text.str(), c.text);
        expect_all_released();
    }
}

TEST_F(Fullscreen, CoversTheDesktopWhileOpen) {
    open();
    int32_t dw = 0, dh = 0, ww = 0, wh = 0;
    ASSERT_EQ(ui_desktop_size(&dw, &dh), 1);
    ASSERT_EQ(ui_window_size(fullscreen_driver_window(), &ww, &wh), 1);
    EXPECT_EQ(ww, dw);
    EXPECT_EQ(wh, dh);
    EXPECT_EQ(d.input_caps(), 0x4A);
}

// --- conversion -----------------------------------------------------------------

struct colour_case {
    bool rgb555;
    uint32_t pixel; // pixmap word: byte 0 red, 1 green, 2 blue, 3 ignored
    uint16_t screen;
};
std::ostream& operator<<(std::ostream& o, const colour_case& c) {
    return o << (c.rgb555 ? "5-5-5 " : "5-6-5 ") << std::hex << c.pixel;
}

class Colour : public Fullscreen, public ::testing::WithParamInterface<colour_case> {};

TEST_P(Colour, ConvertsThroughTheMaskTables) {
    ddraw_test.rgb555 = GetParam().rgb555;
    open();
    pixmap* src = create(1, 1, 0);
    src->pixels[0] = GetParam().pixel;
    d.blit(3, 2, src, 0, 0, 1, 1);
    const std::vector<uint16_t> screen = screen16();
    ASSERT_EQ(screen.size(), 320u * 240u);
    EXPECT_EQ(screen[2 * 320 + 3], GetParam().screen);
    EXPECT_EQ(screen[2 * 320 + 4], 0); // one pixel only
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colour,
    ::testing::Values(
        // 5-6-5: each field tops out one short, 30 << 11, 62 << 5 and 30.
        colour_case{false, 0xFFFFFFFF, 0xF7DE}, colour_case{false, 0x000000FF, 0xF000},
        colour_case{false, 0x0000FF00, 0x07C0}, colour_case{false, 0x00FF0000, 0x001E},
        colour_case{false, 0x00808080, 0x7BEF}, colour_case{false, 0x00080408, 0x0000},
        colour_case{false, 0x00090509, 0x0821}, colour_case{false, 0xFF000000, 0x0000},
        // 5-5-5: three 5-bit fields at 10, 5 and 0.
        colour_case{true, 0xFFFFFFFF, 0x7BDE}, colour_case{true, 0x000000FF, 0x7800},
        colour_case{true, 0x0000FF00, 0x03C0}, colour_case{true, 0x00FF0000, 0x001E},
        colour_case{true, 0x00808080, 0x3DEF}));

TEST_F(Fullscreen, RowsArePitchApartAndTheFallbackModeIsCentred) {
    ddraw_test.pitch_padding = 6; // rows are not width * 2 bytes apart
    open(640, 480);
    int32_t pitch = 0;
    ASSERT_NE(ddraw_test_screen(nullptr, nullptr, &pitch, nullptr), nullptr);
    ASSERT_EQ(pitch, 640 * 2 + 6);
    pixmap* src = make_source(320, 240);
    d.blit(160, 120, src, 0, 0, 320, 240);
    const std::vector<uint16_t> screen = screen16();
    ASSERT_EQ(screen.size(), 640u * 480u);
    for (int32_t y : {0, 1, 119, 239})
        for (int32_t x : {0, 1, 318, 319})
            EXPECT_EQ(screen[size_t(120 + y) * 640 + size_t(160 + x)],
                      as565(src->pixels[src->rows[y] + x]))
                << x << "," << y;
    // The rest of the screen is never written.
    EXPECT_EQ(screen[119 * 640 + 160], 0);
    EXPECT_EQ(screen[120 * 640 + 159], 0);
    EXPECT_EQ(screen[359 * 640 + 480], 0);
    EXPECT_EQ(screen[360 * 640 + 479], 0);
}

TEST_F(Fullscreen, ThirtyTwoBitModesUseThirtyTwoBitTables) {
    ASSERT_EQ(d.open(320, 240, "t", 8), 1);
    d.update();
    pixmap* src = create(2, 1, 0);
    src->pixels[0] = 0xFF000000u | 0x00804020u; // red 0x20, green 0x40, blue 0x80
    src->pixels[1] = 0xFFFFFFFFu;
    d.blit(0, 0, src, 0, 0, 2, 1);
    int32_t bits = 0;
    const uint8_t* p = ddraw_test_screen(nullptr, nullptr, nullptr, &bits);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(bits, 32);
    uint32_t px[2];
    std::memcpy(px, p, sizeof px);
    EXPECT_EQ(px[0], 0x001F3F7Fu); // 0x20, 0x40, 0x80 scaled by 255 / 256
    EXPECT_EQ(px[1], 0x00FEFEFEu);
}

class FullscreenClip : public Fullscreen, public ::testing::WithParamInterface<clip_case> {};

TEST_P(FullscreenClip, CopiesExactlyThePixelsInsideBoth) {
    // A screen as small as the windowed driver's clipping cases use.
    const ddraw_test_mode tiny[] = {{8, 6, rgb565}};
    ddraw_test.only_extra_modes = true;
    ddraw_test.extra_modes = tiny;
    ddraw_test.extra_mode_count = 1;
    ddraw_test.pitch_padding = 2;
    open(8, 6);
    const clip_case c = GetParam();
    pixmap* src = make_source(4, 4);
    const int32_t locks = counts().locks;
    d.blit(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    const std::vector<uint32_t> expected = clip_expected(c, src, 8, 6, 0, as565);
    const std::vector<uint16_t> screen = screen16();
    EXPECT_EQ(std::vector<uint32_t>(screen.begin(), screen.end()), expected);
    // A rectangle with nothing left does not even lock the surface.
    if (expected == std::vector<uint32_t>(48, 0)) {
        EXPECT_EQ(counts().locks, locks);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FullscreenClip, ::testing::ValuesIn(clip_cases));

// --- lost surface, activation, vertical blank ----------------------------------

TEST_F(Fullscreen, LostSurfaceIsRestoredOncePerBlitOrTheFrameIsSkipped) {
    open();
    pixmap* red = create(1, 1, 0);
    red->pixels[0] = 0xFF0000FF;
    pixmap* blue = create(1, 1, 0);
    blue->pixels[0] = 0xFFFF0000;

    ddraw_test_lose_surfaces();
    int32_t locks = counts().locks, restores = counts().restores;
    d.blit(0, 0, red, 0, 0, 1, 1);
    EXPECT_EQ(counts().restores, restores + 1);
    EXPECT_EQ(counts().locks, locks + 2);
    EXPECT_EQ(screen16()[0], 0xF000); // drawn after the restore

    ddraw_test.restore_fails = true;
    ddraw_test_lose_surfaces();
    for (int i = 0; i < 2; ++i) {
        locks = counts().locks, restores = counts().restores;
        d.blit(0, 0, blue, 0, 0, 1, 1);
        EXPECT_EQ(counts().restores, restores + 1);
        EXPECT_EQ(counts().locks, locks + 2);
        EXPECT_EQ(screen16()[0], 0xF000); // skipped: the old frame stays
    }
    ddraw_test.restore_fails = false;
    d.blit(0, 0, blue, 0, 0, 1, 1);
    EXPECT_EQ(screen16()[0], 0x001E);
    d.blit(0, 0, red, 0, 0, 1, 1); // and it stays unlocked between blits
    EXPECT_EQ(screen16()[0], 0xF000);
}

TEST_F(Fullscreen, InactiveDriverDrawsNothingButKeepsThePace) {
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    pixmap* src = make_source(4, 4);
    // Shown, then another program takes over: nothing is drawn, and update
    // waits out a deadline of the pace in place of the blank.
    const int32_t waits = counts().vblank_waits;
    const int32_t locks = counts().locks;
    push_window_event(fullscreen_driver_window(), SDL_WINDOWEVENT_FOCUS_LOST);
    const uint32_t paced = ui_pace_count();
    d.update();
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(counts().locks, locks);
    EXPECT_EQ(counts().vblank_waits, waits);
    EXPECT_EQ(ui_pace_count(), paced + 1);
    EXPECT_EQ(screen16()[0], 0);

    push_window_event(fullscreen_driver_window(), SDL_WINDOWEVENT_FOCUS_GAINED);
    const uint32_t presents = ui_present_count();
    d.update(); // active again: waits for the blank, and the screen shows
    EXPECT_EQ(counts().vblank_waits, waits + 1);
    EXPECT_EQ(ui_present_count(), presents + 1);
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(screen16()[0], as565(src->pixels[0]));
}

// --- pointer and keys -------------------------------------------------------------

// One tick of the driver's pointer timer, as the queue delivers it, without
// waiting the 20 ms for it.
void tick_pointer() {
    d.update(); // the window's events first, as they would come before a tick
    ui_post_message(fullscreen_driver_window(), UI_TIMER, 1, 0);
    d.update();
}

TEST_F(Fullscreen, PointerMovesFromTheCentreWithinTheModeAndTheCursorGoesBack) {
    EXPECT_EQ(d.mouse_x(), 0);
    open();
    ui_set_cursor_pos(160 + 400, 120 + 7);
    tick_pointer();
    EXPECT_EQ(d.mouse_x(), 320); // clamped at the mode's width
    EXPECT_EQ(d.mouse_y(), 7);
    int32_t cx = -1, cy = -1;
    ASSERT_EQ(ui_get_cursor_pos(&cx, &cy), 1);
    EXPECT_EQ(cx, 160);
    EXPECT_EQ(cy, 120);

    ui_set_cursor_pos(160 - 30, 120 + 500);
    tick_pointer();
    EXPECT_EQ(d.mouse_x(), 290);
    EXPECT_EQ(d.mouse_y(), 240);
    ui_set_cursor_pos(160 - 1000, 120 - 1000);
    tick_pointer();
    EXPECT_EQ(d.mouse_x(), 0);
    EXPECT_EQ(d.mouse_y(), 0);
    // The totals are the motion itself, never clamped.
    EXPECT_EQ(d.mouse_total_x(), 400 - 30 - 1000);
    EXPECT_EQ(d.mouse_total_y(), 7 + 500 - 1000);

    // Inactive: the timer still ticks, but the pointer stays.
    push_window_event(fullscreen_driver_window(), SDL_WINDOWEVENT_FOCUS_LOST);
    ui_set_cursor_pos(160 + 50, 120 + 50);
    tick_pointer();
    EXPECT_EQ(d.mouse_x(), 0);
    EXPECT_EQ(d.mouse_total_x(), 400 - 30 - 1000);
    // The ticks above stood in for the driver's own timer, which runs.
    EXPECT_EQ(ui_kill_timer(fullscreen_driver_window(), 1), 1);
    d.close();
    EXPECT_EQ(d.mouse_x(), 0);
    EXPECT_EQ(d.mouse_total_x(), 0);
}

TEST_F(Fullscreen, ForeignTimerIsReported) {
    open();
    ui_post_message(fullscreen_driver_window(), UI_TIMER, 9, 0); // a timer not the driver's
    ::testing::internal::CaptureStdout();
    d.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown timer caught!\n");
}

TEST_F(Fullscreen, KeysAndButtonsReachTheDriver) {
    open();
    const uint32_t id = ui_window_id(fullscreen_driver_window());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_p;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_EQ(d.mouse_buttons(), 2); // services the messages itself
    EXPECT_EQ(d.key_state('p'), 1);
    ui_set_caps_lock(1);
    EXPECT_EQ(d.get_key(), 80);
    EXPECT_EQ(d.get_key(), 0);
    e.type = SDL_QUIT; // an interrupt ends the demo like Escape
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    d.update();
    EXPECT_EQ(d.get_key(), 27);
    for (auto op : {d.spare0, d.spare1, d.spare2}) EXPECT_EQ(op(), 0);
}

TEST_F(Fullscreen, CloseGivesEverythingBackAndPostsQuit) {
    open();
    ui_window* w = fullscreen_driver_window();
    d.close();
    EXPECT_EQ(ui_window_id(w), 0u);
    EXPECT_EQ(d.input_caps(), 0);
    expect_all_released();
    bool quit = false;
    ui_msg m;
    while (ui_peek_message(&m)) quit |= m.message == UI_QUIT;
    EXPECT_TRUE(quit);
    const int32_t locks = counts().locks;
    d.blit(0, 0, make_source(2, 2), 0, 0, 2, 2);
    EXPECT_EQ(counts().locks, locks);
    // A second open after close, and an open over an open, each hold one of everything.
    open();
    open(640, 480);
    EXPECT_EQ(counts().objects, 1);
    EXPECT_EQ(counts().surfaces, 1);
    EXPECT_EQ(counts().libraries_loaded, 1);
}

// --- the shell's choice -----------------------------------------------------------

struct fatal_exit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The shell started as the demo starts it after the dialog said fullscreen,
// with no effects loaded and no scenes, so only the output is at stake.
class ShellFullscreen : public Fullscreen {
  protected:
    void SetUp() override {
        Fullscreen::SetUp();
        ASSERT_EQ(chdir(VELLUMINE_BUILD_DIR), 0); // data.dat and the song live there
        demo_use_list({});
        fatal_error_hook = [](const char* message) { throw fatal_exit(message); };
    }
    void TearDown() override {
        demo_shutdown();
        keep(frame), keep(scroller_strip), keep(small_frame);
        keep(frame_renderer), keep(small_renderer);
        demo_use_list(DEMO_LIST);
        fatal_error_hook = nullptr;
        Fullscreen::TearDown();
    }
    // demo_start's result, or the message it failed with.
    std::string start() {
        const demo_options options = {
            .driver = &FULLSCREEN_DRIVER,
            .setup_dialog = false,
            .start_timer = false,
            .clock = &clock,
        };
        try {
            return demo_start(&options, &loop) ? "started" : "quit";
        } catch (const fatal_exit& e) {
            return e.what();
        }
    }
    demo_clock clock{};
    demo_loop loop{};
};

TEST_F(ShellFullscreen, CardWithout320x240ShowsTheFrameCentredIn640x480) {
    const ddraw_test_mode card[] = {{640, 480, rgb565}, {800, 600, rgb565}};
    ddraw_test.only_extra_modes = true;
    ddraw_test.extra_modes = card;
    ddraw_test.extra_mode_count = 2;
    ASSERT_EQ(start(), "started");
    EXPECT_EQ(display, &FULLSCREEN_DRIVER);
    EXPECT_EQ(loop.mode_width, 640);
    EXPECT_EQ(loop.mode_height, 480);
    pixmap_fill_rect(frame, 0, 0, 320, 240, 0xFFFFFFFF);
    demo_pass(&loop);
    const std::vector<uint16_t> screen = screen16();
    ASSERT_EQ(screen.size(), 640u * 480u);
    EXPECT_EQ(screen[120 * 640 + 160], 0xF7DE);
    EXPECT_EQ(screen[359 * 640 + 479], 0xF7DE);
    EXPECT_EQ(screen[119 * 640 + 160], 0);
    EXPECT_EQ(screen[360 * 640 + 479], 0);
    EXPECT_EQ(screen[120 * 640 + 480], 0);
}

TEST_F(ShellFullscreen, WithoutDirectDrawTheGraphicsModeCannotOpen) {
    ddraw_test.no_library = true;
    // The usual line, then the driver's reason.
    EXPECT_EQ(start(), "Unable to open graphics mode!\n[DirectX] Unable to load ddraw.dll\n");
    EXPECT_EQ(display, &FULLSCREEN_DRIVER);
}

} // namespace
