// The demo's own content: every pack entry the scenes open, as the build
// writes it into data/, checked against what the scenes expect of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_bytes.h"
#include "base/mem.h"
#include "data.h"
#include "effects/endpart.h"
#include "effects/intro.h"
#include "effects/picview.h"
#include "effects/scroller.h"
#include "image/picture.h"
#include "image/scx.h"
#include "keep.h"
#include "scx_writer.h"
#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

// Set by the build as a macro. It needs to be an absolute path: use_pack makes this folder the
// working directory, and a relative path would from then on be looked up inside the folder itself.
const fs::path build_dir = VELLUMINE_BUILD_DIR;

// The names the scenes open, less the first path component the pack drops.
const std::set<std::string> scene_names = {
    "intro/logo.gif",      "intro/greets.gif",    "intro/blowii.scx",    "oldstyle.pcx",
    "images/arbetsv1.pcx", "images/arbetsv2.pcx", "images/arbetsv3.pcx", "images/pendo.pcx",
    "endscr.pcx",          "pmorph/torus.lwo",    "pmorph/cone.lwo",     "scroll.txt"};

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// emptiness where that matters. The stream buffer iterators take every byte as it is, white space
// included.
std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The build runs on the first call, and its result is kept until the program ends.
const std::vector<data_entry>& entries() {
    static const std::vector<data_entry> all = data_build();
    return all;
}

// An entry as the build wrote it into data/; the pictures as the writers
// meant them (the same run's in-memory build).
const data_entry& entry(const std::string& name) {
    // References into a std::map survive later insertions, so a returned entry stays valid while
    // others are added. Just the name and the bytes are filled in; the picture member stays as
    // constructed, and tests that need the writers' pixels take them from entries().
    static std::map<std::string, data_entry> cache;
    auto [it, fresh] = cache.try_emplace(name);
    // True on the first request for a name, so each file is read once. A missing file is cached
    // too, with empty bytes.
    if (fresh) {
        it->second.name = name;
        it->second.bytes = slurp(build_dir / "data" / name);
    }
    return it->second;
}

// The pack in the build folder becomes the current device, as at start-up.
void use_pack() {
    // The early return needs both an earlier success and the pack device still being current. If
    // another test has selected a different device, or the last start failed, the whole sequence
    // runs again. The working directory of the process is changed and not put back.
    static bool ready = false;
    if (ready && device_current() == &pfs_device) return;
    fs::current_path(build_dir);
    pfs_device_reset();
    device_select(&pfs_device, 0);
    // A failure is not reported here; it leaves the flag false so that the next call tries again.
    // The check of pfs_directory in PackedContent turns it into a test failure.
    ready = device_init(&pfs_device, nullptr) == 1;
}

// A picture as the demo sees it: opened from the pack by its scene name and
// decoded by the demo's own reader.
const rgb_image& picture(const std::string& name) {
    // Decoded pictures are cached by name, and since map nodes do not move, a test can hold
    // references to two of them at once, as SlidesDifferFromOneAnother does.
    static std::map<std::string, rgb_image> cache;
    auto [it, fresh] = cache.try_emplace(name);
    if (fresh) {
        use_pack();
        const std::string path = "data/" + name;
        it->second = from_pixmap(picture_load(path.c_str()));
    }
    return it->second;
}

// The high byte comes first, as in the chunks of the object files: bytes 1 and 2 give 258. The
// caller makes sure that both bytes exist.
uint32_t be16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] << 8 | b[at + 1];
}
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

} // namespace

// Catches output that varies between runs, and files in the folder that no scene opens.
TEST(Content, BuildFolderHoldsTheSameBytesAsAFreshRun) {
    // The build ran the tool once into data/; this process is a second run.
    std::set<std::string> on_disk;
    // The walk also visits the subfolders themselves, so only regular files are kept.
    // generic_string writes forward slashes on every platform, which the names in scene_names use.
    for (const auto& f : fs::recursive_directory_iterator(build_dir / "data"))
        if (f.is_regular_file())
            on_disk.insert(fs::relative(f.path(), build_dir / "data").generic_string());
    EXPECT_EQ(on_disk, scene_names);
    for (const data_entry& e : entries()) {
        // The comparison is wrapped in EXPECT_TRUE so that a failure prints the entry's name and
        // not two long lists of bytes.
        EXPECT_TRUE(slurp(build_dir / "data" / e.name) == e.bytes) << e.name;
        // The demo's readers see exactly the pixels the writers were given.
        if (!e.picture.px.empty() && !e.name.ends_with(".scx")) {
            EXPECT_TRUE(picture(e.name).px == e.picture.px) << e.name;
        }
    }
}

