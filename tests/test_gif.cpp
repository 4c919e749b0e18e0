// The GIF reader and its LZW decoder: the file structure (extensions,
// palettes, several images, interlace), the code stream (clear and end codes,
// the code defined by the current step, a full table, wide code sizes), and
// damaged files ending in the failure path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/mem.h"
#include "image/gif.h"
#include "reader_fixture.h"
#include "vfs/vfs.h"

namespace {

// Writes codes the way a GIF encoder does: least-significant bit first, in
// sub-blocks. The width follows the decoder's table: every code but the
// first after a clear defines an entry, and the width grows when the next
// entry would not fit, up to 12 bits.
class lzw_writer {
  public:
    // The writer starts in the state a clear code leaves behind, so a stream may omit its leading
    // clear and still use the widths the reader expects.
    explicit lzw_writer(int code_size) : size(code_size) { reset(); }

    // The clear code goes out at the width reached so far, because the reader still expects that
    // width; only afterwards do the width and the table start over. Resetting first could write
    // the code too narrow and misalign the rest of the stream.
    lzw_writer& clear() {
        put(1 << size);
        reset();
        return *this;
    }
    // With size 2 the width starts at 3 and next at 6. The first code after a clear defines
    // nothing, the second raises next to 7 and the third to 8, which no longer fits in 3 bits, so
    // the fourth code is written with 4.
    lzw_writer& code(int c) {
        put(c);
        if (!after_clear) {
            // At 4096 the table is full: next stops there and the width stays at 12, so codes can
            // go on without a clear.
            if (next < 4096) ++next;
            if (next >= (1 << width) && width < 12) ++width;
        }
        after_clear = false;
        return *this;
    }
    lzw_writer& codes(const std::vector<int>& cs) {
        for (int c : cs) code(c);
        return *this;
    }
    // Takes the current width like any code, but defines no entry, so next and width stay as they
    // are.
    lzw_writer& end() {
        put((1 << size) + 1);
        return *this;
    }
    int current_width() const { return width; }

    // Minimum code size, sub-blocks, and the terminator unless told otherwise.
    bytes finish(bool terminator = true) {
        // The last partial byte goes out with zeros in its unused high bits. It is appended to
        // data while nbits keeps its value, so call finish() once per writer; a second call would
        // append that byte again.
        if (nbits > 0) data.push_back(uint8_t(acc));
        bytes out{uint8_t(size)};
        // A sub-block's length is one byte, hence the limit of 255: 600 bytes go out as 255, 255
        // and 90. Empty data yields no sub-block at all, since a length of 0 would read as the
        // terminator.
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
        }
        if (terminator) out.push_back(0);
        return out;
    }

  private:
    // Codes below 1 << size are literals and the next two are clear and end, so the first free
    // entry is two above the clear code. For size 2 that makes 4 the clear code, 5 the end code
    // and 6 the first entry, and the extra bit of width makes room for them.
    void reset() {
        width = size + 1;
        next = (1 << size) + 2;
        after_clear = true;
    }
    // New bits go above the ones still pending. The loop leaves fewer than 8 bits, so even a
    // 12-bit code fills at most 19 bits of acc. A code must fit the current width, or its upper
    // bits would mix with those of the next code.
    void put(int c) {
        acc |= uint32_t(c) << nbits;
        nbits += width;
        while (nbits >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            nbits -= 8;
        }
    }
    int size, width = 0, next = 0;
    bool after_clear = true;
    uint32_t acc = 0;
    int nbits = 0;
    bytes data;
};

// Literal codes only, clear first, end last.
bytes literals(int code_size, const bytes& values) {
    // Values must be below 1 << code_size. For size 2 and {0, 3, 1} the codes are 4, 0, 3, 1 in 3
    // bits each, then 5 in 4 bits: 16 bits packed as C4 52, so the result is 02 02 C4 52 00.
    lzw_writer w(code_size);
    w.clear();
    for (uint8_t v : values) w.code(v);
    return w.end().finish();
}

// Red, green and blue are i, 2i and 3i modulo 256 with full alpha, so 200 becomes 200, 144, 88.
// Red alone tells all 256 indices apart, and a swap of channels shows up for most of them.
uint32_t global_colour(int i) {
    return uint32_t(i) | uint32_t(2 * i & 0xFF) << 8 | uint32_t(3 * i & 0xFF) << 16 | 0xFF000000u;
}
// For one index this always differs from global_colour, because 255 - i equals i for no whole
// number. A picture drawn from the wrong table therefore cannot pass.
uint32_t local_colour(int i) {
    return uint32_t(255 - i) | uint32_t(i) << 8 | uint32_t(77) << 16 | 0xFF000000u;
}

