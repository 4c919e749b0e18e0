// Pixmaps: creation, the error text, pixel writes, fills, and blit clipping
// and blending.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image/pixmap.h"
#include "keep.h"

namespace {

// Goes through the row table, whose entries count pixels, not bytes. Nothing is checked here: x
// and y must lie inside the pixmap.
uint32_t at(const pixmap* pm, int x, int y) {
    return pm->pixels[pm->rows[y] + x];
}

TEST(PixmapCreate, ClearedFrameHasRowTableAndNoDepthBuffer) {
    pixmap* pm = create(320, 240, PIXMAP_CLEAR);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->width, 320);
    EXPECT_EQ(pm->height, 240);
    EXPECT_EQ(pm->flags, PIXMAP_CLEAR);
    EXPECT_EQ(pm->rows[0], 0);
    EXPECT_EQ(pm->rows[1], 320);
    // 239 rows of 320 pixels lie before the last one: 239 * 320 = 76480.
    EXPECT_EQ(pm->rows[239], 76480);
    EXPECT_EQ(pm->zbuffer, nullptr);
    EXPECT_EQ(pm->spare, nullptr);
    // ASSERT rather than EXPECT, so a frame that was not cleared reports its first wrong pixel and
    // not all 76800.
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(pm->pixels[i], 0xFF000000u) << i;
}

TEST(PixmapCreate, ClearWithDepthFillsTheDepthBuffer) {
    pixmap* pm = create(7, 5, PIXMAP_CLEAR | PIXMAP_ZBUFFER);
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(pm->zbuffer, nullptr);
    // 7 * 5 = 35 entries, one depth for each pixel, all at the largest value an int32_t holds.
    for (int i = 0; i < 35; ++i) EXPECT_EQ(pm->zbuffer[i], INT32_MAX) << i;
}

TEST(PixmapCreate, DepthWithoutClearIsAllocatedAndWritable) {
    pixmap* pm = create(7, 5, PIXMAP_ZBUFFER);
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(pm->zbuffer, nullptr);
    pm->zbuffer[34] = 12; // the whole buffer is there to be filled
    EXPECT_EQ(pm->zbuffer[34], 12);
}

TEST(PixmapCreate, HighFlagBitsAreKeptButOnlyTheLowThreeAct) {
    // The stored 0xF4 is 0xF0 with the clear bit, 4, added. The upper bits must neither bring a
    // depth buffer nor keep the clear from reaching the last pixel, (3, 2).
    pixmap* pm = create(4, 3, 0xF0u | PIXMAP_CLEAR);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->flags, 0xF4u);
    EXPECT_EQ(pm->zbuffer, nullptr);
    EXPECT_EQ(at(pm, 3, 2), 0xFF000000u);
}

TEST(PixmapCreate, ImpossibleSizesFailWithNoMemoryAndTheTextResets) {
    // Reading the text also resets the code, so this first call throws away whatever an earlier
    // test left behind; the next line then sees the resting text.
    pixmap_error_text(); // start from a clean code
    EXPECT_STREQ(pixmap_error_text(), "No error, so far...");
    // Past what 32-bit pixel indices can address, and negative sizes, as a
    // damaged picture header might claim.
    for (auto [w, h] : {std::pair{65536, 65536}, {-1, -1}, {-2, -2}, {40, -3}}) {
        // Looking at the product alone would not catch these sizes: 65536 * 65536 is 2^32, which
        // wraps to 0 in 32 bits, and -1 * -1 and -2 * -2 give a harmless-looking 1 and 4. Only 40
        // * -3 comes out negative.
        EXPECT_EQ(create(w, h, PIXMAP_CLEAR | PIXMAP_ZBUFFER), nullptr) << w << "x" << h;
        EXPECT_STREQ(pixmap_error_text(), "No memory available");
        EXPECT_STREQ(pixmap_error_text(), "No error, so far...");
    }
}

