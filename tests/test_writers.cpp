// The assets tool's writers (PCX, SCX, LWO, GIF, XM) on small fixtures that
// reach their edge cases, and read back by the demo's own readers or, for the
// XM, by two independent players.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "asset_bytes.h"
#include "gif_writer.h"
#include "image/gif.h"
#include "image/pcx.h"
#include "lwo_writer.h"
#include "pcx_writer.h"
#include "scx_writer.h"
#include "vfs/vfs.h"
#include "xm_writer.h"
#include "xmp_player.h"

namespace fs = std::filesystem;

namespace {

// --- PCX, SCX and LWO --------------------------------------------------------

TEST(PcxWriter, LiteralsAboveTheRunMarkAndLongRunsAreEncoded) {
    indexed_image img;
    img.width = 70;
    img.height = 2;
    img.index.assign(140, 0xC5); // one run of 70 > 63 per row
    img.index[70] = 0xC0;        // a lone byte that looks like a run
    img.index[71] = 7;
    img.palette.assign(256, {1, 2, 3});
    const std::vector<uint8_t> f = pcx_encode_indexed(img);
    // The file is a 128-byte header, the packed rows, and 769 bytes of palette: a marker and 256
    // colours of three bytes. The check keeps the two iterators below from crossing.
    ASSERT_GT(f.size(), 128u + 769);
    // Row 0: 63 and 7 of 0xC5; row 1: a run of one 0xC0, literal 7, 68 of 0xC5.
    const std::vector<uint8_t> body(f.begin() + 128, f.end() - 769);
    // A run is 0xC0 plus its length, at most 63, followed by the value. A single 0xC0 therefore
    // has to go out as a run of one, or a reader would take it for a length. In the tail the
    // length byte for 5 happens to be 0xC5 too: 0xFF 0xC5 is 63 pixels and 0xC5 0xC5 the other 5
    // of the 68.
    const std::vector<uint8_t> want = {0xFF, 0xC5, 0xC7, 0xC5, 0xC1, 0xC0,
                                       7,    0xFF, 0xC5, 0xC5, 0xC5};
    EXPECT_EQ(body, want);
    EXPECT_EQ(f[f.size() - 769], 12);
    EXPECT_EQ(f[f.size() - 768], 1);
}

TEST(PcxWriter, OddWidthsAreRefused) {
    // An empty result is how the writer refuses. The second image differs only in its width, so
    // nothing but the odd number can be the cause.
    EXPECT_TRUE(pcx_encode_rgb(rgb_image(3, 2)).empty());
    EXPECT_FALSE(pcx_encode_rgb(rgb_image(4, 2)).empty());
}

TEST(PcxWriter, ThreePlaneRowsGoRedGreenBlue) {
    rgb_image img(2, 1);
    img.at(0, 0) = {1, 2, 0xC0};
    img.at(1, 0) = {1, 3, 0xC0};
    const std::vector<uint8_t> f = pcx_encode_rgb(img);
    // Byte 65 of a PCX header is the number of colour planes.
    ASSERT_EQ(f[65], 3);
    const std::vector<uint8_t> body(f.begin() + 128, f.end());
    // The row is stored plane by plane: red 1, 1 is a run of two, green 2, 3 stays literal, and
    // blue 0xC0, 0xC0 is a run again. Three-plane files carry no palette, so the body reaches to
    // the end.
    EXPECT_EQ(body, (std::vector<uint8_t>{0xC2, 1, 2, 3, 0xC2, 0xC0}));
}

TEST(ScxWriter, HeaderThenPixels) {
    const scx_image m{3, 2, {0, 1, 2, 3, 4, 5}};
    const std::vector<uint8_t> f = scx_encode(m);
    ASSERT_EQ(f.size(), size_t(SCX_HEADER_SIZE) + 6);
    EXPECT_EQ(le16(f, 4), 3u);
    EXPECT_EQ(le16(f, 6), 2u);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + SCX_HEADER_SIZE, f.end()), m.data);
    // Six pixels are promised and one is given, which must be refused.
    EXPECT_TRUE(scx_encode({3, 2, {0}}).empty());
}

