// The PCX reader: run-length decoding in both layouts, palettes, row padding,
// and damaged files ending in the failure path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/mem.h"
#include "image/pcx.h"
#include "reader_fixture.h"
#include "vfs/vfs.h"

namespace {

bytes header(int width, int height, int planes, int bytes_per_line = -1) {
    bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    h[8] = uint8_t(width - 1);
    h[9] = uint8_t((width - 1) >> 8);
    h[10] = uint8_t(height - 1);
    h[11] = uint8_t((height - 1) >> 8);
    h[65] = uint8_t(planes);
    if (bytes_per_line < 0) bytes_per_line = width;
    h[66] = uint8_t(bytes_per_line);
    h[67] = uint8_t(bytes_per_line >> 8);
    return h;
}

uint8_t red_of(int i) {
    return uint8_t(i);
}
uint8_t green_of(int i) {
    return uint8_t(255 - i);
}
uint8_t blue_of(int i) {
    return uint8_t(i * 7);
}

// The separator and a palette in which every entry differs.
bytes palette() {
    bytes p{12};
    for (int i = 0; i < 256; ++i) p.insert(p.end(), {red_of(i), green_of(i), blue_of(i)});
    return p;
}

uint32_t palette_word(int i) {
    return red_of(i) | green_of(i) << 8 | blue_of(i) << 16;
}

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Plain PCX run-length encoding of one row of bytes.
bytes encode_row(const uint8_t* row, int n) {
    bytes out;
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < 63 && row[i + run] == row[i]) ++run;
        if (run > 1 || row[i] >= 0xC0) out.push_back(uint8_t(0xC0 + run));
        out.push_back(row[i]);
        i += run;
    }
    return out;
}

class PcxTest : public reader_fixture {
  protected:
    PcxTest() : reader_fixture(".pcx") {}

    pixmap* load(const bytes& data) {
        pixmap* pm = pcx_load(write(data).c_str());
        if (pm) loaded.push_back(pm);
        return pm;
    }

    // A failing load: its message (stdout), its code, and nothing left allocated.
    std::string load_failure(const bytes& data, int32_t code) {
        pcx_last_error = 0;
        ::testing::internal::CaptureStdout();
        pixmap* pm = load(data);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(pm, nullptr);
        EXPECT_EQ(pcx_last_error, code);
        EXPECT_EQ(mem_statistics.live_blocks, blocks_before);
        return out;
    }

    static uint32_t rgb(const pixmap* pm, int x, int y) {
        return pm->pixels[pm->rows[y] + x] & 0xFFFFFF;
    }
};

// One-plane stream cases: the picture's size, bytes per line, the pixel
// data, and the palette indices expected row after row.
struct paletted_case {
    const char* name;
    int width, height, bytes_per_line;
    bytes data;
    bytes indices;
};
void PrintTo(const paletted_case& c, std::ostream* os) {
    *os << c.name;
}

class PcxPaletted : public PcxTest, public ::testing::WithParamInterface<paletted_case> {};

