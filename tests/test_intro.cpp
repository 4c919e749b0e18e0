// The intro on small pictures written into a scratch folder and read through
// the host device, driven by a clock record whose fields the tests set.
#include "effects/intro.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/mem.h"
#include "effects/effect.h"
#include "gif_writer.h"
#include "keep.h"
#include "scx_writer.h"
#include "vfs/stdio_device.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t bg = 0x00401010;    // dark blue
constexpr uint32_t black = 0xFF000000; // the frame as created

uint32_t word(rgb c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

// Logo pixel x cycles through these; the first is black, the last near-black.
const std::vector<rgb> logo_colours = {
    {0, 0, 0}, {255, 0, 0}, {0, 200, 100}, {255, 255, 255}, {0, 0, 1}};

// Greetings pixels differ from their neighbours, so a misplaced copy shows.
rgb greets_colour(int x, int y) {
    const int i = (x + 3 * y) % 251;
    return {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
}

indexed_image logo_picture(int w, int h) {
    indexed_image img{w, h, {}, logo_colours};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.index.push_back(uint8_t(x % logo_colours.size()));
    return img;
}

indexed_image greets_picture(int w, int h) {
    indexed_image img{w, h, {}, {}};
    for (int i = 0; i < 251; ++i) img.palette.push_back(greets_colour(i, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.index.push_back(uint8_t((x + 3 * y) % 251));
    return img;
}

// Frame f (0..9) opens only column f of its cell; frame 10 opens the whole cell.
scx_image mask_picture(int w, int h) {
    scx_image m{w, h, std::vector<uint8_t>(size_t(w) * h, 255)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int f = x / 16, k = x % 16;
            if (f == 10 || (f < 10 && k == f)) m.data[size_t(y) * w + x] = 0;
        }
    return m;
}

void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class Intro : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vellumine-intro-XXXXXX";
        dir = mkdtemp(tmpl);
        old = fs::current_path();
        fs::current_path(dir);
        fs::create_directories("data/intro");
        device_select(&stdio_device, 2);
        frame = create(320, 240, PIXMAP_CLEAR);
        write("data/intro/logo.gif", gif_encode(logo_picture(320, 4)));
        write("data/intro/greets.gif", gif_encode(greets_picture(320, 96)));
        write("data/intro/blowii.scx", scx_encode(mask_picture(176, 16)));
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // Most cases check the original's rules, which whole ticks keep.
    void load(scene_motion motion = MOTION_TICKS) {
        ASSERT_EQ(intro_load(&clock, frame, &strip, motion), 1);
    }
    // Steps sub-scene sub until it returns 0; the number of passes, or -1
    // when it is still going after limit passes.
    int run(int sub, int limit = 100000) {
        for (int pass = 1; pass <= limit; ++pass)
            if (!intro_step(sub)) return pass;
        return -1;
    }
    uint32_t at(int x, int y) const { return frame->pixels[y * 320 + x]; }
    std::vector<uint32_t> snapshot() const { return {frame->pixels, frame->pixels + 320 * 240}; }
    bool row_is(int y, uint32_t colour) const {
        for (int x = 0; x < 320; ++x)
            if (at(x, y) != colour) return false;
        return true;
    }
    // Frame rows from first on hold greetings rows from greets_row on.
    bool shows_greets(int first, int rows, int greets_row = 0) const {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 320; ++x)
                if ((at(x, first + y) & 0xFFFFFF) != word(greets_colour(x, greets_row + y)))
                    return false;
        return true;
    }
    void position(uint32_t p) { clock.music.position.store(p); }

    fs::path dir, old;
    pixmap* frame = nullptr;
    demo_clock clock{};
    strip_state strip{};
};

TEST_F(Intro, LoadTurnsTheScrollerOff) {
    strip.scroller_enabled = 1;
    load();
    EXPECT_EQ(strip.scroller_enabled, 0);
}

// Each damaged or too small asset fails the load instead of being read
// outside its pixels later.
struct bad_asset {
    const char* what;
    std::function<void()> spoil;
};

class IntroLoadFails : public Intro, public ::testing::WithParamInterface<bad_asset> {};

TEST_P(IntroLoadFails, ReturnsZero) {
    GetParam().spoil();
    EXPECT_EQ(intro_load(&clock, frame, &strip), 0);
}

std::vector<uint8_t> mask_file(int w, int h) {
    return scx_encode(mask_picture(w, h));
}

INSTANTIATE_TEST_SUITE_P(
    Assets, IntroLoadFails,
    ::testing::Values(
        bad_asset{"no_logo", [] { fs::remove("data/intro/logo.gif"); }},
        bad_asset{"no_greets", [] { fs::remove("data/intro/greets.gif"); }},
        bad_asset{"no_mask", [] { fs::remove("data/intro/blowii.scx"); }},
        bad_asset{"logo_not_a_gif",
                  [] { std::ofstream("data/intro/logo.gif") << "GIF89a but nothing else"; }},
        bad_asset{"logo_too_wide",
                  [] { write("data/intro/logo.gif", gif_encode(logo_picture(321, 4))); }},
        bad_asset{"logo_narrow",
                  [] { write("data/intro/logo.gif", gif_encode(logo_picture(160, 4))); }},
        bad_asset{"logo_too_tall",
                  [] { write("data/intro/logo.gif", gif_encode(logo_picture(320, 241))); }},
        bad_asset{"greets_narrow",
                  [] { write("data/intro/greets.gif", gif_encode(greets_picture(319, 96))); }},
        bad_asset{"greets_short",
                  [] { write("data/intro/greets.gif", gif_encode(greets_picture(320, 95))); }},
        bad_asset{"mask_narrow", [] { write("data/intro/blowii.scx", mask_file(175, 16)); }},
        bad_asset{"mask_short", [] { write("data/intro/blowii.scx", mask_file(176, 15)); }},
        bad_asset{"mask_cut",
                  [] {
                      std::vector<uint8_t> bytes = mask_file(176, 16);
                      bytes.pop_back();
                      write("data/intro/blowii.scx", bytes);
                  }}),
    [](const auto& info) { return std::string(info.param.what); });

// --- sub-scene 0: the curtain ---

TEST_F(Intro, CurtainCatchesUpOnTheRowsItSkipped) {
    load();
    const std::vector<uint32_t> start = snapshot();
    clock.frame_delta = 1.0f;
    EXPECT_EQ(intro_step(0), 1); // 0.75: less than a row, nothing drawn
    EXPECT_EQ(intro_step(0), 1); // 1.5, still nothing
    EXPECT_EQ(snapshot(), start);
    EXPECT_EQ(intro_step(0), 1); // one row: rows 0..1 and 238..239, edges 2 and 237
    for (int y = 0; y < 240; ++y) {
        const uint32_t want = y <= 1 || y >= 238 ? bg : y == 2 || y == 237 ? INTRO_EDGE : black;
        ASSERT_TRUE(row_is(y, want)) << y;
    }
    // At 2.25 with the last drawing at 1.5: less than a row again. Frame
    // delta 0 stops the curtain; a big one carries it to 5.25 at once, and
    // the next pass fills every row in between.
    clock.frame_delta = 0.0f;
    const std::vector<uint32_t> after_first = snapshot();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(intro_step(0), 1);
    clock.frame_delta = 4.0f;
    EXPECT_EQ(intro_step(0), 1);
    EXPECT_EQ(snapshot(), after_first);
    clock.frame_delta = 0.0f;
    EXPECT_EQ(intro_step(0), 1);
    for (int y = 0; y < 240; ++y) {
        const uint32_t want = y <= 4 || y >= 234 ? bg : y == 5 || y == 233 ? INTRO_EDGE : black;
        ASSERT_TRUE(row_is(y, want)) << y;
    }
}

TEST_F(Intro, CurtainEndsInBackgroundWithTheScrollerOn) {
    load();
    clock.frame_delta = 1.0f;
    const int passes = run(0);
    // 147 passes of 0.75 rows take it past row 110; the next one closes it.
    EXPECT_EQ(passes, 148);
    for (int y = 0; y < 240; ++y) ASSERT_TRUE(row_is(y, bg)) << y;
    EXPECT_EQ(strip.scroller_enabled, 1);
    EXPECT_EQ(strip.scroller_row, 110); // 147 * 0.75, truncated
}

TEST_F(Intro, CurtainWithAHugeDeltaStaysInsideTheFrame) {
    load();
    clock.frame_delta = 1000.0f;
    EXPECT_EQ(intro_step(0), 1); // jumps to row 750
    EXPECT_EQ(intro_step(0), 0);
    EXPECT_EQ(strip.scroller_row, 220); // the lowest row the strip fits at
}

// --- sub-scene 1: the logo fade ---

TEST_F(Intro, LogoFadesFromBackgroundToItsExactColours) {
    load();
    clock.frame_delta = 0.0f; // counted in passes, not time
    const std::vector<uint32_t> start = snapshot();
    ASSERT_EQ(intro_step(1), 1);
    for (int i = 0; i < 320 * 4; ++i) ASSERT_EQ(frame->pixels[i], bg) << i;
    for (int i = 320 * 4; i < 320 * 240; ++i) ASSERT_EQ(frame->pixels[i], start[i]) << i;

    for (int pass = 2; pass <= 65; ++pass) ASSERT_EQ(intro_step(1), 1) << pass;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 320; ++x) {
            const rgb c = logo_colours[size_t(x) % logo_colours.size()];
            // Black logo pixels stay the background blue; near-black fades.
            const uint32_t want = c == rgb{0, 0, 0} ? bg : word(c);
            ASSERT_EQ(at(x, y), want) << x << "," << y;
        }
    const std::vector<uint32_t> last = snapshot();
    EXPECT_EQ(intro_step(1), 0);
    EXPECT_EQ(snapshot(), last);
}

TEST_F(Intro, LogoFadeMovesEveryComponentTowardsTheLogo) {
    load();
    uint32_t previous = bg;
    for (int pass = 1; pass <= 65; ++pass) {
        intro_step(1);
        const uint32_t now = at(3, 0); // white
        for (int shift = 0; shift < 24; shift += 8)
            ASSERT_GE((now >> shift) & 0xFF, (previous >> shift) & 0xFF) << pass;
        EXPECT_EQ(at(0, 0), bg);
        previous = now;
    }
    EXPECT_EQ(previous, 0xFFFFFFu);
}

// --- sub-scene 2: the mask reveal ---

TEST_F(Intro, RevealWaitsForTheSongThenDrawsCellZeroWithFrameOne) {
    load();
    clock.frame_delta = 1.0f;
    const std::vector<uint32_t> start = snapshot();
    for (const uint32_t p : {0u, 1u, 2u}) {
        position(p);
        EXPECT_EQ(intro_step(2), 1);
    }
    EXPECT_EQ(snapshot(), start);

    position(3);
    EXPECT_EQ(intro_step(2), 1);
    // Frame 1 of the mask opens column 1 of the cell only.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool opened = x == 1 && y >= 130 && y < 146;
            const uint32_t want = opened ? word(greets_colour(1, y - 130)) : start[y * 320 + x];
            ASSERT_EQ(at(x, y) & (opened ? 0xFFFFFFu : 0xFFFFFFFFu), want) << x << "," << y;
        }
}

