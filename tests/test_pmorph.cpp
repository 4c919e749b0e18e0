// The point morph on the objects the assets tool writes (build/data/pmorph),
// read through the host device, with a clock whose frame delta the tests set.
#include "effects/pmorph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine3d/lwo.h"
#include "lwo_writer.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t background = 0x401010;

struct PointMorph : testing::Test {
    static inline pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    static inline pixmap* box = pixmap_create(160, 160, PIXMAP_CLEAR);
    static inline renderer* view = renderer_create(0, box, 160, 160, 400);
    demo_clock clock{};
    fs::path old;

    void SetUp() override {
        old = fs::current_path();
        fs::current_path(VELLUMINE_BUILD_DIR);
        device_select(&stdio_device, 2);
    }
    void TearDown() override { fs::current_path(old); }
};

// Where the scan-order list stops rising, it starts again from its start.
int repeats_from(const std::vector<float>& xs, const std::vector<float>& ys) {
    for (size_t j = 1; j < xs.size(); ++j)
        if (ys[j] < ys[j - 1] || (ys[j] == ys[j - 1] && xs[j] <= xs[j - 1])) return int(j);
    return int(xs.size());
}

// The shorter of two lists is padded by repeating it; the last morph sends
// every point to pixel (0, 0).
TEST_F(PointMorph, PairsLitPixelsWithARepeatingPad) {
    ASSERT_EQ(pmorph_load(&clock, frame, view, box), 1);
    bool padded_source = false, padded_target = false;
    for (int k = 0; k < 5; ++k) {
        const pmorph_morph m = pmorph_morph_of(k);
        ASSERT_GT(m.count, 0) << k;
        std::vector<float> ax(m.x.begin(), m.x.end()), ay(m.y.begin(), m.y.end());
        std::vector<float> bx(ax.size()), by(ay.size());
        for (size_t j = 0; j < ax.size(); ++j) {
            bx[j] = std::round(ax[j] + m.step_x[j] * 48.0f);
            by[j] = std::round(ay[j] + m.step_y[j] * 48.0f);
        }
        for (auto* list : {&ax, &bx}) {
            const auto& xs = *list;
            const auto& ys = list == &ax ? ay : by;
            const int i = repeats_from(xs, ys);
            for (size_t j = size_t(i); j < xs.size(); ++j) {
                ASSERT_EQ(xs[j], xs[j - size_t(i)]) << k << " " << j;
                ASSERT_EQ(ys[j], ys[j - size_t(i)]) << k << " " << j;
            }
            if (i < m.count && k < 4) (list == &ax ? padded_source : padded_target) = true;
        }
        if (k == 0) {
            EXPECT_EQ(ax[0] + ay[0], 0.0f); // the outline starts at the corner
        }
        if (k == 4) {
            for (size_t j = 0; j < bx.size(); ++j) ASSERT_EQ(bx[j] + by[j], 0.0f) << j;
        }
    }
    EXPECT_TRUE(padded_source);
    EXPECT_TRUE(padded_target);
}

// Played to the end: points never land outside the box, key 5 turns over
// nothing but the background, and later calls end at once.
TEST_F(PointMorph, PlaysThroughToAnEmptyBox) {
    ASSERT_EQ(pmorph_load(&clock, frame, view, box), 1);
    clock.frame_delta = 4;
    int steps = 0;
    bool key5_seen = false;
    while (pmorph_step()) {
        ASSERT_LT(++steps, 2000);
        if (pmorph_key() == 5 && pmorph_mode() == 2) {
            key5_seen = true;
            for (int i = 0; i < 160 * 160; ++i)
                ASSERT_TRUE(box->pixels[i] == background || steps < 5);
        }
    }
    EXPECT_TRUE(key5_seen);
    EXPECT_EQ(pmorph_step(), 0);
    EXPECT_EQ(frame->pixels[frame->rows[40] + 80], box->pixels[0]);
}