// The demo's view: data.dat in the build folder through the pack device.
class PackedContent : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test of this fixture
    // runs without an open pack.
    void SetUp() override {
        use_pack();
        ASSERT_NE(pfs_directory(), nullptr);
    }
    // Asks for a file by its scene path, so "scroll.txt" is opened as "data/scroll.txt". A failed
    // load comes back as an empty vector.
    static std::vector<uint8_t> load(const std::string& name) {
        int size = 0;
        void* p = vfs_load(("data/" + name).c_str(), &size);
        if (!p) return {};
        std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
        // The caller owns the buffer from vfs_load and releases it with mem_free once the bytes
        // are copied.
        mem_free(p);
        return out;
    }
};

// The names are gathered in a set, so their order in the directory does not matter.
TEST_F(PackedContent, PackListsExactlyTheEntriesTheScenesOpen) {
    std::set<std::string> listed;
    for (const pfs_entry* e = pfs_directory(); e; e = e->next) listed.insert(e->name);
    EXPECT_EQ(listed, scene_names);
}

TEST_F(PackedContent, IntroLoadsItsLogoGreetingsAndMask) {
    // Static storage keeps the addresses given to intro_load valid after the test body returns.
    static demo_clock clock{};
    static strip_state strip{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(intro_load(&clock, frame, &strip), 1);
    // The mask as the intro reads it holds the bytes after the header.
    keep(frame);
    const scx_mask* m = scx_load("data/intro/blowii.scx");
    ASSERT_NE(m, nullptr);
    keep(m);
    const std::vector<uint8_t> raw = slurp(build_dir / "data/intro/blowii.scx");
    // One byte per pixel after the header. This must hold before the comparison below, which reads
    // as many bytes from the mask as the file has after its header.
    ASSERT_EQ(size_t(m->width) * m->height + SCX_HEADER_SIZE, raw.size());
    EXPECT_TRUE(
        std::equal(m->data, m->data + raw.size() - SCX_HEADER_SIZE, raw.begin() + SCX_HEADER_SIZE));
}

// Just the loaders' return values count here; sizes, colours and text have their own tests below.
TEST_F(PackedContent, PictureViewerEndPartAndScrollerLoadTheirFiles) {
    static demo_clock clock{};
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    ASSERT_NE(frame, nullptr);
    keep(frame);
    EXPECT_EQ(picview_load(&clock, frame), 1);
    EXPECT_EQ(endpart_load(&clock, frame), 1);
    pixmap* strip = pixmap_create(330, 20, PIXMAP_CLEAR);
    ASSERT_NE(strip, nullptr);
    keep(strip);
    EXPECT_EQ(scroller_load(&clock, strip), 1);
}

TEST_F(PackedContent, EveryEntryReadsBackAsTheToolWroteIt) {
    for (const std::string& name : scene_names) {
        const std::vector<uint8_t> packed = load(name);
        // Needed besides the comparison: load and slurp both give an empty vector for a missing
        // file, and two empty vectors would compare equal.
        EXPECT_FALSE(packed.empty()) << name;
        EXPECT_TRUE(packed == slurp(build_dir / "data" / name)) << name;
    }
}

TEST(Content, PicturesHaveTheSizesTheScenesNeed) {
    struct want {
        const char* name;
        int width, min_height, max_height;
    };
    // Widths are exact, while heights are a range; equal bounds fix the height, as with the 160 x
    // 120 slides.
    const want table[] = {
        {"intro/logo.gif", 320, 1, 240},        {"intro/greets.gif", 320, 96, 96},
        {"oldstyle.pcx", 320, 240, 240},        {"images/arbetsv1.pcx", 160, 120, 120},
        {"images/arbetsv2.pcx", 160, 120, 120}, {"images/arbetsv3.pcx", 160, 120, 120},
        {"images/pendo.pcx", 320, 240, 240},    {"endscr.pcx", 320, 440, 1000},
    };
    for (const want& w : table) {
        const data_entry& e = entry(w.name);
        ASSERT_FALSE(e.bytes.empty()) << w.name;
        int width, height;
        if (e.name.ends_with(".gif")) {
            // A GIF header holds the size of the logical screen as two little-endian words, at
            // bytes 6 and 8.
            width = int(le16(e.bytes, 6));
            height = int(le16(e.bytes, 8));
        } else {
            EXPECT_EQ(e.bytes[0], 10) << w.name;
            EXPECT_EQ(e.bytes[1], 5) << w.name;
            // A PCX header stores the last column and row, not the counts, so 319 stands for a
            // width of 320. This takes the picture's first column and row to be 0.
            width = int(le16(e.bytes, 8)) + 1;
            height = int(le16(e.bytes, 10)) + 1;
            // Bytes per line of one plane: with 8 bits per pixel, equality with the width means
            // lines without padding.
            EXPECT_EQ(int(le16(e.bytes, 66)), width) << w.name;
        }
        EXPECT_EQ(width, w.width) << w.name;
        EXPECT_GE(height, w.min_height) << w.name;
        EXPECT_LE(height, w.max_height) << w.name;
        // The demo's reader has to arrive at the size that the header announces.
        EXPECT_EQ(picture(w.name).width, width) << w.name;
        EXPECT_EQ(picture(w.name).height, height) << w.name;
    }
}

TEST(Content, EveryReaderPathIsUsed) {
    std::set<int> planes;
    for (const char* name : {"oldstyle.pcx", "images/arbetsv1.pcx", "images/arbetsv2.pcx",
                             "images/arbetsv3.pcx", "images/pendo.pcx", "endscr.pcx"})
        planes.insert(entry(name).bytes[65]);
    // Byte 65 of a PCX header is the number of colour planes: 1 for palette pictures, 3 for true
    // colour. Both kinds must occur, and no other.
    EXPECT_EQ(planes, (std::set<int>{1, 3}));
    // Screen descriptor flag 0x80: a global table; image flag 0x80: a local one.
    const std::vector<uint8_t>& logo = entry("intro/logo.gif").bytes;
    const std::vector<uint8_t>& greets = entry("intro/greets.gif").bytes;
    EXPECT_TRUE(logo[10] & 0x80);
    EXPECT_FALSE(greets[10] & 0x80);
    // The signature takes 6 bytes and the screen descriptor 7. With no global table the first
    // block starts at 13, and a comma there marks an image.
    ASSERT_EQ(greets[13], ',');
    // The flags follow the comma and four 16-bit numbers, 1 + 8 = 9 bytes into the image
    // descriptor.
    EXPECT_TRUE(greets[13 + 9] & 0x80);
}

TEST(Content, LogoBackgroundIsBlackAndNothingElseIs) {
    // Black logo pixels stay curtain blue in the fade: only the background
    // may be black, and there must be plenty of it around the title.
    const rgb_image& logo = picture("intro/logo.gif");
    ASSERT_GT(logo.width, 0);
    size_t black = 0;
    for (const rgb& p : logo.px) black += p == rgb{0, 0, 0};
    // For a full 320 x 240 logo of 76800 pixels, the black count must lie above 25600 and below
    // 69120.
    EXPECT_GT(black, logo.px.size() / 3);
    EXPECT_LT(black, logo.px.size() * 9 / 10);
    for (int x = 0; x < logo.width; ++x) EXPECT_EQ(logo.at(x, 0), (rgb{0, 0, 0}));
}

TEST(Content, GreetsAndEndScreenSitOnTheCurtainBlue) {
    for (const char* name : {"intro/greets.gif", "endscr.pcx"}) {
        const rgb_image& img = picture(name);
        ASSERT_GT(img.width, 0) << name;
        size_t blue = 0;
        for (const rgb& p : img.px) blue += p == rgb{16, 16, 64};
        // The backdrop must cover more than half the picture and reach two opposite corners, in
        // exactly this colour.
        EXPECT_GT(blue, img.px.size() / 2) << name;
        EXPECT_EQ(img.at(0, 0), (rgb{16, 16, 64})) << name;
        EXPECT_EQ(img.at(img.width - 1, img.height - 1), (rgb{16, 16, 64})) << name;
    }
}

TEST(Content, SlidesDifferFromOneAnother) {
    const char* names[] = {"images/arbetsv1.pcx", "images/arbetsv2.pcx", "images/arbetsv3.pcx"};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const rgb_image& a = picture(names[i]);
            const rgb_image& b = picture(names[j]);
            // The loop below indexes both slides with one counter, so their sizes must agree
            // first.
            ASSERT_EQ(a.px.size(), b.px.size());
            double diff = 0;
            for (size_t k = 0; k < a.px.size(); ++k)
                diff += std::abs(a.px[k].r - b.px[k].r) + std::abs(a.px[k].g - b.px[k].g) +
                        std::abs(a.px[k].b - b.px[k].b);
            // The mean per pixel of the three channel differences added up, so 60 is about 20 per
            // channel. Two empty pictures would give 0 / 0, which is not greater than 60 and fails
            // as well.
            EXPECT_GT(diff / a.px.size(), 60) << names[i] << " " << names[j];
        }
}