TEST_F(Intro, RevealShowsTheWholePictureAndTimesTheSeventhRow) {
    load();
    position(3);
    clock.frame_delta = 1.0f;
    const std::vector<uint32_t> start = snapshot();
    // The last cell (139, seventh row) starts at -138 and runs to 11 at 0.25 a pass.
    EXPECT_EQ(run(2), 597);
    EXPECT_TRUE(shows_greets(130, 96));
    for (int i = 226 * 320; i < 240 * 320; ++i) ASSERT_EQ(frame->pixels[i], start[i]) << i;
    for (int i = 0; i < 130 * 320; ++i) ASSERT_EQ(frame->pixels[i], start[i]) << i;
}

// --- sub-scenes 3 and 4: the slides ---

TEST_F(Intro, GreetingsSlideByPassesNotTime) {
    load();
    for (const uint32_t p : {0u, 5u}) {
        position(p);
        EXPECT_EQ(intro_step(3), 1);
    }
    EXPECT_FALSE(shows_greets(130, 1)); // nothing drawn yet
    position(6);
    clock.frame_delta = 0.0f; // the offset still moves 0.1 a pass
    for (int i = 0; i < 25; ++i) EXPECT_EQ(intro_step(3), 1);
    // The last pass drew at offset 2.4: rows 130, 131 cleared, the picture from 132.
    EXPECT_TRUE(row_is(130, bg));
    EXPECT_TRUE(row_is(131, bg));
    EXPECT_TRUE(shows_greets(132, 96));

    clock.frame_delta = 1.0f;
    EXPECT_GT(run(3), 0);
    for (int y = 130; y < 240; ++y) ASSERT_TRUE(row_is(y, bg)) << y; // slid out of the frame
}