// Point numbers count from 0 and surface numbers from 1. With two points and one surface, {0, 1}
// on surface 1 is the last valid choice, and point 2 or surface 2 is the first one past the end.
// The last step replaces the bad polygon, so that only the surface number is wrong then.
TEST(LwoWriter, RefusesPolygonsThatNameMissingPoints) {
    lwo_object o;
    o.surfaces.push_back({"S"});
    o.points = {{0, 0, 0}, {1, 0, 0}};
    o.polygons.push_back({{0, 1}, 1});
    EXPECT_FALSE(lwo_encode(o).empty());
    o.polygons.push_back({{0, 2}, 1});
    EXPECT_TRUE(lwo_encode(o).empty());
    o.polygons.back() = {{0, 1}, 2};
    EXPECT_TRUE(lwo_encode(o).empty());
}

// Round trips through the demo's own readers, over the host file device.

rgb_image read_back(const std::vector<uint8_t>& bytes, bool gif) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    const fs::path p = fs::temp_directory_path() /
                       ("vellumine_writers_" + std::to_string(getpid()) + (gif ? ".gif" : ".pcx"));
    if (!write_bytes(p.string(), bytes)) return {};
    // The loaders read through the selected device, so the host's files must be selected before
    // either is called.
    device_select(&stdio_device, 0);
    pixmap* pm = gif ? gif_load(p.c_str()) : pcx_load(p.c_str());
    fs::remove(p);
    return from_pixmap(pm);
}

// Makes a repeatable picture from a seed. With runs at 0 every pixel gets a fresh index; otherwise
// about one pixel in that many does and the rest repeat the last one, so runs is roughly the mean
// run length. The palette's red equals the index, which keeps up to 256 colours distinct: equal
// colours after a round trip then mean equal indices.
indexed_image noise_image(int w, int h, int colours, int runs, uint32_t seed) {
    indexed_image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < colours; ++i)
        img.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    uint32_t s = seed;
    uint8_t v = 0;
    for (int i = 0; i < w * h; ++i) {
        // The unsigned product wraps, as this kind of generator needs. The lowest eight bits
        // repeat within 256 steps at most, so the uses below shift them away.
        s = s * 1664525u + 1013904223u;
        if (runs == 0 || (s >> 24) % runs == 0) v = uint8_t((s >> 8) % colours);
        img.index.push_back(v);
    }
    return img;
}

struct gif_case {
    const char* what;
    int width, height, colours, runs;
    gif_options opt;
};

class GifWriterRoundTrip : public ::testing::TestWithParam<gif_case> {};

TEST_P(GifWriterRoundTrip, DecodesToTheSameIndicesAndColours) {
    const gif_case& c = GetParam();
    const indexed_image img = noise_image(c.width, c.height, c.colours, c.runs, 99);
    const std::vector<uint8_t> f = gif_encode(img, c.opt);
    ASSERT_FALSE(f.empty());
    const rgb_image back = read_back(f, true);
    // The size is checked first, because the pixel lists alone could match between pictures of
    // different shape.
    ASSERT_EQ(back.width, c.width);
    ASSERT_EQ(back.height, c.height);
    EXPECT_TRUE(back.px == expand(img).px);
}