TEST(Content, MaskOpensLikeAPuff) {
    const std::vector<uint8_t>& f = entry("intro/blowii.scx").bytes;
    ASSERT_GT(f.size(), size_t(SCX_HEADER_SIZE));
    const int w = int(le16(f, 4)), h = int(le16(f, 6));
    // Eleven frames of 16 columns stand side by side, 11 * 16 = 176, in the first 16 rows.
    ASSERT_GE(w, 176);
    ASSERT_GE(h, 16);
    ASSERT_EQ(f.size(), size_t(SCX_HEADER_SIZE) + size_t(w) * h);
    // A zero byte means shown. With a width of 176, pixel (7, 7) of frame 5 is byte 7 * 176 + 16 *
    // 5 + 7 = 1319 after the header. The exact size check above keeps these indexes in range.
    auto shown = [&](int frame, int x, int y) {
        return f[SCX_HEADER_SIZE + size_t(y) * w + 16 * frame + x] == 0;
    };
    std::vector<int> counts;
    for (int frame = 0; frame < 11; ++frame) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                n += shown(frame, x, y);
                // Once shown, a pixel stays shown.
                if (frame > 0 && shown(frame - 1, x, y)) {
                    EXPECT_TRUE(shown(frame, x, y));
                }
            }
        counts.push_back(n);
    }
    // The first frame shows at most 16 of its 256 pixels and the last shows them all; every frame
    // between must add at least one.
    EXPECT_LE(counts[0], 16);
    EXPECT_EQ(counts[10], 256);
    for (int frame = 1; frame < 11; ++frame) EXPECT_GT(counts[frame], counts[frame - 1]);
    // It grows out of the middle: in the half-open frame the centre is
    // shown, the corners are not, and no row or column is uniformly cut
    // at a straight edge (which a wipe would give).
    EXPECT_TRUE(shown(5, 7, 7) && shown(5, 8, 8));
    EXPECT_FALSE(shown(5, 0, 0) || shown(5, 15, 0) || shown(5, 0, 15) || shown(5, 15, 15));
    // Collects the distinct numbers of shown pixels per row. A wipe from the side would give one
    // number and a wipe from the top two, 0 and 16, whereas a round opening gives many.
    std::set<int> widths;
    for (int y = 0; y < 16; ++y) {
        int n = 0;
        for (int x = 0; x < 16; ++x) n += shown(5, x, y);
        widths.insert(n);
    }
    EXPECT_GE(widths.size(), 5u);
}