TEST_F(Intro, StripSlidesDownToRow210) {
    load();
    strip.scroller_row = 111;
    position(6);
    EXPECT_EQ(intro_step(3), 1); // takes the strip's row
    EXPECT_EQ(intro_step(4), 1);
    EXPECT_EQ(strip.scroller_row, 111); // waits for position 7
    position(7);
    clock.frame_delta = 1.0f;
    int previous = strip.scroller_row, passes = 0;
    while (intro_step(4)) {
        ASSERT_GE(strip.scroller_row, previous);
        ASSERT_LE(strip.scroller_row, 220);
        previous = strip.scroller_row;
        ASSERT_LT(++passes, 10000);
    }
    EXPECT_EQ(strip.scroller_row, 210);
    for (int y = 110; y < 240; ++y) ASSERT_TRUE(row_is(y, bg)) << y;
}

TEST_F(Intro, OtherSubScenesDoNothing) {
    load();
    const std::vector<uint32_t> start = snapshot();
    EXPECT_EQ(intro_step(5), 1);
    EXPECT_EQ(intro_step(-1), 1);
    EXPECT_EQ(snapshot(), start);
}

// The whole intro in order, as the shell plays it, then once more after the
// sequence wraps around: nothing is reset.
TEST_F(Intro, WholeRunAndWrapAround) {
    load();
    clock.frame_delta = 1.0f;
    position(0);
    EXPECT_GT(run(0), 0);
    EXPECT_GT(run(1), 0);
    EXPECT_EQ(run(2, 50), -1); // the song is not there yet
    position(3);
    EXPECT_GT(run(2), 0);
    position(6);
    EXPECT_GT(run(3), 0);
    position(7);
    EXPECT_GT(run(4), 0);
    EXPECT_EQ(strip.scroller_row, 210);

    // Wrapped: the curtain closes at once, the next three have nothing left,
    // and the strip slides down again from the curtain row.
    position(9);
    frame->pixels[1000] = 0x123456;
    EXPECT_EQ(intro_step(0), 0);
    EXPECT_TRUE(row_is(3, bg));
    EXPECT_EQ(strip.scroller_row, 110);
    EXPECT_EQ(intro_step(1), 0);
    EXPECT_EQ(intro_step(2), 0);
    EXPECT_EQ(intro_step(3), 0);
    EXPECT_EQ(intro_step(4), 1);
    EXPECT_GT(strip.scroller_row, 110);
    EXPECT_GT(run(4), 0);
    EXPECT_EQ(strip.scroller_row, 210);
}