// The cases aim at limits of the format. 64000 noisy pixels overfill the 4096 codes of the LZW
// table, so it must be restarted. Five colours need a table of eight, as GIF tables are powers of
// two. A comment of 600 characters does not fit one block of at most 255 bytes and is split into
// 255, 255 and 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifWriterRoundTrip,
    ::testing::Values(
        gif_case{"one pixel, two colours", 1, 1, 2, 0, {}},
        gif_case{"noise fills the code table", 320, 200, 256, 0, {}},
        gif_case{"long runs grow long strings",
                 300,
                 90,
                 16,
                 40,
                 {.local_table = true, .version_89a = true, .comment = ""}},
        gif_case{"odd table size, 87a",
                 33,
                 17,
                 5,
                 3,
                 {.local_table = true, .version_89a = false, .comment = ""}},
        gif_case{"with a comment",
                 64,
                 48,
                 100,
                 2,
                 {.local_table = false, .version_89a = true, .comment = std::string(600, 'x')}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so "one pixel,
        // two colours" becomes one_pixel__two_colours. The names must still differ after that.
        std::string n = info.param.what;
        for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(PcxWriterRoundTrip, BothLayoutsDecodeToTheSamePixels) {
    const indexed_image ix = noise_image(64, 33, 256, 3, 7);
    EXPECT_TRUE(read_back(pcx_encode_indexed(ix), false).px == expand(ix).px);
    rgb_image rgb24(62, 17);
    uint32_t s = 5;
    // About half the pixels are new and the rest copy the one before, also across a row's end,
    // where the encoder has to deal with the break. A new green is always 0xC0 or more and so
    // needs a run byte even when it stands alone. The first pixel has nothing before it to copy
    // and may keep its initial value.
    for (rgb& p : rgb24.px) {
        s = s * 1664525u + 1013904223u;
        // Runs now and then, and values on both sides of the run mark.
        if ((s >> 28) & 1)
            p = {uint8_t(s >> 8), uint8_t(0xC0 + (s >> 20) % 64), uint8_t(s >> 16)};
        else if (&p != rgb24.px.data())
            p = *(&p - 1);
    }
    EXPECT_TRUE(read_back(pcx_encode_rgb(rgb24), false).px == rgb24.px);
}

// --- XM ------------------------------------------------------------

// Two channels, two short patterns, one instrument with a looped 16-bit
// sample for the low notes and an 8-bit one for the high notes.
xm_module tiny_module() {
    xm_module m;
    m.name = "tiny";
    m.channels = 2;
    m.speed = 3;
    m.bpm = 140;
    m.restart = 1;
    m.orders = {0, 1, 0};
    // Four rows of two channels make eight cells, stored row by row: the cell index is row * 2 +
    // channel, so cell 3 is row 1, channel 1, and cell 6 is row 3, channel 0.
    for (int p = 0; p < 2; ++p) m.patterns.push_back({4, std::vector<xm_cell>(8)});
    // The volume column holds set volume as 0x10 plus the value, so 0x30 is volume 32.
    m.patterns[0].cells[0] = {49, 1, 0x30, 0x0A, 0x0F}; // C-4, volume 32, volume slide down
    m.patterns[1].cells[3] = {XM_NOTE_OFF, 0, 0, 0, 0}; // row 1, channel 1
    m.patterns[1].cells[6] = {61, 1, 0, 0, 0};          // row 3: C-5, all fields but two empty
    xm_instrument ins;
    ins.name = "both";
    xm_sample low;
    // XM stores differences between frames. The step from 32767 to -32768 is -65535, which does
    // not fit 16 bits and has to wrap to 1 on writing and back again on reading.
    low.data = {0, 1000, -1000, 32767, -32768, 5, 5, -7};
    low.loop_type = XM_LOOP_FORWARD;
    // Frames 2 to 7 loop, so the loop ends exactly with the sample's 8 frames; one frame more is
    // the broken case further down.
    low.loop_start = 2;
    low.loop_length = 6;
    low.volume = 40;
    low.panning = 200;
    low.relative_note = -12;
    low.finetune = -16;
    xm_sample high;
    high.eight_bit = true;
    // Eight-bit samples are held here as 16-bit values of which only the high byte is written:
    // 0x7F00 gives 127, 0x8000 gives -128 and -256 gives -1.
    high.data = {0, 0x7F00, int16_t(0x8000), 0x0100, -256};
    ins.samples = {low, high};
    ins.keymap.assign(96, 0);
    // Key map entries count from 0 and notes in cells from 1. Note 61 in the second pattern is
    // entry 60, the first to use the high sample; note 49 is entry 48 and uses the low one.
    for (int n = 60; n < 96; ++n) ins.keymap[size_t(n)] = 1;
    ins.volume_envelope.points = {{0, 0}, {10, 64}, {30, 20}};
    ins.volume_envelope.sustain = 1;
    ins.fadeout = 0x123;
    m.instruments.push_back(ins);
    return m;
}

TEST(XmWriter, LibxmpReadsHeaderSamplesAndEnvelopeBack) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(xm_encode(tiny_module(), bytes, error)) << error;
    xmp_player p(std::vector<char>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(p.loaded);
    xmp_module* mod = p.module();
    EXPECT_EQ(mod->len, 3);
    EXPECT_EQ(mod->pat, 2 + 1); // libxmp keeps one blank pattern of its own
    EXPECT_EQ(mod->chn, 2);
    EXPECT_EQ(mod->rst, 1);
    EXPECT_EQ(mod->spd, 3);
    EXPECT_EQ(mod->bpm, 140);
    EXPECT_EQ(mod->xxo[1], 1);
    ASSERT_EQ(mod->ins, 1);
    ASSERT_EQ(mod->smp, 2);

    // Delta decoding gives back every frame: the 16-bit one exactly, the
    // 8-bit one as its high bytes.
    const xmp_sample& low = mod->xxs[0];
    ASSERT_EQ(low.len, 8);
    EXPECT_TRUE(low.flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(low.flg & XMP_SAMPLE_LOOP);
    EXPECT_EQ(low.lps, 2);
    // libxmp keeps the end of the loop, not its length: 2 + 6 = 8.
    EXPECT_EQ(low.lpe, 8);
    const int16_t* frames = reinterpret_cast<const int16_t*>(low.data);
    std::vector<int16_t> want = tiny_module().instruments[0].samples[0].data;
    EXPECT_EQ(std::vector<int16_t>(frames, frames + 8), want);
    const xmp_sample& high = mod->xxs[1];
    ASSERT_EQ(high.len, 5);
    EXPECT_FALSE(high.flg & XMP_SAMPLE_16BIT);
    const int8_t* bytes8 = reinterpret_cast<const int8_t*>(high.data);
    EXPECT_EQ(std::vector<int8_t>(bytes8, bytes8 + 5), (std::vector<int8_t>{0, 127, -128, 1, -1}));

    const xmp_instrument& ins = mod->xxi[0];
    ASSERT_EQ(ins.nsm, 2);
    EXPECT_EQ(ins.sub[0].vol, 40);
    EXPECT_EQ(ins.sub[0].pan, 200);
    EXPECT_EQ(ins.sub[0].xpo, -12);
    EXPECT_EQ(ins.sub[0].fin, -16);
    EXPECT_EQ(ins.aei.npt, 3);
    EXPECT_EQ(ins.aei.sus, 1);
    // The mask leaves only the two flags in question, so other flags that libxmp may set do not
    // matter.
    EXPECT_EQ(ins.aei.flg & (XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS),
              XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS);
    // The points lie flat as tick and value pairs, so point n starts at index 2 * n.
    EXPECT_EQ(ins.aei.data[2], 10); // second point: tick 10, value 64
    EXPECT_EQ(ins.aei.data[3], 64);
    EXPECT_EQ(ins.rls, 0x123 * 2); // libxmp keeps the fadeout doubled
    // libxmp's key map starts at its note 12, which is our note 0.
    EXPECT_EQ(ins.map[12 + 59].ins, 0);
    EXPECT_EQ(ins.map[12 + 60].ins, 1);
}

TEST(XmWriter, LibopenmptReadsPackedCellsBack) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(xm_encode(tiny_module(), bytes, error)) << error;
    // The constructor throws on data it cannot read, which fails the test here.
    openmpt::module mod(bytes);
    EXPECT_EQ(mod.get_num_orders(), 3);
    EXPECT_EQ(mod.get_num_patterns(), 2);
    EXPECT_EQ(mod.get_num_channels(), 2);
    EXPECT_EQ(mod.get_pattern_num_rows(1), 4);
    using M = openmpt::module;
    // libopenmpt numbers notes one octave above the file (its C-0 is 13).
    EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, M::command_note), 49 + 12);
    EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, M::command_instrument), 1);
    EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, M::command_volume), 32);
    // The effect is compared in its written form, since the number behind it is libopenmpt's own
    // and not the file's.
    EXPECT_EQ(mod.format_pattern_row_channel_command(0, 0, 0, M::command_effect), "A");
    EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, M::command_parameter), 0x0F);
    EXPECT_EQ(mod.format_pattern_row_channel_command(1, 1, 1, M::command_note), "===");
    EXPECT_EQ(mod.get_pattern_row_channel_command(1, 3, 0, M::command_note), 61 + 12);
    // An untouched cell must come back empty. If a packed cell had the wrong length, this one and
    // the note on row 3 would be read out of step.
    EXPECT_EQ(mod.get_pattern_row_channel_command(1, 2, 0, M::command_note), 0);
}