namespace {

// Each polygon is a list of indexes into points. Parsing does not check them against the number of
// points; the test below does.
struct raw_lwo {
    std::vector<std::array<float, 3>> points;
    std::vector<std::vector<uint32_t>> polygons;
    std::vector<std::string> surfaces;
    std::set<std::string> described; // SURF chunks that carry a COLR
};

// Walks the file as the object reader does: FORM, LWOB, then chunks.
bool parse_lwo(const std::vector<uint8_t>& b, raw_lwo& out) {
    if (b.size() < 12 || std::memcmp(b.data(), "FORM", 4) || std::memcmp(&b[8], "LWOB", 4))
        return false;
    // The length in the FORM header leaves out the first 8 bytes, the identifier and the length
    // itself.
    if (be32(b, 4) + 8 != b.size()) return false;
    size_t at = 12;
    while (at < b.size()) {
        if (at + 8 > b.size()) return false;
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const size_t n = be32(b, at + 4), p = at + 8;
        // Refuses a chunk that runs past the end of the file. Odd lengths are refused too, so the
        // walk never has to skip a padding byte and every chunk starts at an even offset.
        if (p + n > b.size() || n % 2) return false;
        if (id == "PNTS") {
            // A point is three big-endian 32-bit floats, 12 bytes. be32 puts the bytes in order,
            // and memcpy carries the bit pattern into the float without a numeric conversion.
            for (size_t k = p; k + 12 <= p + n; k += 12) {
                std::array<float, 3> v;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t u = be32(b, k + 4 * c);
                    std::memcpy(&v[c], &u, 4);
                }
                out.points.push_back(v);
            }
        } else if (id == "SRFS") {
            std::string s;
            // Names end with a zero byte, and a second zero may pad one to an even length. The
            // padding finds s empty and adds no name.
            for (size_t k = p; k < p + n; ++k)
                if (b[k]) {
                    s += char(b[k]);
                } else if (!s.empty()) {
                    out.surfaces.push_back(s);
                    s.clear();
                }
        } else if (id == "POLS") {
            // A polygon is a corner count, that many point indexes and a surface number, each 16
            // bits. It takes 4 + 2 * c bytes, so 12 for one with four corners.
            for (size_t k = p; k < p + n;) {
                const uint32_t c = be16(b, k);
                std::vector<uint32_t> poly;
                for (uint32_t i = 0; i < c; ++i) poly.push_back(be16(b, k + 2 + 2 * i));
                if (be16(b, k + 2 + 2 * c) != 1) return false; // one surface, index 1
                out.polygons.push_back(poly);
                k += 4 + 2 * c;
            }
        } else if (id == "SURF") {
            const std::string name(reinterpret_cast<const char*>(&b[p]));
            // Steps over the name and its zero byte, then up to the next even offset: a name of 4
            // letters takes 6 bytes, and so does one of 5. A colour counts only if it is the first
            // thing after the name.
            size_t k = p + name.size() + 1;
            k += k % 2;
            if (k + 6 <= p + n && !std::memcmp(&b[k], "COLR", 4) && be16(b, k + 4) == 4)
                out.described.insert(name);
        }
        // Chunks with other identifiers are passed over by their length alone.
        at = p + n;
    }
    return true;
}

} // namespace