// GIF stores its 16-bit numbers low byte first.
void put16(bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// The low byte of a colour word is red, so the bytes leave in the file's order of red, green,
// blue. Alpha is not written; the 0xFF in the expected words has to come from the reader.
void put_palette(bytes& b, int count, uint32_t (*colour)(int)) {
    for (int i = 0; i < count; ++i) {
        const uint32_t c = colour(i);
        b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
}

// Table-size bits for a palette of 2^(bits+1) colours.
int size_bits(int colours) {
    // For 16 colours, 2, 4 and 8 are too small and 16 is enough, giving 3. Other counts are
    // rounded up here while put_palette writes exactly the count given, so callers pass powers of
    // two.
    int bits = 0;
    while ((2 << bits) < colours) ++bits;
    return bits;
}

// Assembles a file in the order of the calls: the constructor writes the header, each chained call
// appends its bytes, and end() adds the trailer. Nothing checks the order or the contents, which
// is what lets the tests build damaged files as well.
struct gif_builder {
    bytes b;

    gif_builder(int width, int height, int global_colours, const char* version = "89a") {
        b = {'G', 'I', 'F', uint8_t(version[0]), uint8_t(version[1]), uint8_t(version[2])};
        put16(b, width);
        put16(b, height);
        // Bit 0x80 announces the global table and the low three bits give its size, so 16 colours
        // make 0xF3. With 0 colours the byte is 0 and no palette follows.
        b.push_back(global_colours ? uint8_t(0x80 | 0x70 | size_bits(global_colours)) : 0);
        b.push_back(0); // background
        b.push_back(0); // aspect
        if (global_colours) put_palette(b, global_colours, global_colour);
    }
    // Each block is preceded by a one-byte length, so it must hold 1 to 255 characters. An empty
    // string would write a 0, which ends the extension early.
    gif_builder& extension(uint8_t label, const std::vector<std::string>& blocks) {
        b.insert(b.end(), {0x21, label});
        for (const std::string& s : blocks) {
            b.push_back(uint8_t(s.size()));
            b.insert(b.end(), s.begin(), s.end());
        }
        b.push_back(0);
        return *this;
    }
    // The lzw argument is what lzw_writer::finish() returns, starting with its code size byte. A
    // local table sits between the descriptor and that data, and 4 local colours turn the flags
    // into 0x81. Pass 0x40 in flags for interlaced rows.
    gif_builder& image(int width, int height, const bytes& lzw, int local_colours = 0,
                       uint8_t flags = 0) {
        b.push_back(',');
        put16(b, 0);
        put16(b, 0);
        put16(b, width);
        put16(b, height);
        if (local_colours) flags |= uint8_t(0x80 | size_bits(local_colours));
        b.push_back(flags);
        if (local_colours) put_palette(b, local_colours, local_colour);
        b.insert(b.end(), lzw.begin(), lzw.end());
        return *this;
    }
    gif_builder& raw(const bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // The trailer goes on a copy, so the builder itself stays open. Returning by value also lets a
    // chain begun on a temporary builder end here.
    bytes end() {
        bytes out = b;
        out.push_back(';');
        return out;
    }
};

// Tests hand the bytes of a whole file to load(), which checks the block count on every call, and
// compare the result as colour words with expect_pixels().
class GifTest : public reader_fixture {
  protected:
    GifTest() : reader_fixture(".gif") {}

    pixmap* load(const bytes& data, std::string* out = nullptr) {
        // Cleared first so that an error read after the call belongs to this file and not to one
        // loaded before it.
        gif_last_error = 0;
        ::testing::internal::CaptureStdout();
        pixmap* pm = gif_load(write(data).c_str());
        const std::string text = ::testing::internal::GetCapturedStdout();
        if (out) *out = text;
        if (pm) loaded.push_back(pm);
        // Applies to refused files as much as to good ones, so each failure path has to release
        // what it allocated. On success the count is taken while the pixmap is still held.
        EXPECT_EQ(mem_statistics.live_blocks, blocks_before) << "blocks left allocated";
        return pm;
    }

    // The pixmap's pixels, expected to be these colour-table words.
    static void expect_pixels(const pixmap* pm, const std::vector<uint32_t>& words) {
        // The sizes must agree before the loop indexes the pixmap by words. A failed ASSERT
        // returns from this helper only; the calling test carries on.
        ASSERT_EQ(size_t(pm->width) * size_t(pm->height), words.size());
        int wrong = 0;
        // Mismatches are counted so that a wrong picture gives one failure instead of thousands.
        for (size_t i = 0; i < words.size(); ++i) wrong += pm->pixels[i] != words[i];
        EXPECT_EQ(wrong, 0);
    }
    static std::vector<uint32_t> global_words(const bytes& indices) {
        std::vector<uint32_t> w;
        for (uint8_t i : indices) w.push_back(global_colour(i));
        return w;
    }
};

TEST_F(GifTest, BothVersionsDecodeAndPrintTheirProgress) {
    for (const char* version : {"87a", "89a"}) {
        std::string out;
        pixmap* pm =
            load(gif_builder(3, 1, 4, version).image(3, 1, literals(2, {0, 3, 1})).end(), &out);
        ASSERT_NE(pm, nullptr) << version;
        expect_pixels(pm, global_words({0, 3, 1}));
        EXPECT_EQ(out, std::string("[GIF] signature: 'GIF'\n[GIF] version: '") + version +
                           "'\n[GIF] (width,height) = (3,1)\n"
                           "[GIF] reading global palette with 4 colors\n"
                           "[GIF] reading image\n[GIF] Finished reading\n");
    }
}

TEST_F(GifTest, SignatureOtherThanGifIsRefused) {
    bytes file = gif_builder(1, 1, 2).image(1, 1, literals(2, {1})).end();
    // The rest of the file stays well formed, so the refusal can come only from the signature. The
    // output ends before the version line.
    file[2] = 'X';
    std::string out;
    EXPECT_EQ(load(file, &out), nullptr);
    EXPECT_EQ(out, "[GIF] signature: 'GIX'\n");
    EXPECT_EQ(gif_last_error, GIF_ERR_SIGNATURE);
}

TEST_F(GifTest, ExtensionsAreSkippedOrPrinted) {
    // Both comment sub-blocks must come out joined as one line. The stray 0x99 is reported and
    // reading goes on at the next byte. Label 0x02 prints nothing itself, after which its length,
    // data and terminator are each reported as a block type. Strings holding zero bytes are built
    // with an explicit length, since they would otherwise stop at the first zero.
    const bytes file = gif_builder(2, 1, 4)
                           .extension(0xF9, {std::string("\x04\x00\x00\x00", 4)})
                           .extension(0xFE, {"hi", " there"})
                           .extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)})
                           .extension(0x01, {std::string(12, 'x'), "text"})
                           .raw({0x99})
                           // An unknown label: its sub-blocks are met as block types.
                           .raw({0x21, 0x02, 0x01, 0x41, 0x00})
                           .image(2, 1, literals(2, {2, 1}))
                           .end();
    std::string out;
    pixmap* pm = load(file, &out);
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words({2, 1}));
    EXPECT_EQ(out, "[GIF] signature: 'GIF'\n[GIF] version: '89a'\n"
                   "[GIF] (width,height) = (2,1)\n[GIF] reading global palette with 4 colors\n"
                   "[GIF] skipping Graphical Control Extension\n"
                   "[GIF] printing Comment Extension\nhi there\n"
                   "[GIF] skipping Application / Plain Text Extension\n"
                   "[GIF] skipping Application / Plain Text Extension\n"
                   "[GIF] unknown type (0x99)\n"
                   "[GIF] unknown type (0x 1)\n[GIF] unknown type (0x41)\n"
                   "[GIF] unknown type (0x 0)\n"
                   "[GIF] reading image\n[GIF] Finished reading\n");
}