// --- by the song's time ---

// At one pass a tick the song's time steps the fade and the slides exactly
// as the original's passes did: the same pictures and strip rows, pass for
// pass, through sub-scenes 1, 3 and 4.
TEST_F(Intro, SongTimeAtOnePassATickIsThePassRule) {
    std::vector<std::vector<uint32_t>> pictures[2];
    std::vector<int> rows[2];
    for (const scene_motion m : {MOTION_TICKS, MOTION_SMOOTH}) {
        frame = create(320, 240, PIXMAP_CLEAR);
        strip = {};
        if (m == MOTION_TICKS) {
            // Replaced by the next load: out of the leak checker's sight.
            const replaced_loads replaced;
            load(m);
        } else {
            load(m);
        }
        clock.frame_delta = 1.0f;
        for (const auto& [sub, p] : {std::pair{1, 0u}, {3, 6u}, {4, 7u}}) {
            position(p);
            for (int pass = 0; pass < 100000 && intro_step(sub); ++pass) {
                pictures[m].push_back(snapshot());
                rows[m].push_back(strip.scroller_row);
            }
        }
    }
    EXPECT_GT(pictures[MOTION_TICKS].size(), 200u);
    EXPECT_TRUE(pictures[MOTION_TICKS] == pictures[MOTION_SMOOTH]);
    EXPECT_EQ(rows[MOTION_TICKS], rows[MOTION_SMOOTH]);
}