TEST_P(PcxPaletted, DecodesIndicesThroughThePalette) {
    const paletted_case& c = GetParam();
    pixmap* pm = load(cat({header(c.width, c.height, 1, c.bytes_per_line), c.data, palette()}));
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->width, c.width);
    ASSERT_EQ(pm->height, c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(pm->pixels[pm->rows[y] + x], palette_word(c.indices[y * c.width + x]))
                << "pixel " << x << "," << y;
    EXPECT_EQ(mem_statistics.live_blocks, blocks_before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PcxPaletted,
    ::testing::Values(
        paletted_case{"literals", 4, 1, -1, {1, 2, 3, 0xBF}, {1, 2, 3, 0xBF}},
        paletted_case{"run_of_five", 6, 1, -1, {0xC5, 7, 9}, {7, 7, 7, 7, 7, 9}},
        // Runs ignore row ends in this layout.
        paletted_case{"run_across_rows", 2, 3, -1, {0xC3, 4, 0xC3, 5}, {4, 4, 4, 5, 5, 5}},
        // A zero count consumes its value and stores nothing; 0xC1 stores a byte >= 0xC0.
        paletted_case{
            "zero_count_and_high_value", 2, 1, -1, {0xC0, 0x55, 0xC1, 0xC8, 3}, {0xC8, 3}},
        // The run is cut at the last pixel; its value byte is still consumed,
        // so the palette is found right after it.
        paletted_case{"run_past_the_end", 2, 2, -1, {1, 0xC9, 6}, {1, 6, 6, 6}},
        // Padding beyond the width is dropped, also inside a run.
        paletted_case{"padded_rows", 3, 2, 4, {1, 2, 3, 99, 4, 5, 6, 98}, {1, 2, 3, 4, 5, 6}},
        paletted_case{"run_over_padding", 3, 2, 4, {0xC8, 9}, {9, 9, 9, 9, 9, 9}},
        // A header that gives fewer bytes per line than the width means none.
        paletted_case{"bytes_per_line_zero", 3, 1, 0, {1, 2, 3}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, FullPictureRoundTripsThroughTheEncoder) {
    const int w = 320, h = 200;
    bytes data;
    bytes indices(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) indices[size_t(y) * w + x] = uint8_t((x / 16) * 13 + y / 8);
        const bytes row = encode_row(&indices[size_t(y) * w], w);
        data.insert(data.end(), row.begin(), row.end());
    }
    pixmap* pm = load(cat({header(w, h, 1), data, palette()}));
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->width, 320);
    ASSERT_EQ(pm->height, 200);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrong += pm->pixels[pm->rows[y] + x] != palette_word(indices[size_t(y) * w + x]);
    EXPECT_EQ(wrong, 0);
}

struct rgb_case {
    const char* name;
    int width, height, bytes_per_line;
    bytes data;
    std::vector<uint32_t> pixels; // 0xBBGGRR, row after row
};
void PrintTo(const rgb_case& c, std::ostream* os) {
    *os << c.name;
}

class PcxRgb : public PcxTest, public ::testing::WithParamInterface<rgb_case> {};

TEST_P(PcxRgb, DecodesThreePlanesPerRow) {
    const rgb_case& c = GetParam();
    pixmap* pm = load(cat({header(c.width, c.height, 3, c.bytes_per_line), c.data}));
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->width, c.width);
    ASSERT_EQ(pm->height, c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(rgb(pm, x, y), c.pixels[y * c.width + x]) << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Planes, PcxRgb,
    ::testing::Values(rgb_case{"literals", 2, 1, -1, {1, 2, 3, 4, 5, 6}, {0x050301, 0x060402}},
                      // 0xC0 is a literal value in this layout.
                      rgb_case{"c0_is_a_literal", 1, 1, -1, {0xC0, 0xC1, 0xC0, 0x10}, {0x10C0C0}},
                      // Red ends inside a run of 10 with 4 left: green's 0xC2 stores 2 + 4.
                      rgb_case{"count_carried_into_next_plane",
                               6,
                               1,
                               -1,
                               {0xCA, 0x11, 0xC2, 0x22, 1, 2, 3, 4, 5, 6},
                               {0x012211, 0x022211, 0x032211, 0x042211, 0x052211, 0x062211}},
                      // Literals in between do not clear the carried count.
                      rgb_case{"count_carried_over_literals",
                               3,
                               1,
                               -1,
                               {0xC6, 0x11, 0x07, 0xC1, 0x22, 0xC3, 0x33},
                               {0x330711, 0x332211, 0x332211}},
                      // What is left at the end of a row is dropped: the next row starts afresh.
                      rgb_case{"count_dropped_at_row_end",
                               2,
                               2,
                               -1,
                               {0xC9, 0x11, 0xC1, 0x22, 0xC1, 0x33, 0xC1, 0x44, 0x45, 0x01, 0x02,
                                0x03, 0x04},
                               {0x332211, 0x332211, 0x030144, 0x040245}},
                      rgb_case{"padded_rows",
                               1,
                               2,
                               2,
                               {1, 0x3E, 2, 0x3E, 3, 0x3E, 4, 0x3E, 5, 0x3E, 6, 0x3E},
                               {0x030201, 0x060504}},
                      rgb_case{"run_over_padding",
                               3,
                               1,
                               4,
                               {0xC4, 9, 0xC4, 8, 0xC4, 7},
                               {0x070809, 0x070809, 0x070809}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, ManufacturerOtherThanTenIsRefused) {
    bytes h = header(2, 2, 1);
    h[0] = 'Q';
    EXPECT_EQ(load_failure(h, PCX_ERR_MANUFACTURER), "[PCX] manufacturer: 'Q'\n");
}

TEST_F(PcxTest, VersionOtherThanFiveIsRefusedWithItsByte) {
    bytes h = header(2, 2, 1);
    h[1] = 3;
    EXPECT_EQ(load_failure(cat({h, {1, 2, 3, 4}, palette()}), PCX_ERR_UNSUPPORTED),
              "[PCX] warning! PCX Version not supported: '\x03'\n");
}

TEST_F(PcxTest, PlaneCountOtherThanOneOrThreeIsRefusedSilently) {
    EXPECT_EQ(load_failure(cat({header(1, 1, 4), {1, 2, 3, 4}}), PCX_ERR_UNSUPPORTED), "");
    EXPECT_EQ(load_failure(cat({header(1, 1, 2), {1, 2}}), PCX_ERR_UNSUPPORTED), "");
}

TEST_F(PcxTest, ShortHeaderOrPaletteIsRefused) {
    EXPECT_EQ(load_failure(bytes(100, 10), PCX_ERR_SHORT_READ), "");
    bytes cut = cat({header(2, 1, 1), {1, 2}, palette()});
    cut.resize(cut.size() - 1);
    EXPECT_EQ(load_failure(cut, PCX_ERR_SHORT_READ), "");
}

TEST_F(PcxTest, FileEndingInsidePixelDataIsRefused) {
    const std::string message = "[PCX] file ends inside the pixel data\n";
    // Paletted: ends in the middle of the stream, and between a run byte and its value.
    EXPECT_EQ(load_failure(cat({header(4, 4, 1), {1, 2, 3}}), PCX_ERR_SHORT_READ), message);
    EXPECT_EQ(load_failure(cat({header(4, 1, 1), {1, 0xC2}}), PCX_ERR_SHORT_READ), message);
    // Three planes: the blue plane of the last row is missing.
    EXPECT_EQ(
        load_failure(cat({header(2, 2, 3), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}), PCX_ERR_SHORT_READ),
        message);
}

TEST_F(PcxTest, HugePictureInTinyFileIsRefusedBeforeAllocating) {
    const int32_t before = mem_statistics.byte_total;
    load_failure(cat({header(65535, 65535, 3), {0xFF, 1}}), PCX_ERR_SHORT_READ);
    load_failure(cat({header(40000, 40000, 1), bytes(1000, 0xFF)}), PCX_ERR_SHORT_READ);
    EXPECT_LT(mem_statistics.byte_total - before, 4096);
}

TEST_F(PcxTest, MissingFileIsRefused) {
    pcx_last_error = 0;
    EXPECT_EQ(pcx_load("/nonexistent/picture.pcx"), nullptr);
    EXPECT_EQ(pcx_last_error, PCX_ERR_NO_FILE);
    EXPECT_EQ(pcx_decode(nullptr), nullptr);
}

} // namespace