TEST_F(GifTest, GlobalTableSizesFollowTheScreenFlags) {
    for (int colours : {2, 16, 256}) {
        std::string out;
        // The code size need not match the palette: 8 works even with 2 colours, as the values 0
        // and 1 exist in each of the tables.
        pixmap* pm = load(gif_builder(2, 1, colours).image(2, 1, literals(8, {0, 1})).end(), &out);
        ASSERT_NE(pm, nullptr);
        EXPECT_NE(
            out.find("[GIF] reading global palette with " + std::to_string(colours) + " colors\n"),
            std::string::npos);
    }
}

TEST_F(GifTest, LocalTableTakesPrecedenceOverGlobal) {
    std::string out;
    pixmap* pm = load(gif_builder(3, 1, 16).image(3, 1, literals(2, {0, 3, 2}), 4).end(), &out);
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, {local_colour(0), local_colour(3), local_colour(2)});
    EXPECT_NE(out.find("[GIF] reading local palette with 4 colors\n"), std::string::npos);
}

TEST_F(GifTest, GlobalTableServesIndicesBeyondItAsZero) {
    pixmap* pm = load(gif_builder(4, 1, 16).image(4, 1, literals(8, {0, 15, 16, 255})).end());
    ASSERT_NE(pm, nullptr);
    // Indices 16 and 255 give the word 0, alpha included, rather than an opaque black.
    expect_pixels(pm, {global_colour(0), global_colour(15), 0, 0});
}

