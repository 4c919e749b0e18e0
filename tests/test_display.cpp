// The driver contract's shared pieces (key translation, key queue) and the
// headless driver that the shell's tests and the capture tool run on.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "clip_case.h"
#include "display/display_driver.h"
#include "display/headless_driver.h"
#include "display/headless_driver_testing.h"
#include "driver_probe.h"
#include "keep.h"

namespace {

// One row of the table: the virtual key that is pressed, whether Shift is held and Caps Lock is on
// at the time, and the code key_input_get must then return.
struct key_case {
    uint32_t vk;
    bool shift;
    bool caps;
    int32_t expected;
};

class KeyTranslation : public ::testing::TestWithParam<key_case> {};

TEST_P(KeyTranslation, GivesTheShellsCode) {
    const key_case c = GetParam();
    key_input in{};
    // Shift is pressed through the same call as other keys, because key_input_get finds it in the
    // state array. That press is queued too, so the count is cleared next while the state stays
    // set.
    if (c.shift) key_input_down(&in, 0x10);
    in.count = 0; // only the key under test is queued
    key_input_down(&in, c.vk);
    EXPECT_EQ(key_input_get(&in, c.caps), c.expected);
}

// Shift and Caps Lock each turn a letter into its capital, and together they do not cancel out:
// 'Z' with both still gives 90. They leave digits and signs alone, so '7' with Shift stays 55.
// Keypad plus and minus (0x6B, 0x6D) become 43 and 45, and keys without a code give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTranslation,
    ::testing::Values(key_case{'P', false, false, 112}, key_case{'P', false, true, 80},
                      key_case{'P', true, false, 80}, key_case{'A', false, false, 97},
                      key_case{'A', false, true, 65}, key_case{'Z', true, true, 90},
                      key_case{0x1B, false, false, 27}, key_case{0x20, true, true, 32},
                      key_case{'7', true, false, 55}, key_case{0x25, false, false, 37},
                      key_case{0x40, false, false, 64}, key_case{0x6B, false, false, 43},
                      key_case{0x6D, false, true, 45}, key_case{0x70, false, false, 0},
                      key_case{0x5B, false, false, 0}, key_case{0x80, false, false, 0},
                      key_case{0xBC, false, false, 0}, key_case{0xBE, true, false, 0},
                      key_case{0xFF, false, false, 0}));

// The table is indexed by virtual key. 'Z' is 90, so the check starts just past the letters and
// skips only 107 and 109, the keypad plus and minus.
TEST(KeyTable, EveryCodeFrom91UpIsZeroButTheKeypadSigns) {
    for (int vk = 91; vk < 256; ++vk) {
        if (vk == 107 || vk == 109) continue;
        EXPECT_EQ(DISPLAY_KEY_TABLE[vk], 0) << vk;
    }
}

TEST(KeyInput, EmptyQueueGivesZeroAndStaysEmpty) {
    key_input in{};
    EXPECT_EQ(key_input_get(&in, true), 0);
    EXPECT_EQ(in.count, 0);
    key_input_down(&in, 'Q');
    EXPECT_EQ(key_input_get(&in, false), 'q');
    EXPECT_EQ(key_input_get(&in, false), 0);
    EXPECT_EQ(in.count, 0);
}

TEST(KeyInput, KeysComeOutOldestFirst) {
    key_input in{};
    // None of these five keys translates to 0, which matters because the loop below takes the
    // first 0 as the end of the queue.
    for (uint32_t vk : {0x56u, 0x45u, 0x4Cu, 0x20u, 0x1Bu}) key_input_down(&in, vk);
    std::vector<int32_t> got;
    while (int32_t k = key_input_get(&in, false)) got.push_back(k);
    EXPECT_EQ(got, (std::vector<int32_t>{'v', 'e', 'l', 32, 27}));
}