TEST(Content, MorphObjectsFitTheBoxAtAnyAngle) {
    for (const char* name : {"pmorph/torus.lwo", "pmorph/cone.lwo"}) {
        raw_lwo o;
        ASSERT_TRUE(parse_lwo(entry(name).bytes, o)) << name;
        ASSERT_FALSE(o.points.empty());
        EXPECT_LE(o.points.size(), 300u) << name;
        ASSERT_EQ(o.surfaces.size(), 1u);
        // The colour must belong to the one surface that the polygons use, matched by name.
        EXPECT_EQ(o.described.count(o.surfaces[0]), 1u) << name;
        for (const auto& poly : o.polygons)
            for (uint32_t v : poly) EXPECT_LT(v, o.points.size()) << name;
        // Turned by any angle, moved to z + 280 and projected with eye distance
        // 400 into the 160 x 160 box, every point stays inside the box.
        for (int a = 0; a < 24; ++a)
            for (int b = 0; b < 24; ++b) {
                // 0.2618 radians is about 15 degrees, so 24 steps make a full turn about x and
                // about y. The third angle is tied to the other two, which keeps the test at 576
                // orientations.
                const double ax = a * 0.2618, ay = b * 0.2618, az = (a + b) * 0.37;
                for (const auto& p : o.points) {
                    double x = p[0], y = p[1], z = p[2], t;
                    // The new first coordinate waits in t because the second line of the rotation
                    // still needs the old one; assigning it at once would distort the shape. The
                    // turns about y and z do the same.
                    t = y * std::cos(ax) - z * std::sin(ax),
                    z = y * std::sin(ax) + z * std::cos(ax), y = t;
                    t = x * std::cos(ay) + z * std::sin(ay),
                    z = -x * std::sin(ay) + z * std::cos(ay), x = t;
                    t = x * std::cos(az) - y * std::sin(az),
                    y = x * std::sin(az) + y * std::cos(az), x = t;
                    const double w = 1.0 / (400 + z + 280);
                    // The box centre is (80, 80), and y is subtracted because screen rows grow
                    // downwards. A point at (50, 0, 0) has w = 1 / 680 and lands at sx = 80 +
                    // 20000 / 680, about 109.4.
                    const double sx = 80 + 400 * x * w, sy = 80 - 400 * y * w;
                    EXPECT_TRUE(sx > 1 && sx < 159 && sy > 1 && sy < 159) << name;
                    // Ends the test at the first point outside; otherwise one oversized object
                    // could report thousands of failures.
                    if (!(sx > 1 && sx < 159 && sy > 1 && sy < 159)) return;
                }
            }
    }
    raw_lwo torus, cone;
    ASSERT_TRUE(parse_lwo(entry("pmorph/torus.lwo").bytes, torus));
    ASSERT_TRUE(parse_lwo(entry("pmorph/cone.lwo").bytes, cone));
    for (const auto& poly : torus.polygons) EXPECT_EQ(poly.size(), 4u);
    size_t triangles = 0;
    for (const auto& poly : cone.polygons) {
        EXPECT_TRUE(poly.size() == 3 || poly.size() == 4);
        triangles += poly.size() == 3;
    }
    // The cone must be mostly triangles, so that together with the torus, all quads, both polygon
    // sizes occur.
    EXPECT_GT(triangles, cone.polygons.size() / 2);
}