// A heap that refuses the depth buffer after granting the pixels: creation
// fails, reports it, and gives the pixels back (a second pixmap of the same
// size fits in the same limit). Run in a child whose address space is capped.
TEST(PixmapCreate, HeapRefusalReleasesWhatWasAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so the code below still compiles but does not run. GCC
    // announces the sanitizer by this macro, clang through __has_feature, hence the two branches.
    GTEST_SKIP() << "an address-space cap does not mix with the sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space cap does not mix with the sanitizer's shadow memory";
#endif
#endif
    // Each step that can go wrong leaves with its own code, 10 to 14, so the status in a failure
    // report names the step. _Exit ends the child at once, without running exit handlers or static
    // destructors.
    auto child = [] {
        long pages = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f || std::fscanf(f, "%ld", &pages) != 1) std::_Exit(10);
        std::fclose(f);
        // The first number in statm is the size of the whole address space in pages. RLIMIT_AS
        // limits that same total, so the cap has to be set relative to what the process already
        // uses.
        const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        // 4096 * 4096 pixels of 4 bytes are 64 MiB, and the depth buffer is as large again. 96 MiB
        // leaves room for the first but not for both, 128 MiB.
        const rlim_t room = 96u << 20; // one 64 MiB buffer fits, two do not
        const rlimit cap = {now + room, now + room};
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(11);
        // Must fail on the second buffer. A pixmap here would mean that the cap did not bite, and
        // the rest of the child would prove nothing.
        if (create(4096, 4096, PIXMAP_ZBUFFER) != nullptr) std::_Exit(12);
        if (std::string(pixmap_error_text()) != "No memory available") std::_Exit(13);
        // Only fits if the failed try gave its pixels back.
        if (!create(4096, 4096, 0)) std::_Exit(14);
        std::_Exit(0);
    };
    // EXPECT_EXIT runs the lambda in a child process, so the lowered limit dies with it and the
    // tests that follow keep their full address space.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

struct point {
    int32_t x, y;
};
class PutPixelOutside : public ::testing::TestWithParam<point> {};

TEST_P(PutPixelOutside, CountsAMissAndWritesNothing) {
    pixmap* pm = create(6, 4, PIXMAP_CLEAR);
    ASSERT_NE(pm, nullptr);
    // The counter is global and runs on across tests, so only its growth by one can be checked,
    // not its value.
    const uint32_t misses = pixmap_put_misses;
    pixmap_put_pixel(pm, GetParam().x, GetParam().y, 0x12345678u);
    EXPECT_EQ(pixmap_put_misses, misses + 1);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(pm->pixels[i], 0xFF000000u) << i;
}
// Each coordinate needs its own check: in a 6 x 4 pixmap (6, 0) gives index 6, which is a valid
// pixel, the first of row 1. The last point has extreme values on both axes, where computing an
// index first could overflow.
INSTANTIATE_TEST_SUITE_P(Edges, PutPixelOutside,
                         ::testing::Values(point{6, 0}, point{0, 4}, point{-1, 0}, point{0, -1},
                                           point{INT32_MIN, INT32_MAX}));

TEST(PixmapPutPixel, InsideWritesTheWholeWord) {
    pixmap* pm = create(6, 4, PIXMAP_CLEAR);
    ASSERT_NE(pm, nullptr);
    const uint32_t misses = pixmap_put_misses;
    // The last pixel, index 3 * 6 + 5 = 23, and then the first: the two corners that a bound one
    // too tight would refuse.
    pixmap_put_pixel(pm, 5, 3, 0x12345678u);
    pixmap_put_pixel(pm, 0, 0, 0x00000001u);
    EXPECT_EQ(at(pm, 5, 3), 0x12345678u);
    EXPECT_EQ(at(pm, 0, 0), 0x00000001u);
    EXPECT_EQ(pixmap_put_misses, misses);
}

struct fill_case {
    int32_t x, y, w, h;
    int32_t x0, y0, x1, y1; // the pixels expected to change (x1, y1 exclusive)
};
class PixmapFill : public ::testing::TestWithParam<fill_case> {};

TEST_P(PixmapFill, ChangesExactlyTheClippedRectangle) {
    const fill_case c = GetParam();
    pixmap* pm = create(16, 12, PIXMAP_CLEAR);
    ASSERT_NE(pm, nullptr);
    // Byte 3 of the colour is 0 while the cleared pixmap holds 0xFF there, so the comparison also
    // shows that a fill replaces the whole word.
    pixmap_fill_rect(pm, c.x, c.y, c.w, c.h, 0x00ABCDEFu);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            // Half-open on both axes. The cases that expect no change give 0, 0, 0, 0, which makes
            // this false for every pixel.
            const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            ASSERT_EQ(at(pm, x, y), inside ? 0x00ABCDEFu : 0xFF000000u) << x << "," << y;
        }
}
// The expected corners are the clipped ends: x = -10 with width 20 ends at 10, so columns 0 to 9
// change. In the last case 3 + INT32_MAX does not fit in 32 bits, so the end must be clipped
// without forming that sum in an int32_t.
INSTANTIATE_TEST_SUITE_P(
    Clipping, PixmapFill,
    ::testing::Values(fill_case{2, 3, 4, 5, 2, 3, 6, 8},         // inside
                      fill_case{-10, -10, 20, 20, 0, 0, 10, 10}, // over the top-left corner
                      fill_case{10, 8, 20, 20, 10, 8, 16, 12},   // over the bottom-right corner
                      fill_case{-5, 2, 100, 1, 0, 2, 16, 3},     // wider than the pixmap
                      fill_case{0, 5, 16, 3, 0, 5, 16, 8},       // whole rows
                      fill_case{0, 0, 0, 5, 0, 0, 0, 0},         // no width
                      fill_case{0, 0, 5, -1, 0, 0, 0, 0},        // negative height
                      fill_case{16, 0, 4, 4, 0, 0, 0, 0},        // right of it
                      fill_case{-4, 0, 4, 4, 0, 0, 0, 0},        // left of it
                      fill_case{0, 12, 4, 4, 0, 0, 0, 0},        // below it
                      fill_case{3, 4, INT32_MAX, INT32_MAX, 3, 4, 16, 12})); // ends past 2^31