TEST(KeyInput, The257thKeyIsDroppedButHeld) {
    key_input in{};
    for (int i = 0; i < 256; ++i) key_input_down(&in, 'A');
    key_input_down(&in, 'B');
    EXPECT_EQ(in.count, 256);
    // The state is indexed by the translated code, so 'B' (66) is found at 98, which is 'b'. It is
    // set although the queue had no room for the key.
    EXPECT_EQ(in.state[98], 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(key_input_get(&in, false), 'a');
    EXPECT_EQ(key_input_get(&in, false), 0);
}

TEST(KeyInput, KeyUpClearsTheStateOfItsTranslatedCode) {
    key_input in{};
    key_input_down(&in, 0x10);
    key_input_down(&in, 0x6B);
    EXPECT_EQ(in.state[16], 1);
    EXPECT_EQ(in.state[43], 1);
    key_input_up(&in, 0x10);
    EXPECT_EQ(in.state[16], 0);
    EXPECT_EQ(in.state[43], 1);
    // With Shift released the letters come lower case again.
    key_input_down(&in, 'K');
    // Slot 0 gets the untranslated key 75 and the count drops to 1, so the earlier presses are out
    // of the way. Reading it gives 107, which shows that translation and case are settled on
    // reading, not on queueing.
    in.queue[0] = 'K';
    in.count = 1;
    EXPECT_EQ(key_input_get(&in, false), 'k');
}

// The headless driver.

class Headless : public ::testing::Test {
  protected:
    // The driver's state outlives a test, so it is reset on both sides: no test sees an open mode,
    // queued keys or a present count left by another.
    void SetUp() override { headless_reset(); }
    void TearDown() override { headless_reset(); }
    const display_driver& d = HEADLESS_DRIVER;
};

// Each pixel tells its own place, with row + 1 in byte 2 and the column in the low bits: (2, 1)
// holds 0x00020002. Byte 3 is zero, so a test can see that the driver makes the copy opaque.
pixmap* make_source(int32_t w, int32_t h) {
    pixmap* pm = create(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pm->pixels[pm->rows[y] + x] = 0x00010000u * (y + 1) + x;
    return pm;
}

TEST_F(Headless, ProbeStoresMinusOneThenZeroAndKeepsItsTable) {
    expect_one_mode_probe(d);
}

TEST_F(Headless, NothingHappensBeforeOpen) {
    pixmap* src = make_source(4, 4);
    EXPECT_EQ(d.input_caps(), 0);
    // A blit without an open mode is dropped quietly: it is not counted as a present and leaves no
    // frame behind.
    d.blit(0, 0, src, 0, 0, 4, 4);
    EXPECT_EQ(headless_present_count(), 0u);
    EXPECT_EQ(headless_frame(), nullptr);
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    EXPECT_EQ(d.input_caps(), 0x4A);
    d.close();
    EXPECT_EQ(d.input_caps(), 0);
}

TEST_F(Headless, OpenRefusesEmptySizesWithAnError) {
    EXPECT_EQ(d.open(0, 240, "t", 2), 0);
    // The order of these two checks matters, since the first read returns the message and also
    // clears it.
    EXPECT_STRNE(d.error_text(), "No error");
    EXPECT_STREQ(d.error_text(), "No error"); // reading reset the code
    EXPECT_EQ(d.open(320, -1, "t", 2), 0);
    EXPECT_EQ(d.open(65536, 65536, "t", 2), 0); // would overflow the row starts
    // The refused calls before this must leave the driver in a state where a valid open still
    // works, down to a single pixel.
    EXPECT_EQ(d.open(1, 1, "t", 2), 1);
}

TEST_F(Headless, KeepsTheLastFrameOpaqueAtTheModeSize) {
    ASSERT_EQ(d.open(640, 480, "t", 2), 1);
    pixmap* src = create(320, 240, 0);
    src->pixels[0] = 0x00123456u;
    src->pixels[src->rows[239] + 319] = 0x80ABCDEFu;
    // The source is centred: (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120. Its last pixel (319,
    // 239) therefore lands at (479, 359), and its byte 3 of 0x80 becomes 0xFF.
    d.blit(160, 120, src, 0, 0, 320, 240);
    const pixmap* f = headless_frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 640);
    EXPECT_EQ(f->height, 480);
    EXPECT_EQ(f->pixels[f->rows[120] + 160], 0xFF123456u);
    EXPECT_EQ(f->pixels[f->rows[359] + 479], 0xFFABCDEFu);
    EXPECT_EQ(f->pixels[f->rows[0] + 0], 0xFF000000u); // never written
    EXPECT_EQ(f->pixels[f->rows[479] + 639], 0xFF000000u);
    EXPECT_EQ(headless_present_count(), 1u);
    d.blit(0, 0, src, 0, 0, 0, 240); // empty: not a present
    EXPECT_EQ(headless_present_count(), 1u);
}

class HeadlessClip : public ::testing::TestWithParam<clip_case> {};

// Per pixel: a source pixel inside the pixmap whose target is inside the
// output is copied; nothing else changes.
TEST_P(HeadlessClip, CopiesExactlyThePixelsInsideBoth) {
    // This fixture does not derive from Headless, so the test resets the driver itself before and
    // after.
    headless_reset();
    const clip_case c = GetParam();
    const int32_t ow = 8, oh = 6;
    ASSERT_EQ(HEADLESS_DRIVER.open(ow, oh, "t", 2), 1);
    pixmap* src = make_source(4, 4);
    HEADLESS_DRIVER.blit(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    const std::vector<uint32_t> expected =
        clip_expected(c, src, ow, oh, 0xFF000000u, [](uint32_t p) { return p | 0xFF000000u; });
    const pixmap* f = headless_frame();
    // All 48 pixels are compared as one run, which relies on the frame's rows lying back to back
    // with no padding.
    EXPECT_EQ(std::vector<uint32_t>(f->pixels, f->pixels + ow * oh), expected);
    headless_reset();
}

// Target and source limits are both crossed. With dx = -2, source columns 2 and 3 land in columns
// 0 and 1. With a source start of (-1, -2), source pixel (0, 0) lands at (1, 2). The last five
// cases copy nothing: they start past an edge of the output or the source, or have an empty or
// negative size.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessClip,
    ::testing::Values(clip_case{2, 1, 0, 0, 4, 4}, clip_case{-2, 0, 0, 0, 4, 4},
                      clip_case{6, 3, 0, 0, 4, 4}, clip_case{0, 0, -1, -2, 4, 4},
                      clip_case{1, 1, 2, 2, 9, 9}, clip_case{-1, -1, -1, -1, 9, 9},
                      clip_case{8, 0, 0, 0, 4, 4}, clip_case{0, 6, 0, 0, 4, 4},
                      clip_case{0, 0, 4, 0, 4, 4}, clip_case{0, 0, 0, 0, 0, 4},
                      clip_case{0, 0, 0, 0, 4, -1}));

TEST_F(Headless, KeyScriptFeedsTheQueueAndTheStates) {
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    EXPECT_EQ(d.get_key(), 0);
    headless_key_down('P');
    headless_key_down('P');
    headless_key_down(0x1B);
    EXPECT_EQ(d.key_state('p'), 1);
    EXPECT_EQ(d.get_key(), 112);
    // Both presses of P were queued before Caps Lock went on, yet the second one now reads as 80,
    // because the case is chosen when the key is taken out.
    headless_set_caps_lock(1);
    EXPECT_EQ(d.get_key(), 80);
    EXPECT_EQ(d.get_key(), 27);
    EXPECT_EQ(d.get_key(), 0);
    headless_key_up('P');
    EXPECT_EQ(d.key_state('p'), 0);
    headless_set_caps_lock(0);
    headless_key_down(0x10);
    headless_key_down('A');
    EXPECT_EQ(d.key_state(16), 1);
    // Shift has a code of its own and comes out of the queue as 16 ahead of the letter it
    // modifies.
    EXPECT_EQ(d.get_key(), 16);
    EXPECT_EQ(d.get_key(), 65); // Shift held
    // Codes on either side of the state's range must answer 0 and not index the array.
    EXPECT_EQ(d.key_state(-1), 0);
    EXPECT_EQ(d.key_state(512), 0);
}

TEST_F(Headless, SpareAndPointerEntriesAnswerZero) {
    ASSERT_EQ(d.open(320, 240, "t", 2), 1);
    // A caller may call each of these entries without checking for null, even though this driver
    // has no pointer to report.
    for (auto op : {d.mouse_x, d.mouse_y, d.mouse_total_x, d.mouse_total_y, d.mouse_buttons,
                    d.spare0, d.spare1, d.spare2})
        EXPECT_EQ(op(), 0);
    EXPECT_STREQ(d.name, "Headless Driver v0.1 for ZEV");
}

} // namespace