TEST(Content, ScrollTextUsesOnlyTheScrollersCommands) {
    const std::vector<uint8_t>& t = entry("scroll.txt").bytes;
    EXPECT_GE(t.size(), 2000u);
    std::map<std::string, int> commands;
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_TRUE(t[i] == '\n' || (t[i] >= 32 && t[i] <= 127)) << "offset " << i;
        if (t[i] != '@') continue;
        // An at sign may not be the last byte, as the letter after it decides the command.
        ASSERT_LT(i + 1, t.size());
        if (t[i + 1] == 'u') {
            ++commands["@u"];
            ++i;
        } else if (t[i + 1] == 'c') {
            // A colour number 0 to 3, then the space that ends it.
            ASSERT_LT(i + 3, t.size());
            EXPECT_TRUE(t[i + 2] >= '0' && t[i + 2] <= '3') << "offset " << i;
            EXPECT_EQ(t[i + 3], ' ') << "offset " << i;
            ++commands[std::string("@c") + char(t[i + 2])];
            // A colour command is 4 bytes, as in "@c2 ". This moves to its closing space and the
            // loop then steps past it, so the check below looks at the first byte after the
            // command.
            i += 3;
        } else {
            ADD_FAILURE() << "stray at sign at offset " << i;
        }
        // The byte after a command is always printed, so a second command
        // there would show as text.
        if (i + 1 < t.size()) {
            EXPECT_NE(t[i + 1], '@') << "command right after the one ending at " << i;
        }
    }
    // A colour that never occurs is created here with a count of 0 and fails the check.
    for (const char* c : {"@c0", "@c1", "@c2", "@c3"}) EXPECT_GT(commands[c], 0) << c;
    EXPECT_GT(commands["@u"], 0);
    EXPECT_EQ(commands["@u"] % 2, 0); // underlining ends before the text loops
    const std::string text(t.begin(), t.end());
    // The names are searched for in the raw text, so a command placed in the middle of one would
    // split it and fail the test.
    for (const char* who : {"Tordo", "Pimsel", "Hurkan", "Quorb"})
        EXPECT_NE(text.find(who), std::string::npos) << who;
}