// Only the morphs between the keys exist; any other key has none.
TEST_F(PointMorph, MorphOfAKeyOutsideTheChainIsEmpty) {
    ASSERT_EQ(pmorph_load(&clock, frame, view, box), 1);
    EXPECT_GT(pmorph_morph_of(PMORPH_KEYS - 2).count, 0);
    for (int32_t k : {int32_t(-1), int32_t(PMORPH_KEYS - 1), int32_t(PMORPH_KEYS), int32_t(1 << 30),
                      std::numeric_limits<int32_t>::min()}) {
        const pmorph_morph m = pmorph_morph_of(k);
        EXPECT_EQ(m.count, 0) << k;
        EXPECT_TRUE(m.x.empty() && m.y.empty() && m.step_x.empty() && m.step_y.empty()) << k;
    }
}

// The reader drops a polygon whose corner names a point the object lacks:
// the morph loads the rest and turns it without reading past the points.
TEST_F(PointMorph, PolygonNamingAMissingPointIsLeftOut) {
    char tmpl[] = "/tmp/vellumine-pmorph-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directories("data/pmorph");
    lwo_object o;
    o.surfaces.push_back({.name = "A"});
    for (int i = 0; i < 4; ++i) o.points.push_back({float(40 * (i & 1)), float(40 * (i >> 1)), 0});
    o.polygons.push_back({.vertex = {0, 1, 2}, .surface = 1});
    o.polygons.push_back({.vertex = {1, 3, 2}, .surface = 1});
    std::vector<uint8_t> bytes = lwo_encode(o);
    // The last polygon's last corner, the word before its surface at the
    // end of the polygon chunk, becomes point 4000.
    const std::string pols = "POLS";
    const auto at = std::search(bytes.begin(), bytes.end(), pols.begin(), pols.end());
    ASSERT_NE(at, bytes.end());
    const size_t start = size_t(at - bytes.begin()) + 8;
    const size_t end =
        start + (size_t(at[4]) << 24 | size_t(at[5]) << 16 | size_t(at[6]) << 8 | at[7]);
    ASSERT_LE(end, bytes.size());
    bytes[end - 4] = 4000 >> 8;
    bytes[end - 3] = 4000 & 0xFF;
    for (const char* name : {"data/pmorph/torus.lwo", "data/pmorph/cone.lwo"})
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    testing::internal::CaptureStdout();
    const int loaded = pmorph_load(&clock, frame, view, box);
    const std::string out = testing::internal::GetCapturedStdout();
    fs::current_path(VELLUMINE_BUILD_DIR);
    fs::remove_all(dir);
    ASSERT_EQ(loaded, 1) << out;
    EXPECT_NE(out.find("[&] 1 polygons use points beyond the 4 read"), std::string::npos) << out;
    clock.frame_delta = 8;
    int steps = 0;
    while (pmorph_step()) ASSERT_LT(++steps, 2000);
}

// An object beyond the 300-point buffer is refused, not turned past it.
TEST_F(PointMorph, RefusesObjectsBeyondThePointBuffer) {
    char tmpl[] = "/tmp/vellumine-pmorph-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directories("data/pmorph");
    auto write = [](const char* name, int points) {
        lwo_object o;
        o.surfaces.push_back({.name = "A"});
        for (int i = 0; i < points; ++i) o.points.push_back({float(i % 50), float(i / 50), 0});
        o.polygons.push_back({.vertex = {0, 1, 2}, .surface = 1});
        const auto bytes = lwo_encode(o);
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("data/pmorph/torus.lwo", 300);
    write("data/pmorph/cone.lwo", 301);
    testing::internal::CaptureStdout();
    EXPECT_EQ(pmorph_load(&clock, frame, view, box), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("data/pmorph/cone.lwo has 301 points"), std::string::npos) << out;
    fs::current_path(VELLUMINE_BUILD_DIR);
    fs::remove_all(dir);
}

} // namespace