TEST_F(GifTest, NoColourTableOrNoImageIsRefused) {
    EXPECT_EQ(load(gif_builder(1, 1, 0).image(1, 1, literals(2, {1})).end()), nullptr);
    EXPECT_EQ(gif_last_error, GIF_ERR_NO_PALETTE);
    EXPECT_EQ(load(gif_builder(1, 1, 2).end()), nullptr);
    EXPECT_EQ(gif_last_error, GIF_ERR_NO_IMAGE);
    EXPECT_EQ(gif_load("/nonexistent/picture.gif"), nullptr);
    EXPECT_EQ(gif_last_error, GIF_ERR_NO_FILE);
}

TEST_F(GifTest, EveryImageIsReadAndTheFirstIsShown) {
    std::string out;
    // The screen is 2x2, yet the pixmap takes the first image's own size of 2x1.
    pixmap* pm = load(gif_builder(2, 2, 4)
                          .image(2, 1, literals(2, {1, 2}))
                          .image(1, 2, literals(2, {3, 3}), 4)
                          .end(),
                      &out);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->width, 2);
    EXPECT_EQ(pm->height, 1);
    expect_pixels(pm, global_words({1, 2}));

    vfs_file* f = vfs_open(write(gif_builder(2, 2, 4)
                                     .image(2, 1, literals(2, {1, 2}))
                                     .image(1, 2, literals(2, {3, 0}), 4)
                                     .end())
                               .c_str(),
                           "rb");
    ASSERT_NE(f, nullptr);
    ::testing::internal::CaptureStdout();
    // Reading at this level exposes the second image, which the pixmap does not show. Its pixels
    // are raw palette indices, and the result is released with gif_free() after the file has been
    // closed.
    gif_file* gif = gif_read(f);
    ::testing::internal::GetCapturedStdout();
    vfs_close(f);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->image_count, 2);
    EXPECT_EQ(gif->images[1]->height, 2);
    EXPECT_EQ(gif->images[1]->colour_count, 4);
    EXPECT_EQ(gif->images[1]->pixels[0], 3);
    EXPECT_EQ(gif->images[1]->pixels[1], 0);
    gif_free(gif);
}

// Code streams: the code size, the codes (the writer picks their widths),
// and the values expected.
struct stream_case {
    const char* name;
    int code_size;
    std::vector<int> codes; // -1 writes a clear code
    bytes expected;
};
// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const stream_case& c, std::ostream* os) {
    *os << c.name;
}

class GifStream : public GifTest, public ::testing::WithParamInterface<stream_case> {};