// Blit clipping. The source's pixels name their own coordinates, so every
// destination pixel shows where it came from.
struct blit_case {
    const char* name;
    int32_t dx, dy, sx, sy, w, h;
    int32_t x0, y0, x1, y1; // destination pixels expected to change
};
class PixmapBlitClip : public ::testing::TestWithParam<blit_case> {};

TEST_P(PixmapBlitClip, CopiesExactlyTheClippedRectangle) {
    const blit_case c = GetParam();
    // Created without PIXMAP_ALPHA, so the blit copies whole words. The source is larger than the
    // destination on both axes, which lets either one be the limit.
    pixmap* src = create(40, 30, 0);
    pixmap* dst = create(32, 24, 0);
    ASSERT_TRUE(src && dst);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) src->pixels[src->rows[y] + x] = uint32_t(y << 8 | x);
    // No source word can equal this: the largest is 29 << 8 | 39, so a pixel written by mistake
    // always shows.
    const uint32_t untouched = 0xDEADBEEFu;
    pixmap_fill_rect(dst, 0, 0, 32, 24, untouched);
    pixmap_blit(dst, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            // A copied pixel comes from the source point at the same offset
            // from (sx, sy) as it lies from (dx, dy).
            const uint32_t want =
                inside ? uint32_t((y - c.dy + c.sy) << 8 | (x - c.dx + c.sx)) : untouched;
            ASSERT_EQ(at(dst, x, y), want) << x << "," << y;
        }
}
// Clipping at the source moves the destination too. SourceLeft loses columns -4 to -1, so it
// starts at 5 + 4 = 9 and still ends at 15. In BothStartsNegative the source cuts 2 columns,
// moving dx from -3 to -1 with 8 left; the destination cuts one more, leaving columns 0 to 6. In
// FarRightAfterSourceClip the same shift of 5 would carry dx past INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Directions, PixmapBlitClip,
    ::testing::Values(
        blit_case{"Inside", 2, 3, 1, 1, 10, 5, 2, 3, 12, 8},
        blit_case{"SourceLeft", 5, 1, -4, 0, 10, 2, 9, 1, 15, 3},
        blit_case{"SourceTop", 1, 5, 0, -4, 2, 10, 1, 9, 3, 15},
        blit_case{"SourceRight", 0, 0, 35, 0, 10, 2, 0, 0, 5, 2},
        blit_case{"SourceBottom", 0, 0, 0, 25, 2, 10, 0, 0, 2, 5},
        blit_case{"DestinationLeft", -5, 0, 0, 0, 10, 2, 0, 0, 5, 2},
        blit_case{"DestinationTop", 0, -3, 0, 0, 2, 10, 0, 0, 2, 7},
        blit_case{"DestinationRight", 28, 0, 0, 0, 10, 2, 28, 0, 32, 2},
        blit_case{"DestinationBottom", 0, 20, 0, 0, 2, 10, 0, 20, 2, 24},
        blit_case{"WiderSourceThanDestination", 0, 0, 0, 0, 40, 2, 0, 0, 32, 2},
        blit_case{"BothStartsNegative", -3, -1, -2, -2, 10, 10, 0, 1, 7, 9},
        blit_case{"AllOfTheSourceIntoTheMiddle", -4, -3, 0, 0, 40, 30, 0, 0, 32, 24},
        blit_case{"RightOfDestination", 32, 0, 0, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"LeftOfDestination", -10, 0, 0, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"BelowDestination", 0, 24, 0, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"AboveDestination", 0, -10, 0, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"RightOfSource", 0, 0, 40, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"LeftOfSource", 0, 0, -10, 0, 10, 10, 0, 0, 0, 0},
        blit_case{"NoWidth", 0, 0, 0, 0, 0, 10, 0, 0, 0, 0},
        blit_case{"NegativeHeight", 0, 0, 0, 0, 10, -1, 0, 0, 0, 0},
        blit_case{"EndsPast2To31", 30, 22, 38, 28, INT32_MAX, INT32_MAX, 30, 22, 32, 24},
        blit_case{"FarRightAfterSourceClip", INT32_MAX - 2, 0, -5, 0, 20, 2, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixmapBlit, ScrollerStripIntoTheFrameCopiesTheFirst320Columns) {
    pixmap* strip = create(330, 20, 0);
    pixmap* frame = create(320, 240, PIXMAP_CLEAR);
    ASSERT_TRUE(strip && frame);
    // Every pixel gets its own number, so a copy that steps through the strip by 320 instead of
    // 330 pixels a row shows up in the last row checked.
    for (int i = 0; i < 330 * 20; ++i) strip->pixels[i] = uint32_t(i) | 0x01000000u;
    pixmap_blit(frame, 0, 116, strip, 0, 0, 330, 20);
    EXPECT_EQ(at(frame, 0, 116), at(strip, 0, 0));
    EXPECT_EQ(at(frame, 319, 116), at(strip, 319, 0));
    EXPECT_EQ(at(frame, 319, 135), at(strip, 319, 19));
    // The strip covers rows 116 to 135; the rows just below and just above must keep the cleared
    // colour.
    EXPECT_EQ(at(frame, 0, 136), 0xFF000000u);
    EXPECT_EQ(at(frame, 0, 115), 0xFF000000u);
}

TEST(PixmapBlit, WholeRowsBetweenEquallyWidePixmapsLandOnTheRightRows) {
    pixmap* src = create(32, 24, 0);
    pixmap* dst = create(32, 24, PIXMAP_CLEAR);
    ASSERT_TRUE(src && dst);
    for (int i = 0; i < 32 * 24; ++i) src->pixels[i] = uint32_t(i);
    // With equal widths the four rows could be copied as one run of 128 pixels. It must start at
    // source index 2 * 32 = 64 and land at 5 * 32 = 160, three rows further down, hence y - 3
    // below.
    pixmap_blit(dst, 0, 5, src, 0, 2, 32, 4);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(at(dst, x, y), y >= 5 && y < 9 ? at(src, x, y - 3) : 0xFF000000u)
                << x << "," << y;
}

// Blending: each colour byte is (A*s + (255-A)*d) / 255, truncated; the
// destination keeps its own byte 3.
struct blend_case {
    uint32_t src, dst, want;
};
class PixmapBlend : public ::testing::TestWithParam<blend_case> {};

TEST_P(PixmapBlend, MixesEachColourByte) {
    // The flag on the source is what asks for blending; the destination is created without it.
    pixmap* src = create(3, 2, PIXMAP_ALPHA);
    pixmap* dst = create(3, 2, 0);
    ASSERT_TRUE(src && dst);
    for (int i = 0; i < 6; ++i) src->pixels[i] = GetParam().src, dst->pixels[i] = GetParam().dst;
    pixmap_blit(dst, 0, 0, src, 0, 0, 3, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst->pixels[i], GetParam().want) << std::hex << i;
}
// The last case traced for its low byte: A = 192, s = 48, d = 208 gives (9216 + 13104) / 255 =
// 87.5, floored to 87 = 0x57. The other two come to 79.4 and 71.3, so 0x4F and 0x47; byte 3 stays
// at the destination's 0.
INSTANTIATE_TEST_SUITE_P(
    Rounding, PixmapBlend,
    ::testing::Values(blend_case{0x800000FFu, 0x11000000u, 0x11000080u}, // 128*255/255 = 128
                      blend_case{0x80000000u, 0x220000FFu, 0x2200007Fu}, // 127*255/255 = 127
                      blend_case{0xFF123456u, 0x00ABCDEFu, 0x00123456u}, // opaque: exact colour
                      blend_case{0x00123456u, 0x77ABCDEFu, 0x77ABCDEFu}, // transparent: unchanged
                      blend_case{0x40C08000u, 0xFF000000u,
                                 0xFF302000u}, // 64*192/255=48, 64*128/255=32
                      blend_case{0xC0102030u, 0x00F0E0D0u, 0x00474F57u})); // 3 bytes, each floored

TEST(PixmapBlit, BlendingOnlyTouchesTheClippedRectangle) {
    pixmap* src = create(4, 4, PIXMAP_ALPHA);
    pixmap* dst = create(4, 4, PIXMAP_CLEAR);
    ASSERT_TRUE(src && dst);
    for (int i = 0; i < 16; ++i) src->pixels[i] = 0xFFFFFFFFu;
    // Placed at (2, 2), only 2 x 2 of the 4 x 4 source pixels fit. They are opaque white, so any
    // blended pixel outside that corner would differ from the cleared black.
    pixmap_blit(dst, 2, 2, src, 0, 0, 4, 4);
    EXPECT_EQ(at(dst, 1, 1), 0xFF000000u);
    EXPECT_EQ(at(dst, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(dst, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(dst, 3, 1), 0xFF000000u);
}

} // namespace
