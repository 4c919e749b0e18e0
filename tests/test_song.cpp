// The soundtrack: the text notation, and the finished song heard the way the
// demo will hear it, by two independent players.
#include <gtest/gtest.h>
#include <unistd.h>

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "assets.h"
#include "song_notation.h"
#include "song_synth.h"
#include "xm_writer.h"
#include "xmp_player.h"

namespace {

std::vector<char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- the notation ----------------------------------------------------------

const char* fixture = R"(song Fixture
speed 5
bpm 130
rows 8
channels drum bass c1 c2 c3 lead
restart 1
instrument kick
instrument bass vol=40 pan=20
instrument padA voice=pad
instrument padB voice=pad
hit K C-4 kick
track beat           # a comment; C#4 inside a word is a note, not a comment
  K . Kv20 .
track line ins=bass
  (C#2 . )*2 ^ v12:A04 :304 E-2@kick
track chords width=3 ins=padA,padB,padA
  A-3+C-4+E-4 .*3 ^ . . .
pattern one drum=beat bass=line c1=chords
pattern two like=one bass=line+12>1 c1=chords-3@padB lead=line
  drum=-
order one two*2 one
)";

const xm_cell& at(const xm_pattern& p, int channels, int row, int ch) {
    return p.cells[size_t(row * channels + ch)];
}

TEST(SongNotation, TurnsTracksIntoPatterns) {
    song_score s;
    std::string error;
    ASSERT_TRUE(song_parse({{"fixture.song", fixture}}, s, error)) << error;
    const xm_module& m = s.module;
    EXPECT_EQ(m.name, "Fixture");
    EXPECT_EQ(m.speed, 5);
    EXPECT_EQ(m.bpm, 130);
    EXPECT_EQ(m.channels, 6);
    EXPECT_EQ(m.restart, 1);
    EXPECT_EQ(m.orders, (std::vector<uint8_t>{0, 1, 1, 0}));
    ASSERT_EQ(s.instruments.size(), 4u);
    EXPECT_EQ(s.instruments[1].voice, "bass");
    EXPECT_EQ(s.instruments[1].volume, 40);
    EXPECT_EQ(s.instruments[1].panning, 20);
    EXPECT_EQ(s.instruments[3].voice, "pad");

    ASSERT_EQ(m.patterns.size(), 2u);
    const xm_pattern& one = m.patterns[0];
    ASSERT_EQ(one.rows, 8);
    // A four-row track repeats; hits carry their note and instrument.
    for (int r : {0, 4}) {
        EXPECT_EQ(at(one, 6, r, 0).note, 49);
        EXPECT_EQ(at(one, 6, r, 0).instrument, 1);
    }
    EXPECT_EQ(at(one, 6, 2, 0).volume, 0x10 + 20);
    // Groups repeat; the track's instrument goes with its notes.
    EXPECT_EQ(at(one, 6, 0, 1).note, 1 + 12 * 2 + 1); // C#2
    EXPECT_EQ(at(one, 6, 0, 1).instrument, 2);
    EXPECT_EQ(at(one, 6, 2, 1).note, 26);
    EXPECT_EQ(at(one, 6, 4, 1).note, XM_NOTE_OFF);
    EXPECT_EQ(at(one, 6, 5, 1).volume, 0x10 + 12);
    EXPECT_EQ(at(one, 6, 5, 1).effect, 0x0A);
    EXPECT_EQ(at(one, 6, 5, 1).param, 0x04);
    EXPECT_EQ(at(one, 6, 6, 1).effect, 3);
    EXPECT_EQ(at(one, 6, 7, 1).instrument, 1); // @kick
    // A wide track fills three channels with an instrument per column.
    EXPECT_EQ(at(one, 6, 0, 2).note, 1 + 12 * 3 + 9);
    EXPECT_EQ(at(one, 6, 0, 3).instrument, 4);
    EXPECT_EQ(at(one, 6, 0, 4).note, 1 + 12 * 4 + 4);
    EXPECT_EQ(at(one, 6, 4, 3).note, XM_NOTE_OFF);

    const xm_pattern& two = m.patterns[1];
    EXPECT_EQ(at(two, 6, 0, 0).note, 0); // drum=- cleared what like= copied
    // Transposed an octave and delayed a row, wrapping around the pattern.
    EXPECT_EQ(at(two, 6, 1, 1).note, 26 + 12);
    EXPECT_EQ(at(two, 6, 0, 1).instrument, 1); // the track's last row, @kick kept
    EXPECT_EQ(at(two, 6, 0, 1).note, 29 + 12);
    EXPECT_EQ(at(two, 6, 5, 1).note, XM_NOTE_OFF); // key offs are not transposed
    // @padB replaced every column's instrument; notes went down three steps.
    EXPECT_EQ(at(two, 6, 0, 2).note, 1 + 12 * 3 + 6);
    EXPECT_EQ(at(two, 6, 0, 2).instrument, 4);
    EXPECT_EQ(at(two, 6, 0, 4).instrument, 4);
    EXPECT_EQ(at(two, 6, 0, 5).note, 26); // the same track on another channel
}

struct notation_error {
    const char* what;
    const char* text;
    const char* message; // expected inside the error
};

void PrintTo(const notation_error& c, std::ostream* os) {
    *os << c.what;
}

class SongNotationRejects : public testing::TestWithParam<notation_error> {};

TEST_P(SongNotationRejects, WithFileAndLine) {
    const notation_error& c = GetParam();
    std::string text = std::string("channels a b\ninstrument lead\n") + c.text;
    song_score s;
    std::string error;
    EXPECT_FALSE(song_parse({{"bad.song", text}}, s, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongNotationRejects,
    testing::Values(
        notation_error{"unknown_track", "pattern p a=nothing\norder p\n",
                       "bad.song:3: unknown track 'nothing'"},
        notation_error{"unknown_hit", "track t\n  Q . .\n", "bad.song:4: unknown hit"},
        notation_error{"bad_note", "track t ins=lead\n  H-4\n", "bad.song:4:"},
        notation_error{"too_long", "rows 4\ntrack t\n  .*5\n", "more than a pattern's 4"},
        notation_error{"width_mismatch", "track t width=2\n  C-4\n", "for a track of width 2"},
        notation_error{"unclosed_group", "track t\n  ( . .\n", "'(' without ')'"},
        notation_error{"too_wide", "track t width=2\n  .\npattern p b=t\n", "wider than"},
        notation_error{"transposed_out", "track t ins=lead\n  B-7\npattern p a=t+1\n",
                       "transposed out of range"},
        notation_error{"stray_text", "  C-4\n", "bad.song:3: text outside"},
        notation_error{"restart_past_end", "track t\n  .\npattern p a=t\norder p\nrestart 2\n",
                       "restart beyond"},
        notation_error{"bad_effect", "track t\n  :Z1\n", "effect needs"},
        notation_error{"volume_above_64", "track t\n  v65\n", "volume 65 outside"}),
    [](const testing::TestParamInfo<notation_error>& i) { return std::string(i.param.what); });

TEST(SongSynth, EveryVoiceLoopsCleanlyAndPlaysInTune) {
    for (const std::string& name : song_synth_voices()) {
        xm_instrument ins;
        ASSERT_TRUE(song_synth(name, ins)) << name;
        ASSERT_FALSE(ins.samples.empty()) << name;
        for (const xm_sample& s : ins.samples) {
            ASSERT_FALSE(s.data.empty()) << name;
            if (s.loop_type == XM_LOOP_NONE || s.loop_length < 64) continue;
            if (name == "noise") continue; // noise has no cycle to keep
            // Whole cycles in the loop: going on from its end into its start
            // bends the wave no more than any step inside it does.
            auto bend = [&](size_t prev, size_t cur, size_t next) {
                return std::abs(s.data[next] - 2 * s.data[cur] + s.data[prev]);
            };
            size_t a = s.loop_start, e = s.loop_start + s.loop_length - 1;
            int inside = 0;
            for (size_t i = a + 1; i < e; ++i) inside = std::max(inside, bend(i - 1, i, i + 1));
            EXPECT_LE(bend(e - 1, e, a), inside + 2) << name << " " << s.name;
            EXPECT_LE(bend(e, a, a + 1), inside + 2) << name << " " << s.name;
        }
    }
    xm_instrument none;
    EXPECT_FALSE(song_synth("kazoo", none));
}

// --- the song --------------------------------------------------------------

constexpr double ROW_SECONDS = 4 * 2.5 / 125; // speed 4 at 125 BPM

const std::vector<char>& song_bytes() {
    static const std::vector<char> bytes = read_bytes(VELLUMINE_BUILD_DIR "/kt_ba.xm");
    return bytes;
}

TEST(Song, BuildWritesTheSameBytesAsAFreshRun) {
    const std::string stem = testing::TempDir() + "song_" + std::to_string(getpid());
    const std::string a = stem + "_a.xm", b = stem + "_b.xm";
    ASSERT_TRUE(song_write(a.c_str()));
    ASSERT_TRUE(song_write(b.c_str()));
    std::vector<char> first = read_bytes(a), second = read_bytes(b);
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, song_bytes()) << "build/kt_ba.xm is stale or was written differently";
    std::remove(a.c_str());
    std::remove(b.c_str());
}

TEST(Song, BothPlayersSeeTheSameShape) {
    ASSERT_FALSE(song_bytes().empty()) << "build/kt_ba.xm missing";
    openmpt::module mpt(song_bytes());
    xmp_player xmp(song_bytes());
    ASSERT_TRUE(xmp.loaded);
    xmp_module* mod = xmp.module();
    EXPECT_GE(mpt.get_num_orders(), 40);
    EXPECT_EQ(mod->len, mpt.get_num_orders());
    EXPECT_EQ(mod->pat, mpt.get_num_patterns() + 1); // libxmp's spare blank pattern
    for (int o = 0; o < mod->len; ++o) EXPECT_EQ(mod->xxo[o], mpt.get_order_pattern(o)) << o;
    for (int p = 0; p < mpt.get_num_patterns(); ++p) EXPECT_EQ(mpt.get_pattern_num_rows(p), 64);
    EXPECT_GE(mod->rst, 34) << "the loop must restart inside the outro";
}

// Seconds at which libxmp first plays each order.
std::vector<double> xmp_order_times(const std::vector<char>& bytes, int orders) {
    std::vector<double> t(size_t(orders), -1.0);
    xmp_player p(bytes);
    if (!p.loaded || xmp_start_player(p.ctx, 8000, XMP_FORMAT_MONO) != 0) return t;
    xmp_frame_info fi;
    while (xmp_play_frame(p.ctx) == 0) {
        xmp_get_frame_info(p.ctx, &fi);
        if (fi.loop_count > 0) break;
        if (fi.pos >= 0 && fi.pos < orders && t[size_t(fi.pos)] < 0)
            t[size_t(fi.pos)] = fi.time / 1000.0;
    }
    xmp_end_player(p.ctx);
    return t;
}

TEST(Song, SectionsStartWhenTheScenesExpectThem) {
    openmpt::module mpt(song_bytes());
    std::vector<double> xmp_times = xmp_order_times(song_bytes(), mpt.get_num_orders());
    for (int order : {3, 8, 11, 15, 17, 29, 34}) {
        double mpt_time = mpt.set_position_order_row(order, 0);
        ASSERT_GE(xmp_times[size_t(order)], 0.0) << "libxmp never reached order " << order;
        EXPECT_NEAR(mpt_time, xmp_times[size_t(order)], ROW_SECONDS) << "order " << order;
    }
    double outro = mpt.set_position_order_row(34, 0);
    EXPECT_GE(outro, 160.0);
    EXPECT_LE(outro, 230.0);
}

TEST(Song, LoopsIntoTheOutroNotTheIntro) {
    // libxmp: the first frame after the end plays the restart order.
    xmp_player p(song_bytes());
    ASSERT_TRUE(p.loaded);
    int restart = p.module()->rst;
    ASSERT_EQ(xmp_start_player(p.ctx, 8000, XMP_FORMAT_MONO), 0);
    xmp_frame_info fi{};
    int last = -1;
    while (xmp_play_frame(p.ctx) == 0) {
        xmp_get_frame_info(p.ctx, &fi);
        if (fi.loop_count > 0) break;
        last = fi.pos;
    }
    xmp_end_player(p.ctx);
    EXPECT_EQ(last, p.module()->len - 1);
    EXPECT_EQ(fi.pos, restart);

    // libopenmpt: a second past the end of one pass, the restart order plays.
    openmpt::module mpt(song_bytes());
    mpt.set_repeat_count(1);
    double once = mpt.get_duration_seconds();
    std::vector<float> buf(2 * 4800);
    while (mpt.get_position_seconds() < once + 1.0)
        ASSERT_GT(mpt.read_interleaved_stereo(48000, 4800, buf.data()), 0u);
    EXPECT_EQ(mpt.get_current_order(), restart);
}

// ITU-R BS.1770 integrated loudness of 48 kHz stereo: K-weighting (the
// standard's two biquads for 48 kHz), 400 ms blocks every 100 ms, the
// absolute gate at -70 LUFS and the relative gate 10 LU below.
double integrated_loudness(const std::vector<float>& stereo) {
    struct biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x) {
            double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    size_t frames = stereo.size() / 2;
    std::vector<double> power(frames);
    for (int ch = 0; ch < 2; ++ch) {
        biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                     0.73248077421585};
        biquad highpass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
        for (size_t i = 0; i < frames; ++i) {
            double y = highpass.run(shelf.run(stereo[2 * i + size_t(ch)]));
            power[i] += y * y;
        }
    }
    const size_t block = 19200, step = 4800;
    std::vector<double> z;
    double sum = 0;
    for (size_t i = 0; i < block; ++i) sum += power[i];
    for (size_t start = 0; start + block <= frames; start += step) {
        if (start > 0) {
            for (size_t i = start - step; i < start; ++i) sum -= power[i];
            for (size_t i = start + block - step; i < start + block; ++i) sum += power[i];
        }
        z.push_back(sum / block);
    }
    auto lufs = [](double ms) { return -0.691 + 10 * std::log10(ms); };
    auto gated_mean = [&](double threshold) {
        double total = 0;
        int n = 0;
        for (double v : z)
            if (lufs(v) > threshold) total += v, ++n;
        return n ? total / n : 0.0;
    };
    double relative = lufs(gated_mean(-70.0)) - 10.0;
    return lufs(gated_mean(std::max(-70.0, relative)));
}

TEST(Song, WholeSongIsCleanLoudEnoughAndNeverFallsSilent) {
    openmpt::module mpt(song_bytes()); // defaults: one pass, default gain and filters
    std::vector<float> audio;
    std::vector<float> buf(2 * 4800);
    while (size_t got = mpt.read_interleaved_stereo(48000, 4800, buf.data()))
        audio.insert(audio.end(), buf.begin(), buf.begin() + std::ptrdiff_t(2 * got));
    ASSERT_GT(audio.size(), size_t(2 * 48000 * 180));

    float peak = 0;
    for (float v : audio) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(20 * std::log10(peak), -0.5) << "peak " << 20 * std::log10(peak) << " dBFS";

    double loudness = integrated_loudness(audio);
    EXPECT_GE(loudness, -16.0);
    EXPECT_LE(loudness, -10.0);

    // Silence: 50 ms windows quieter than -60 dBFS RMS, longest run.
    const size_t window = 2400;
    double longest = 0, run = 0;
    for (size_t start = 0; start + window <= audio.size() / 2; start += window) {
        double sum = 0;
        for (size_t i = 2 * start; i < 2 * (start + window); ++i)
            sum += double(audio[i]) * audio[i];
        bool silent = sum / (2 * window) < 1e-6;
        run = silent ? run + 0.05 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2.0) << "seconds of silence";
    std::printf("song: %.1f s, peak %.2f dBFS, %.2f LUFS, longest quiet %.2f s\n",
                double(audio.size() / 2) / 48000, 20 * std::log10(peak), loudness, longest);
}

} // namespace