// At any pass rate the fade, the greetings' slide and the strip's slide take
// the same song time, within a pass and a tick, and the fade still ends on
// the logo's exact colours. The pass rate changes only how finely they step.
class IntroRate : public Intro, public ::testing::WithParamInterface<int> {
  protected:
    // Passes at fps a second until sub-scene sub ends: the song time, in
    // ticks, from its first pass to its last.
    double song_ticks(int sub, int fps) {
        int64_t shown = 0, first = -1, last = 0;
        for (int64_t n = 1; n < 1000000; ++n) {
            const int64_t next = n * 48000 / fps;
            clock.frame_delta = float(double(next - shown) / double(CLOCK_TICK_FRAMES));
            shown = next;
            if (first < 0) first = shown;
            if (!intro_step(sub)) break;
            last = shown;
        }
        return double(last - first) / double(CLOCK_TICK_FRAMES);
    }
};

TEST_P(IntroRate, FadeAndSlidesTakeTheSameSongTime) {
    const int fps = GetParam();
    const double pass_ticks = 48000.0 / fps / double(CLOCK_TICK_FRAMES);
    double at_ticks[3] = {}, at_rate[3] = {};
    for (const bool reference : {true, false}) {
        frame = create(320, 240, PIXMAP_CLEAR);
        strip = {};
        if (reference) {
            // Replaced by the next load: out of the leak checker's sight.
            const replaced_loads replaced;
            load(MOTION_SMOOTH);
        } else {
            load(MOTION_SMOOTH);
        }
        double* out = reference ? at_ticks : at_rate;
        clock.frame_delta = 1.0f;
        int i = 0;
        for (const auto& [sub, p] : {std::pair{1, 0u}, {3, 6u}, {4, 7u}}) {
            position(p);
            // The reference: one tick a pass, the original's own rate.
            out[i++] = reference ? double(run(sub) - 1) : song_ticks(sub, fps);
            if (sub == 1) {
                for (int x = 0; x < 5; ++x) {
                    const rgb c = logo_colours[size_t(x)];
                    ASSERT_EQ(at(x, 0), (c == rgb{0, 0, 0} ? bg : word(c))) << x;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(at_rate[i], at_ticks[i], pass_ticks + 1.0) << "sub-scene " << (i ? 2 + i : 1);
    EXPECT_EQ(strip.scroller_row, 210);
}

INSTANTIATE_TEST_SUITE_P(Rates, IntroRate, ::testing::Values(20, 25, 30, 50, 60, 75, 120, 144, 240),
                         [](const auto& info) { return "fps" + std::to_string(info.param); });

} // namespace