struct broken_case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing.
    void (*spoil)(xm_module&);
};

void PrintTo(const broken_case& c, std::ostream* os) {
    *os << c.what;
}

class XmWriterRejects : public testing::TestWithParam<broken_case> {};

TEST_P(XmWriterRejects, BrokenModule) {
    // Every case starts from a fresh copy of the module that the tests above encode without error,
    // so the one change made to it is the reason for the refusal.
    xm_module m = tiny_module();
    GetParam().spoil(m);
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(xm_encode(m, bytes, error));
    EXPECT_FALSE(error.empty());
}

// Most cases go just one step past a limit: order 2 with patterns 0 and 1, restart 3 with three
// orders, a loop of 2 + 7 = 9 in 8 frames, note 98 where key off is 97. In the last one the third
// envelope point falls to tick 5 after tick 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmWriterRejects,
    testing::Values(
        broken_case{"odd_channels", [](xm_module& m) { m.channels = 3; }},
        broken_case{"order_past_patterns", [](xm_module& m) { m.orders.push_back(2); }},
        broken_case{"restart_past_orders", [](xm_module& m) { m.restart = 3; }},
        broken_case{"cells_not_rows_by_channels",
                    [](xm_module& m) { m.patterns[0].cells.pop_back(); }},
        broken_case{"missing_instrument",
                    [](xm_module& m) { m.patterns[0].cells[1].instrument = 2; }},
        broken_case{"note_past_key_off", [](xm_module& m) { m.patterns[0].cells[1].note = 98; }},
        broken_case{"loop_past_end",
                    [](xm_module& m) { m.instruments[0].samples[0].loop_length = 7; }},
        broken_case{"keymap_to_missing_sample",
                    [](xm_module& m) { m.instruments[0].keymap[5] = 2; }},
        broken_case{"thirteen_envelope_points",
                    [](xm_module& m) {
                        // The ticks 0 to 12 rise and the values are in range, so only the number
                        // of points is wrong: XM has room for twelve.
                        auto& pts = m.instruments[0].volume_envelope.points;
                        pts.clear();
                        for (uint16_t i = 0; i < 13; ++i) pts.push_back({i, 10});
                    }},
        broken_case{"envelope_ticks_fall",
                    [](xm_module& m) { m.instruments[0].volume_envelope.points[2].tick = 5; }}),
    [](const testing::TestParamInfo<broken_case>& i) { return std::string(i.param.what); });

} // namespace
