// The scroller on texts written into a scratch folder and read through the
// host device, driven by a clock record whose frame delta the tests set.
#include "effects/scroller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/font.h"
#include "keep.h"
#include "vfs/stdio_device.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t white = 0xFFFFFF, red = 0x4040FF, green = 0x40FF40, blue = 0xFF4040;
constexpr uint32_t black = 0xFF000000; // the strip as created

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
        ASSERT_EQ(scroller_load(&clock, strip), 1);
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) scroller_step();
    }
    // With a large frame delta every character takes exactly two passes: the
    // one that shifts and counts it out, and the one that fetches the next.
    void next_character() {
        clock.frame_delta = 100.0f;
        passes(2);
    }
    uint32_t at(int x, int y) const { return strip->pixels[y * strip->width + x]; }
    bool lit(int x, int y) const { return (at(x, y) & 0xFFFFFF) != 0; }
    bool margin_blank() const {
        for (int y = 1; y < 18; ++y)
            for (int x = 320; x < 330; ++x)
                if (lit(x, y)) return false;
        return true;
    }
    // The glyph rows of the margin; each lit pixel shows as '#'.
    std::string margin() const {
        std::string s;
        for (int y = SCROLLER_TEXT_Y; y < SCROLLER_TEXT_Y + 8; ++y) {
            for (int x = 320; x < 330; ++x) s += lit(x, y) ? '#' : '.';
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
            for (int x = 320; x < 330; ++x)
                if (lit(x, y)) return at(x, y);
        return 0;
    }

    fs::path dir, old;
    pixmap* strip = nullptr;
    demo_clock clock{};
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
    EXPECT_EQ(scroller_load(&clock, strip), 0); // no data folder at all
}

// Rows 1 to 17 move one pixel left per shift; rows 0, 18 and 19 stay.
TEST_F(Scroller, ShiftMovesTheMiddleRowsOnly) {
    load("A");
    strip->pixels[17 * 330 + 100] = 0x123456;
    strip->pixels[1 * 330 + 100] = 0x123457;
    strip->pixels[18 * 330 + 100] = 0x654321;
    clock.frame_delta = 1.0f;
    passes(1); // the first pass shifts at once
    EXPECT_EQ(at(99, 17), 0x123456u);
    EXPECT_EQ(at(99, 1), 0x123457u);
    EXPECT_EQ(at(100, 18), 0x654321u);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 0), white);
    passes(1); // 0.7 counted since the shift: below 0.8, no move
    EXPECT_EQ(at(99, 17), 0x123456u);
    passes(1);
    EXPECT_EQ(at(98, 17), 0x123456u);
}

// The first character is fetched on the first pass after 8.0 / 0.7 ticks
// have been counted, whatever the frame delta.
struct first_char_case {
    float delta;
    int pass; // the pass that draws it
};

class FirstCharacter : public Scroller, public ::testing::WithParamInterface<first_char_case> {};

TEST_P(FirstCharacter, ComesAfterTheInitialCount) {
    load("H");
    clock.frame_delta = GetParam().delta;
    passes(GetParam().pass - 1);
    EXPECT_TRUE(margin_blank());
    EXPECT_LT(float(GetParam().pass - 2) * GetParam().delta, 8.0f / 0.7f);
    EXPECT_GE(float(GetParam().pass - 1) * GetParam().delta, 8.0f / 0.7f);
    passes(1);
    EXPECT_EQ(margin(), glyph('H'));
    EXPECT_EQ(ink(), white);
}

INSTANTIATE_TEST_SUITE_P(Deltas, FirstCharacter,
                         ::testing::Values(first_char_case{1.0f, 13}, first_char_case{0.5f, 24},
                                           first_char_case{2.0f, 7}, first_char_case{4.0f, 4}),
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
        for (int x = 320; x < 330; ++x)
            EXPECT_EQ(at(x, SCROLLER_UNDERLINE), x <= 320 + 6 + 1 ? white : 0u) << x;
    }
    next_character();
    EXPECT_EQ(margin(), glyph('C'));
    for (int x = 320; x < 330; ++x) EXPECT_EQ(at(x, SCROLLER_UNDERLINE), 0u) << x;
}

TEST_F(Scroller, WideGlyphUnderlineFillsTheMargin) {
    load("@uM");
    next_character();
    for (int x = 320; x < 330; ++x) EXPECT_EQ(at(x, SCROLLER_UNDERLINE), white) << x;
}

TEST_F(Scroller, TwoAtSignsPrintOne) {
    load("@@x");
    next_character();
    EXPECT_EQ(margin(), glyph('@'));
    next_character();
    EXPECT_EQ(margin(), glyph('x'));
}

TEST_F(Scroller, LineFeedDrawsNothingAndStillMoves) {
    load("A\nB");
    next_character();
    EXPECT_EQ(margin(), glyph('A'));
    strip->pixels[10 * 330 + 200] = 0x123456;
    next_character();
    EXPECT_TRUE(margin_blank());
    EXPECT_EQ(at(198, 10), 0x123456u); // both passes shifted
    next_character();
    EXPECT_EQ(margin(), glyph('B'));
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
    EXPECT_EQ(at(320, SCROLLER_UNDERLINE), white);
    next_character();
    EXPECT_EQ(margin(), glyph('B'));
    next_character(); // the underline toggles off again; the colour stays
    EXPECT_EQ(margin(), glyph('A'));
    EXPECT_EQ(ink(), green);
    EXPECT_EQ(at(320, SCROLLER_UNDERLINE), 0u);
}

// A command right after another is printed, not obeyed.
TEST_F(Scroller, NoCommandRightAfterACommand) {
    load("@c2 @uA");
    next_character();
    EXPECT_EQ(margin(), glyph('@'));
    EXPECT_EQ(ink(), green);
    next_character();
    EXPECT_EQ(margin(), glyph('u'));
    EXPECT_EQ(at(320, SCROLLER_UNDERLINE), 0u);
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

} // namespace
