// The scroller on texts written into a scratch folder and read through the
// host device, driven by a clock record whose frame delta the tests set.
#include "effects/scroller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/strip_check.h"
#include "image/font.h"
#include "keep.h"
#include "sound/scene_time.h"
#include "vfs/stdio_device.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t white = 0xFFFFFF, red = 0x4040FF, green = 0x40FF40, blue = 0xFF4040;
constexpr uint32_t black = 0xFF000000; // the strip as created
// Where a character drawn into the margin stands after the pass that brought
// it in.
constexpr int newest = SCROLLER_VISIBLE - 1;

class Scroller : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vellumine-scroller-XXXXXX";
        dir = mkdtemp(tmpl);
        old = fs::current_path();
        fs::current_path(dir);
        device_select(&stdio_device, 2);
        strip = create(330, 20, PIXMAP_CLEAR);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void load(const std::string& text) {
        fs::create_directories("data");
        std::ofstream("data/scroll.txt", std::ios::binary) << text;
        ASSERT_EQ(scroller_load(&clock, strip, motion), 1);
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) scroller_step();
    }
    // Passes of less than a tenth of a pixel's count each, until the next
    // character has come in. Its coming in clears the margin, and with it a
    // mark on the margin's bottom line, which the moves leave alone. The
    // character then stands one pixel left of the margin: the strip moves on
    // once as it comes in.
    void next_character() {
        clock.frame_delta = 0.125f;
        uint32_t& mark = strip->pixels[18 * 330 + 329];
        mark = 0x123456;
        for (int n = 0; n < 10000 && mark == 0x123456; ++n) scroller_step();
        ASSERT_NE(mark, 0x123456u) << "no character came in";
    }
    uint32_t at(int x, int y) const { return strip->pixels[y * strip->width + x]; }
    bool lit(int x, int y) const { return (at(x, y) & 0xFFFFFF) != 0; }
    bool margin_blank() const {
        for (int y = 1; y < 18; ++y)
            for (int x = newest; x < 330; ++x)
                if (lit(x, y)) return false;
        return true;
    }
    // The glyph rows of the newest character's place; each lit pixel shows as '#'.
    std::string margin() const {
        std::string s;
        for (int y = SCROLLER_TEXT_Y; y < SCROLLER_TEXT_Y + 8; ++y) {
            for (int x = newest; x < newest + 10; ++x) s += lit(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    static std::string glyph(char c) {
        pixmap* pm = create(330, 20, 0);
        for (int i = 0; i < 330 * 20; ++i) pm->pixels[i] = 0;
        glyph_draw(pm, 320, SCROLLER_TEXT_Y, white, c);
        std::string s;
        for (int y = SCROLLER_TEXT_Y; y < SCROLLER_TEXT_Y + 8; ++y) {
            for (int x = 320; x < 330; ++x) s += pm->pixels[y * 330 + x] ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    // The colour of the glyph in the margin (0 when nothing is drawn).
    uint32_t ink() const {
        for (int y = SCROLLER_TEXT_Y; y < SCROLLER_TEXT_Y + 8; ++y)
            for (int x = newest; x < newest + 10; ++x)
                if (lit(x, y)) return at(x, y);
        return 0;
    }

    // Rows the text never draws on get a pattern of their own, so that even
    // a strip with no glyph in view shows how far it moved.
    void mark_empty_rows() {
        uint32_t h = 12345;
        for (int y : {1, 2, 3, 4, 5, 15, 16, 17})
            for (int x = 0; x < 330; ++x) {
                h = h * 1103515245u + 12345u;
                strip->pixels[y * 330 + x] = 0xFF000000u | (h >> 8);
            }
    }

    fs::path dir, old;
    pixmap* strip = nullptr;
    demo_clock clock{};
    // Most cases check the original's rules, which whole ticks keep.
    scene_motion motion = MOTION_TICKS;
};

TEST_F(Scroller, LoadDrawsTheFrameLines) {
    load("A");
    for (int x = 0; x < 330; ++x) {
        EXPECT_EQ(at(x, 0), white);
        EXPECT_EQ(at(x, 19), white);
        EXPECT_EQ(at(x, 10), black);
    }
}

TEST_F(Scroller, MissingTextFailsTheLoad) {
    EXPECT_EQ(scroller_load(&clock, strip, motion), 0); // no data folder at all
}

// Rows 1 to 17 move left; rows 0, 18 and 19 stay.
TEST_F(Scroller, ShiftMovesTheMiddleRowsOnly) {
    load("A");
    strip->pixels[17 * 330 + 100] = 0x123456;
    strip->pixels[1 * 330 + 100] = 0x123457;
    strip->pixels[18 * 330 + 100] = 0x654321;
    clock.frame_delta = 0.125f;
    passes(1); // the first pass moves at once
    EXPECT_EQ(at(99, 17), 0x123456u);
    EXPECT_EQ(at(99, 1), 0x123457u);
    EXPECT_EQ(at(100, 18), 0x654321u);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 0), white);
    clock.frame_delta = 0.0f;
    passes(3); // no time, no move
    EXPECT_EQ(at(99, 17), 0x123456u);
}

// One pixel for every 0.8 counted at 0.7 a tick, however the ticks come:
// what a pass counts short of a step carries to the next. Eight ticks move
// the strip seven steps, and once more at the start.
struct carry_case {
    float delta;
    int passes;
};

class Carry : public Scroller, public ::testing::WithParamInterface<carry_case> {};

TEST_P(Carry, MovesAddUpWhateverThePassRate) {
    load("A");
    strip->pixels[10 * 330 + 100] = 0x123456;
    clock.frame_delta = GetParam().delta;
    passes(GetParam().passes);
    EXPECT_EQ(at(92, 10), 0x123456u);
}

INSTANTIATE_TEST_SUITE_P(Deltas, Carry,
                         ::testing::Values(carry_case{0.25f, 32}, carry_case{0.5f, 16},
                                           carry_case{1.0f, 8}, carry_case{2.0f, 4},
                                           carry_case{4.0f, 2}, carry_case{8.0f, 1}),
                         [](const auto& info) {
                             return "passes" + std::to_string(info.param.passes);
                         });

// The first character comes in on the pass that counts past 8.0 at 0.7 a
// tick, whatever the frame delta.
struct first_char_case {
    float delta;
    int pass; // the pass that draws it
};

class FirstCharacter : public Scroller, public ::testing::WithParamInterface<first_char_case> {};

TEST_P(FirstCharacter, ComesAfterTheInitialCount) {
    load("H");
    const float delta = GetParam().delta;
    const int pass = GetParam().pass;
    EXPECT_LE(float(pass - 1) * delta * 7.0f, 80.0f); // in tenths, exactly
    EXPECT_GT(float(pass) * delta * 7.0f, 80.0f);
    clock.frame_delta = delta;
    passes(pass - 1);
    EXPECT_TRUE(margin_blank());
    passes(1);
    EXPECT_EQ(margin(), glyph('H'));
    EXPECT_EQ(ink(), white);
}

INSTANTIATE_TEST_SUITE_P(Deltas, FirstCharacter,
                         ::testing::Values(first_char_case{1.0f, 12}, first_char_case{0.5f, 23},
                                           first_char_case{2.0f, 6}, first_char_case{4.0f, 3}),
                         [](const auto& info) { return "pass" + std::to_string(info.param.pass); });

struct colour_case {
    const char* text;
    int before;      // characters printed before the X
    uint32_t colour; // of the X
};

class ColourCommand : public Scroller, public ::testing::WithParamInterface<colour_case> {};

TEST_P(ColourCommand, PicksAndClampsTheColour) {
    load(GetParam().text);
    for (int i = 0; i <= GetParam().before; ++i) next_character();
    EXPECT_EQ(margin(), glyph('X'));
    EXPECT_EQ(ink(), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ColourCommand,
                         ::testing::Values(colour_case{"@c2 X", 0, green},
                                           colour_case{"@c1 X", 0, red},
                                           colour_case{"@c9 X", 0, blue},
                                           colour_case{"@c1 A@c-1 X", 1, white},
                                           // The number ends at the first space: none, so white.
                                           colour_case{"@c1 A@c  3 X", 4, white},
                                           // Only its first seven characters count.
                                           colour_case{"@c123456789012 X", 0, blue}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Scroller, UnderlineSpansTheGlyphAndTwoMore) {
    load("@uAB@uC");
    for (const char c : {'A', 'B'}) {
        SCOPED_TRACE(c);
        next_character();
        EXPECT_EQ(margin(), glyph(c));
        for (int x = newest; x < 330; ++x)
            EXPECT_EQ(at(x, SCROLLER_UNDERLINE), x <= newest + 6 + 1 ? white : 0u) << x;
    }
    next_character();
    EXPECT_EQ(margin(), glyph('C'));
    for (int x = newest; x < 330; ++x) EXPECT_EQ(at(x, SCROLLER_UNDERLINE), 0u) << x;
}

TEST_F(Scroller, WideGlyphUnderlineFillsTheMargin) {
    load("@uM");
    next_character();
    for (int x = newest; x < 330; ++x) EXPECT_EQ(at(x, SCROLLER_UNDERLINE), white) << x;
}

TEST_F(Scroller, TwoAtSignsPrintOne) {
    load("@@x");
    next_character();
    EXPECT_EQ(margin(), glyph('@'));
    next_character();
    EXPECT_EQ(margin(), glyph('x'));
}

// A line feed draws nothing, yet the strip moves on as it comes in and once
// after, as for any character: B stands two pixels further on than it would
// straight after A. A, 6 wide, moves the strip 7 steps of 0.8 as it comes out.
TEST_F(Scroller, LineFeedDrawsNothingAndLeavesAGap) {
    for (const bool feed : {false, true}) {
        SCOPED_TRACE(feed);
        load(feed ? "A\nB" : "AB");
        next_character();
        EXPECT_EQ(margin(), glyph('A'));
        strip->pixels[10 * 330 + 200] = 0x123456;
        if (feed) {
            next_character();
            EXPECT_TRUE(margin_blank());
            EXPECT_EQ(at(200 - 7 - 1, 10), 0x123456u);
        }
        next_character();
        EXPECT_EQ(margin(), glyph('B'));
        EXPECT_EQ(at(feed ? 189 : 191, 10), 0x123456u);
    }
}

TEST_F(Scroller, TextStartsOverAfterItsLastByte) {
    load("AB");
    next_character();
    next_character();
    EXPECT_EQ(margin(), glyph('B'));
    next_character();
    EXPECT_EQ(margin(), glyph('A'));
}

// Colour and underline outlive the end of the text.
TEST_F(Scroller, StateCarriesAcrossTheWrap) {
    load("@uA@c2 B");
    next_character();
    EXPECT_EQ(ink(), white);
    EXPECT_EQ(at(newest, SCROLLER_UNDERLINE), white);
    next_character();
    EXPECT_EQ(margin(), glyph('B'));
    next_character(); // the underline toggles off again; the colour stays
    EXPECT_EQ(margin(), glyph('A'));
    EXPECT_EQ(ink(), green);
    EXPECT_EQ(at(newest, SCROLLER_UNDERLINE), 0u);
}

// A command right after another is printed, not obeyed.
TEST_F(Scroller, NoCommandRightAfterACommand) {
    load("@c2 @uA");
    next_character();
    EXPECT_EQ(margin(), glyph('@'));
    EXPECT_EQ(ink(), green);
    next_character();
    EXPECT_EQ(margin(), glyph('u'));
    EXPECT_EQ(at(newest, SCROLLER_UNDERLINE), 0u);
}

// Texts that end inside a command, or are empty, go round the ring without
// leaving the buffer; the frame lines stay whole.
TEST_F(Scroller, DamagedTextsStayInside) {
    for (const char* text : {"", "@", "@c", "@c5", "@u", "@cccccccccccccccccccc", "\xFF\x80@"}) {
        SCOPED_TRACE(text);
        load(text);
        for (int i = 0; i < 20; ++i) next_character();
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(at(x, 0), white);
            ASSERT_EQ(at(x, 19), white);
        }
    }
}

TEST_F(Scroller, CommandCutOffAtTheEndWrapsToTheStart) {
    load("Z@");
    next_character();
    EXPECT_EQ(margin(), glyph('Z'));
    next_character(); // "@" then "Z" from the start: an unknown command
    EXPECT_EQ(margin(), glyph('Z'));
}

// Following the strip from pass to pass, as a viewer sees it: each image is
// the one before moved left by some pixels, with new columns on the right.
// The columns that come into view, read back glyph by glyph, must be the
// text's glyphs, each whole, in order, at any pass rate.

// A text that loops several times in a run and uses every command.
constexpr char strip_text[] =
    "@c1 Hello @c2 and welcome@c0 , @uFennow 9@u in Sweden!\n@c3 small demo@c0 ... @@ Wq|i";
// What it prints; blanks only space the glyphs.
constexpr char strip_printed[] = "Hello and welcome, Fennow 9 in Sweden! small demo... @ Wq|i";

constexpr int strip_seconds = 40; // of clock: about 2857 ticks
constexpr int strip_ticks = strip_seconds * 1000 / CLOCK_TICK_MS;

// A pass's ticks: a steady pass rate as the capture tool gives them, or a
// clock that jumps by 0 to 4 ticks a pass.
struct clock_case {
    const char* name;
    int fps;       // 0: jumps
    uint32_t seed; // of the jumps
};

void PrintTo(const clock_case& c, std::ostream* os) {
    *os << c.name;
}

class StripCheck : public Scroller, public ::testing::WithParamInterface<clock_case> {
  protected:
    using column = strip_check::column;
    using follower = strip_check::follower;

    void start(follower* f) const { f->start(strip->pixels, strip->width); }
    bool follow(follower* f) const { return f->follow(strip->pixels, strip->width); }

    // Runs the clock's passes up to strip_ticks (fps -1: one tick a pass);
    // calls back after each pass with the ticks so far.
    template <class F> void run(const clock_case& k, F after_pass) {
        uint32_t rng = k.seed;
        int64_t ticks = 0;
        for (int64_t n = 1; ticks < strip_ticks; ++n) {
            int64_t next;
            if (k.fps > 0) {
                next = n * 1000 / (int64_t(k.fps) * CLOCK_TICK_MS);
            } else if (k.fps < 0) {
                next = n;
            } else {
                rng = rng * 1103515245u + 12345u;
                next = ticks + (rng >> 16) % 5;
            }
            next = std::min<int64_t>(next, strip_ticks);
            clock.frame_delta = float(next - ticks);
            ticks = next;
            scroller_step();
            after_pass(ticks);
        }
    }
};

TEST_P(StripCheck, EveryGlyphComesIntoViewWholeAndOnTime) {
    std::string want; // the glyphs that show
    for (const char* p = strip_printed; *p; ++p) {
        if (*p == ' ') continue;
        // The read back splits the tape at blank columns.
        for (const column m : strip_check::glyph_columns(*p))
            ASSERT_NE(m, 0) << "a gap inside " << *p;
        want += *p;
    }
    // The page's run reads its glyphs out of the text as the scroller does.
    ASSERT_EQ(strip_check::printed_glyphs(reinterpret_cast<const uint8_t*>(strip_text),
                                          sizeof strip_text - 1),
              want);

    // How far the strip has moved after each tick at one tick a pass.
    std::vector<int64_t> steady(strip_ticks + 1, -1);
    load(strip_text);
    mark_empty_rows();
    follower ref;
    start(&ref);
    steady[0] = 0;
    run({"steady", -1, 0}, [&](int64_t t) {
        if (follow(&ref)) steady[size_t(t)] = ref.moved;
    });
    ASSERT_EQ(steady[strip_ticks], ref.moved) << "lost the strip at one tick a pass";

    strip = create(330, 20, PIXMAP_CLEAR);
    load(strip_text);
    mark_empty_rows();
    follower f;
    start(&f);
    int64_t passes = 0, lost_at = -1, worst = 0, worst_at = 0;
    run(GetParam(), [&](int64_t t) {
        ++passes;
        if (lost_at >= 0) return;
        if (!follow(&f)) lost_at = passes;
        const int64_t off = std::abs(f.moved - steady[size_t(t)]);
        if (off > worst) worst = off, worst_at = t;
    });
    ASSERT_LT(lost_at, 0) << "pass " << lost_at << ": the strip is not the image before moved left";

    const std::string got = strip_check::read_back(f.tape, want);
    std::string expected;
    for (size_t i = 0; i < got.size(); ++i) expected += want[i % want.size()];
    EXPECT_GE(got.size(), 2 * want.size()) << "the text did not go round twice: " << got;
    EXPECT_EQ(got, expected) << "glyphs read back from the strip";
    EXPECT_LE(worst, 1) << "after " << worst_at << " ticks the strip stood " << worst
                        << " pixels from where one tick a pass takes it";
}

INSTANTIATE_TEST_SUITE_P(Clocks, StripCheck,
                         ::testing::Values(clock_case{"fps20", 20, 0}, clock_case{"fps25", 25, 0},
                                           clock_case{"fps30", 30, 0}, clock_case{"fps50", 50, 0},
                                           clock_case{"fps60", 60, 0}, clock_case{"fps75", 75, 0},
                                           clock_case{"fps144", 144, 0},
                                           clock_case{"fps240", 240, 0}, clock_case{"jumps1", 0, 1},
                                           clock_case{"jumps2", 0, 2}, clock_case{"jumps3", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// As the page checks its frames: the strip as the scroller leaves it, and a
// stall that moves it past what the follower looks for begins a stretch that
// reads on from wherever in the text it stands. A column cut from a glyph
// shows.
TEST_F(StripCheck, StallsBeginStretchesAndACutColumnShows) {
    load(strip_text);
    const std::string want = strip_check::printed_glyphs(
        reinterpret_cast<const uint8_t*>(strip_text), sizeof strip_text - 1);
    follower f;
    start(&f);
    int begun = 0;
    for (int pass = 1; pass < 3000; ++pass) {
        clock.frame_delta = pass % 1000 == 0 ? 333.0f : 1.0f;
        scroller_step();
        if (!follow(&f)) start(&f), ++begun;
    }
    EXPECT_EQ(begun, 2);
    ASSERT_EQ(f.stretches.size(), 3u);
    const strip_check::verdict v = strip_check::check(f, want);
    EXPECT_EQ(v.fault, "");
    EXPECT_GE(v.glyphs, 2 * want.size());

    size_t x = f.stretches[1] - 300;
    while (!f.tape[x]) ++x;
    f.tape[x] = 0;
    EXPECT_NE(strip_check::check(f, want).fault, "");
}

// The same ticks give the same strip, whether they come a tick a pass or all
// in one pass: a stall long enough to run characters through unseen too.
class Stall : public Scroller, public ::testing::WithParamInterface<int> {};

TEST_P(Stall, EndsWhereATickAPassEnds) {
    const int ticks = GetParam();
    std::vector<uint32_t> steady, stalled;
    for (const bool stall : {false, true}) {
        strip = create(330, 20, PIXMAP_CLEAR);
        load(strip_text);
        clock.frame_delta = 1.0f;
        passes(40); // a character under way
        clock.frame_delta = stall ? float(ticks) : 1.0f;
        passes(stall ? 1 : ticks);
        (stall ? stalled : steady).assign(strip->pixels, strip->pixels + 330 * 20);
    }
    EXPECT_TRUE(steady == stalled);
}

INSTANTIATE_TEST_SUITE_P(Ticks, Stall, ::testing::Values(3, 100, 600, 5000, 100000));

// By the song's exact time, as the capture gives it: pass n shows the song
// at n / fps, to the audio frame. Every glyph still comes into view whole and
// in order, every pass moves the strip by a steady count (at 60 a second 1
// or 2 pixels, at 144 0 or 1: never the 3 or 4 of the whole ticks), and the
// strip stands within a pixel of where one tick a pass takes it.
struct smooth_case {
    int fps;
    int least, most; // pixels a pass
};

void PrintTo(const smooth_case& c, std::ostream* os) {
    *os << c.fps << " fps";
}

class SmoothStrip : public Scroller, public ::testing::WithParamInterface<smooth_case> {
  protected:
    // Song frames of pass n at fps passes a second, up to the run's end.
    template <class F> void run(int fps, F after_pass) {
        constexpr int64_t end = int64_t(strip_ticks) * CLOCK_TICK_FRAMES;
        int64_t shown = 0;
        for (int64_t n = 1; shown < end; ++n) {
            const int64_t next = std::min(n * 48000 / fps, end);
            clock.frame_delta = float(double(next - shown) / double(CLOCK_TICK_FRAMES));
            shown = next;
            scroller_step();
            after_pass(shown);
        }
    }
};

TEST_P(SmoothStrip, GlyphsWholeAndEveryPassMovesEvenly) {
    motion = MOTION_SMOOTH;
    const std::string want = strip_check::printed_glyphs(
        reinterpret_cast<const uint8_t*>(strip_text), sizeof strip_text - 1);

    // Where one tick a pass takes the strip, by the tick.
    std::vector<int64_t> steady(strip_ticks + 1, 0);
    load(strip_text);
    for (int t = 1; t <= strip_ticks; ++t) {
        clock.frame_delta = 1.0f;
        scroller_step();
        steady[size_t(t)] = scroller_moves();
    }

    strip = create(330, 20, PIXMAP_CLEAR);
    load(strip_text);
    mark_empty_rows();
    strip_check::follower f;
    f.start(strip->pixels, strip->width);
    int64_t passes = 0, lost_at = -1, least = 1 << 30, most = 0, before = 0, worst = 0;
    run(GetParam().fps, [&](int64_t shown) {
        ++passes;
        const int64_t moves = scroller_moves() - before;
        before = scroller_moves();
        least = std::min(least, moves), most = std::max(most, moves);
        if (lost_at < 0 && !f.follow(strip->pixels, strip->width)) lost_at = passes;
        // Between two ticks the strip lies between where they take it.
        const auto t = size_t(shown / CLOCK_TICK_FRAMES);
        const int64_t lo = steady[t], hi = steady[std::min(t + 1, steady.size() - 1)];
        worst = std::max({worst, lo - scroller_moves(), scroller_moves() - hi});
    });
    ASSERT_LT(lost_at, 0) << "pass " << lost_at << ": the strip is not the image before moved left";
    EXPECT_EQ(f.moved, scroller_moves()) << "the strip moved as far as the scroller says";
    const strip_check::verdict v = strip_check::check(f, want);
    EXPECT_EQ(v.fault, "");
    EXPECT_GE(v.glyphs, 2 * want.size()) << "the text did not go round twice";
    EXPECT_GE(least, GetParam().least);
    EXPECT_LE(most, GetParam().most);
    EXPECT_LE(worst, 0) << "the strip left the span of the ticks around it";
}

// The bounds follow from the speeds: each character's pixels over its time
// is 1.04 to 1.46 pixels a 60th of a second.
INSTANTIATE_TEST_SUITE_P(Rates, SmoothStrip,
                         ::testing::Values(smooth_case{20, 3, 5}, smooth_case{25, 2, 4},
                                           smooth_case{30, 2, 3}, smooth_case{50, 1, 2},
                                           smooth_case{60, 1, 2}, smooth_case{75, 0, 2},
                                           smooth_case{120, 0, 1}, smooth_case{144, 0, 1},
                                           smooth_case{240, 0, 1}),
                         [](const auto& info) { return "fps" + std::to_string(info.param.fps); });

// The same song time gives the same strip however the passes split it, a
// stall long enough to run characters through unseen included.
class SmoothStall : public Scroller, public ::testing::WithParamInterface<int> {};

TEST_P(SmoothStall, EndsWhereATickAPassEnds) {
    motion = MOTION_SMOOTH;
    const int ticks = GetParam();
    std::vector<uint32_t> steady, stalled;
    for (const bool stall : {false, true}) {
        strip = create(330, 20, PIXMAP_CLEAR);
        load(strip_text);
        clock.frame_delta = 1.0f;
        passes(40); // a character under way
        clock.frame_delta = stall ? float(ticks) : 1.0f;
        passes(stall ? 1 : ticks);
        (stall ? stalled : steady).assign(strip->pixels, strip->pixels + 330 * 20);
    }
    EXPECT_TRUE(steady == stalled);
}

INSTANTIATE_TEST_SUITE_P(Ticks, SmoothStall, ::testing::Values(3, 100, 600, 5000, 100000));

// A character comes in when the one before has had its time, and moves in
// from the margin by its share: never two pixels at once at one tick a pass.
TEST_F(Scroller, SmoothCharacterComesInWhenTheOneBeforeHasHadItsTime) {
    motion = MOTION_SMOOTH;
    load("H");
    clock.frame_delta = 1.0f;
    // The initial count of 8.0 at 0.7 a tick: in on the twelfth tick.
    passes(11);
    EXPECT_TRUE(margin_blank());
    int64_t before = scroller_moves();
    passes(1);
    EXPECT_EQ(ink(), white);
    for (int i = 0; i < 200; ++i) {
        passes(1);
        EXPECT_LE(scroller_moves() - before, 2) << i;
        EXPECT_GE(scroller_moves() - before, 1) << i;
        before = scroller_moves();
    }
}

// The demo's own tick clock started near 2^24 ticks (65 hours), where its
// float stops counting single ticks, and at 1000 hours: the strip keeps
// moving at its pace through both clocks the scenes can be handed.
struct long_run_case {
    scene_motion motion;
    int32_t start; // ticks
};

void PrintTo(const long_run_case& c, std::ostream* os) {
    *os << (c.motion == MOTION_TICKS ? "ticks" : "smooth") << " from " << c.start;
}

class LongRun : public Scroller, public ::testing::WithParamInterface<long_run_case> {};

TEST_P(LongRun, TheStripMovesOnPast2To24Ticks) {
    motion = GetParam().motion;
    clock_set_simulated(1);
    ASSERT_EQ(clock_timer_start(), 1);
    demo_clock& ticks = *clock_get();
    ticks.ticks.store(float(GetParam().start));
    ticks.tick_count.store(GetParam().start);
    clock_update();
    demo_clock scenes{};
    scene_time t;
    scene_time_start(&t, &scenes);
    auto scene_pass = [&] {
        clock_update();
        scene_time_show(&t, &scenes, &ticks,
                        int64_t(ticks.tick_count.load()) * int64_t(CLOCK_TICK_FRAMES));
    };
    scene_pass();
    fs::create_directories("data");
    std::ofstream("data/scroll.txt", std::ios::binary) << strip_text;
    ASSERT_EQ(scroller_load(motion == MOTION_TICKS ? &ticks : &scenes, strip, motion), 1);
    for (int pass = 0; pass < 400; ++pass) {
        clock_advance(1, nullptr);
        scene_pass();
        scroller_step();
    }
    clock_timer_stop();
    clock_set_simulated(0);
    // 0.7 / 0.8 of a pixel a tick, and two more a character.
    EXPECT_GE(scroller_moves(), 350);
    EXPECT_LE(scroller_moves(), 600);
}

INSTANTIATE_TEST_SUITE_P(Clocks, LongRun,
                         ::testing::Values(long_run_case{MOTION_TICKS, (1 << 24) - 200},
                                           long_run_case{MOTION_SMOOTH, (1 << 24) - 200},
                                           long_run_case{MOTION_TICKS, 257142857},
                                           long_run_case{MOTION_SMOOTH, 257142857}),
                         [](const auto& info) {
                             return std::string(info.param.motion == MOTION_TICKS ? "Ticks"
                                                                                  : "Smooth") +
                                    "From" + std::to_string(info.param.start);
                         });

} // namespace