TEST_P(GifStream, DecodesTheCodes) {
    const stream_case& c = GetParam();
    lzw_writer w(c.code_size);
    w.clear();
    for (int code : c.codes) code < 0 ? w.clear() : w.code(code);
    const int n = int(c.expected.size());
    // The picture is one row exactly as wide as the expected output, and all 256 colours are
    // defined, so each decoded value shows as its own colour.
    pixmap* pm = load(gif_builder(n, 1, 256).image(n, 1, w.end().finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words(c.expected));
}

// In code_size_eight, 256 is clear and 257 end, so 17 defines 258 as "200 17" and reading 258
// defines 259 as "17 200". With size 9 the first free entry is 514.
INSTANTIATE_TEST_SUITE_P(
    Codes, GifStream,
    ::testing::Values(
        // 6 = "2 1", 7 = "1 2"; 8 is the code this step defines: "2 1" + "2".
        stream_case{"code_defined_by_this_step", 2, {2, 1, 6, 8}, {2, 1, 2, 1, 2, 1, 2}},
        stream_case{"kwkwk_right_after_clear", 2, {3, 6, 6}, {3, 3, 3, 3, 3}},
        // A clear resets the table: 6 is redefined from the new strings.
        stream_case{"clear_mid_stream", 2, {1, 2, 6, -1, 3, 0, 6}, {1, 2, 1, 2, 3, 0, 3, 0}},
        // After a clear, a first code that is not yet defined reads as 0.
        stream_case{"undefined_first_code_reads_zero", 2, {7, 1}, {0, 1}},
        stream_case{"code_size_eight", 8, {200, 17, 258, 259}, {200, 17, 200, 17, 17, 200}},
        stream_case{"code_size_nine_below_256", 9, {255, 0, 514}, {255, 0, 255, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifTest, ClearThenEndGivesNoOutput) {
    lzw_writer w(2);
    // An end code straight after the clear is accepted, and the pixels it leaves unwritten read as
    // index 0.
    pixmap* pm = load(gif_builder(2, 1, 4).image(2, 1, w.clear().end().finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words({0, 0}));
}

TEST_F(GifTest, StreamWithoutLeadingClearCodeDecodes) {
    lzw_writer w(2);
    w.codes({2, 1, 6}).end();
    pixmap* pm = load(gif_builder(4, 1, 4).image(4, 1, w.finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words({2, 1, 2, 1}));
}

TEST_F(GifTest, FullTableKeepsTwelveBitsUntilTheNextClear) {
    // Literal codes fill all 4096 entries; entry 4095 is then the pair of the
    // two values that defined it, and codes stay 12 bits wide.
    const int defined = 4096 - 258; // entries after the first code
    bytes values;
    // The first code defines nothing and code i defines entry 257 + i, so i = 3838 fills entry
    // 4095. The 40 values after it find the table full.
    for (int i = 0; i <= defined + 40; ++i) values.push_back(uint8_t((i * 37 + i / 7) & 0xFF));
    lzw_writer w(8);
    w.clear();
    for (uint8_t v : values) w.code(v);
    ASSERT_EQ(w.current_width(), 12);
    w.code(4095);
    const bytes last_pair = {values[size_t(defined) - 1], values[size_t(defined)]};
    values.insert(values.end(), last_pair.begin(), last_pair.end());
    // The clear is still written in 12 bits. After it 258 is a fresh entry, "9 8", whatever it
    // stood for before.
    w.clear().codes({9, 8, 258}).end(); // back to 9 bits
    values.insert(values.end(), {9, 8, 9, 8});

    const int n = int(values.size());
    pixmap* pm = load(gif_builder(n, 1, 256).image(n, 1, w.finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words(values));
}

TEST_F(GifTest, LargePictureRoundTripsAcrossManySubBlocks) {
    bytes values(100 * 80);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(((i % 100) / 10 + i / 800) & 15);
    // Clear codes every 1000 values keep the writer's table from filling.
    lzw_writer w(4);
    w.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        // 1000 codes define 999 entries, taking next from 18 to 1017, so the width climbs from 5
        // to 10 bits and falls back at each clear.
        if (i && i % 1000 == 0) w.clear();
        w.code(values[i]);
    }
    pixmap* pm = load(gif_builder(100, 80, 16).image(100, 80, w.end().finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words(values));
}

TEST_F(GifTest, InterlacedRowsComeOutInDisplayOrder) {
    // Rows arrive as 0 8 | 4 | 2 6 | 1 3 5 7 9; each row holds its display index.
    const bytes stream_rows = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    bytes values;
    // Ten rows leave the pass that starts at row 4 with a single row, since row 12 does not exist.
    for (uint8_t r : stream_rows) values.insert(values.end(), {r, r});
    pixmap* pm = load(gif_builder(2, 10, 16).image(2, 10, literals(4, values), 0, 0x40).end());
    ASSERT_NE(pm, nullptr);
    bytes expected;
    for (uint8_t y = 0; y < 10; ++y) expected.insert(expected.end(), {y, y});
    expect_pixels(pm, global_words(expected));
}

TEST_F(GifTest, OutputBeyondThePictureIsDroppedAndParsingGoesOn) {
    lzw_writer w(2);
    // Entry 6 is "1 2" and 7 is "2 3", so the codes yield eight values for two pixels. The second
    // image then shows that the reader still found the end of the first one's data.
    w.clear().codes({1, 2, 3, 3, 6, 7}).end();
    std::string out;
    pixmap* pm = load(
        gif_builder(2, 1, 4).image(2, 1, w.finish()).image(1, 1, literals(2, {3})).end(), &out);
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words({1, 2}));
    EXPECT_EQ(out.find("unknown type"), std::string::npos);
}

TEST_F(GifTest, CompletePictureWithoutEndCodeDecodes) {
    lzw_writer w(2);
    // Clear, 3 and 1 take 9 bits, so the last byte carries seven bits of zero padding after the
    // picture is complete.
    w.clear().codes({3, 1});
    pixmap* pm = load(gif_builder(2, 1, 4).image(2, 1, w.finish()).end());
    ASSERT_NE(pm, nullptr);
    expect_pixels(pm, global_words({3, 1}));
}

// Damaged LZW data: the image, hence the file, fails with error 3.
struct damaged_case {
    const char* name;
    int code_size;
    std::vector<int> codes;
    bool end_code;
    // Expected output after the "reading image" line, to its very end; empty where the file is
    // refused without a message.
    const char* message;
};
void PrintTo(const damaged_case& c, std::ostream* os) {
    *os << c.name;
}

class GifDamaged : public GifTest, public ::testing::WithParamInterface<damaged_case> {};

TEST_P(GifDamaged, FailsWithLzwError) {
    const damaged_case& c = GetParam();
    lzw_writer w(c.code_size);
    w.clear().codes(c.codes);
    if (c.end_code) w.end();
    std::string out;
    EXPECT_EQ(load(gif_builder(4, 1, 256).image(4, 1, w.finish()).end(), &out), nullptr);
    EXPECT_EQ(gif_last_error, GIF_ERR_LZW);
    // 20 is the length of the searched line with its newline, so the rest must equal the message
    // and no "Finished reading" may follow.
    EXPECT_EQ(out.substr(out.rfind("[GIF] reading image\n") + 20), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Lzw, GifDamaged,
    ::testing::Values(
        // Next slot is 11: code 13 has no meaning yet.
        damaged_case{"code_beyond_next_slot", 3, {2, 1, 13, 1}, true, "[GIF] damaged LZW data\n"},
        // Code size 9 allows literal values the 256-entry table does not hold.
        damaged_case{"literal_above_255", 9, {1, 300, 2, 3}, true, "[GIF] damaged LZW data\n"},
        damaged_case{
            "literal_above_255_first", 9, {400, 1, 2, 3}, true, "[GIF] damaged LZW data\n"},
        // Nine-bit codes: the padding of the last byte holds no further code.
        damaged_case{"data_ends_before_picture", 8, {1, 2}, false, "[GIF] damaged LZW data\n"},
        damaged_case{"code_size_ten", 10, {1, 2, 3, 0}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifTest, CodeSizeOutsideTwoToNineIsRefused) {
    for (int size : {0, 1, 10, 12}) {
        bytes data = literals(2, {1});
        // Only the size byte changes; the codes stay those of a valid size 2 stream.
        data[0] = uint8_t(size);
        EXPECT_EQ(load(gif_builder(1, 1, 4).image(1, 1, data).end()), nullptr) << size;
        EXPECT_EQ(gif_last_error, GIF_ERR_LZW);
    }
}

TEST_F(GifTest, FileCutAnywhereFailsCleanly) {
    const bytes whole = gif_builder(5, 3, 16)
                            .extension(0xFE, {"comment"})
                            .image(5, 3, literals(4, bytes(15, 3)), 4)
                            .end();
    // The last data byte holds only the end code. Every cut that loses more
    // fails; losing only the end code, the terminator or the trailer still
    // leaves the whole picture.
    const size_t complete = whole.size() - 3;
    for (size_t n = 0; n < complete; ++n)
        EXPECT_EQ(load(bytes(whole.begin(), whole.begin() + long(n))), nullptr) << "cut at " << n;
    for (size_t n = complete; n <= whole.size(); ++n) {
        pixmap* pm = load(bytes(whole.begin(), whole.begin() + long(n)));
        ASSERT_NE(pm, nullptr) << "cut at " << n;
        expect_pixels(pm, std::vector<uint32_t>(15, local_colour(3)));
    }
}

TEST_F(GifTest, HugePictureInTinyFileIsRefusedBeforeAllocating) {
    const int32_t before = mem_statistics.byte_total;
    std::string out;
    EXPECT_EQ(load(gif_builder(2, 2, 4).image(65535, 65535, literals(2, {1, 2, 3})).end(), &out),
              nullptr);
    EXPECT_EQ(gif_last_error, GIF_ERR_TRUNCATED);
    // The picture claims 4,294,836,225 pixels, so a buffer of even one byte per pixel would go far
    // beyond this limit of 65,536 bytes.
    EXPECT_LT(mem_statistics.byte_total - before, 1 << 16);
}

} // namespace
