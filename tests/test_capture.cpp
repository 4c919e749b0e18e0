// The capture tool, run as a program from the build folder: its scene
// timeline against the song, and the keys it delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <png.h>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/demo.h"

namespace {

struct capture_run {
    int status = -1;
    std::string report;
};

// Runs vellumine-capture in the build folder; standard error is dropped (the
// loaders talk there).
capture_run capture(const std::string& args) {
    const std::string command =
        "cd '" VELLUMINE_BUILD_DIR "' && ./vellumine-capture " + args + " 2>/dev/null";
    capture_run run;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.report.append(buffer, n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct scene_line {
    int scene;
    std::string name;
    double begins;
    unsigned order, row, frames;
};

std::vector<scene_line> timeline(const std::string& report) {
    static const std::regex line(
        R"(scene (-?\d+) \(([^)]*)\) begins at ([0-9.]+) s, order (\d+) row (\d+): (\d+) frames)");
    std::vector<scene_line> out;
    for (std::sregex_iterator it(report.begin(), report.end(), line), end; it != end; ++it)
        out.push_back({std::stoi((*it)[1]), (*it)[2], std::stod((*it)[3]),
                       unsigned(std::stoul((*it)[4])), unsigned(std::stoul((*it)[5])),
                       unsigned(std::stoul((*it)[6]))});
    return out;
}

unsigned total_frames(const std::string& report) {
    std::smatch m;
    return std::regex_search(report, m, std::regex(R"(capture: (\d+) frames)"))
               ? unsigned(std::stoul(m[1]))
               : 0;
}

// The song's own idea of when an order position starts, from the library.
double song_time(unsigned order) {
    std::ifstream file(VELLUMINE_BUILD_DIR "/kt_ba.xm", std::ios::binary);
    openmpt::module song(file);
    return song.set_position_order_row(int32_t(order), 0);
}

struct rgb_image {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool rows_equal(const rgb_image& other, unsigned y0, unsigned y1) const {
        const size_t stride = size_t(width) * 3;
        return std::equal(pixels.begin() + long(y0 * stride), pixels.begin() + long(y1 * stride),
                          other.pixels.begin() + long(y0 * stride));
    }
};

rgb_image read_png(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    rgb_image out;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
    out.width = image.width, out.height = image.height;
    return out;
}

// A folder of its own for one test (other builds may run these tests at the
// same time), removed with the object.
struct scratch_dir {
    std::filesystem::path path;
    explicit scratch_dir(const char* name)
        : path(std::filesystem::path(testing::TempDir()) /
               (std::string(name) + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~scratch_dir() {
        std::error_code e;
        std::filesystem::remove_all(path, e);
    }
};

} // namespace

// The whole demo: every scene once, in order; the scenes that wait for the
// song begin where the song says, within a pass and a tick.
TEST(Capture, WholeDemoTimelineFollowsTheSong) {
    const capture_run run = capture("--until-end");
    ASSERT_EQ(run.status, 0) << run.report;
    const std::vector<scene_line> scenes = timeline(run.report);
    ASSERT_EQ(scenes.size(), size_t(DEMO_SCENES)) << run.report;
    unsigned frames = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(scenes[i].scene, int(i));
        EXPECT_EQ(scenes[i].name, demo_scene_name(int32_t(i)));
        if (i) {
            EXPECT_GT(scenes[i].begins, scenes[i - 1].begins);
        }
        frames += scenes[i].frames;
    }
    EXPECT_EQ(frames, total_frames(run.report));
    // The run ends 5 s after the end screen stopped, and the end part really
    // ran up to that point.
    std::smatch still;
    ASSERT_TRUE(
        std::regex_search(run.report, still, std::regex(R"(end screen still from ([0-9.]+) s)")));
    const double still_from = std::stod(still[1]);
    EXPECT_EQ(total_frames(run.report), unsigned(std::lround(still_from * 60)) + 1 + 5 * 60);
    EXPECT_GT(still_from, scenes.back().begins + 5.0);

    // Scene: the order it waits for; exact when the previous scene ends on
    // that order's first row, otherwise it begins later.
    struct gate {
        const char* scene;
        unsigned order;
        bool exact;
    };
    const gate gates[] = {
        {"intro greetings", 3, false}, {"intro strip", 6, false}, {"sphere", 7, false},
        {"rubber", 15, true},          {"TV box", 29, false},     {"end part", 34, true},
    };
    const double pass = 1.0 / 60.0, tick = 0.014;
    for (const gate& g : gates) {
        SCOPED_TRACE(g.scene);
        const auto found = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const scene_line& l) { return l.name == g.scene; });
        ASSERT_NE(found, scenes.end());
        const scene_line& s = *found;
        const double starts = song_time(g.order);
        EXPECT_GE(s.order, g.order);
        EXPECT_GE(s.begins, starts);
        if (g.exact) {
            EXPECT_EQ(s.order, g.order);
            // The pass that saw the order ends the scene; the next begins the new one.
            EXPECT_LE(s.begins, starts + 2 * pass + tick);
        }
    }
}

// Keys arrive before the pass at their time; that pass reads one, so the
// effect shows from the next pass.
TEST(Capture, SpaceMovesTheTimelineOn) {
    struct key_case {
        const char* args;
        std::vector<int> scenes; // how the timeline's indices start
        double last_begins;      // when the last of those begins
    };
    // From the end part: every scene in order, one pass with no scene past
    // the last, then the intro again.
    std::vector<int> whole_run;
    for (int i = 0; i <= DEMO_SCENES; ++i) whole_run.push_back(i);
    whole_run.push_back(0);
    const key_case cases[] = {
        {"--seconds 3 --keys 1:space", {0, 1}, 61.0 / 60},
        {"--seconds 3 --keys 1:space,1:space", {0, 1, 2}, 62.0 / 60}, // one key per pass
        // From the end part: one pass with no scene, then the intro again
        // (whose finished sub-scenes then move on by themselves).
        {"--seconds 176 --keys 175:space", whole_run, (175 * 60 + 2) / 60.0},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.args);
        const capture_run run = capture(c.args);
        ASSERT_EQ(run.status, 0);
        const std::vector<scene_line> scenes = timeline(run.report);
        ASSERT_GE(scenes.size(), c.scenes.size()) << run.report;
        std::vector<int> indices;
        for (size_t i = 0; i < c.scenes.size(); ++i) indices.push_back(scenes[i].scene);
        EXPECT_EQ(indices, c.scenes) << run.report;
        EXPECT_NEAR(scenes[c.scenes.size() - 1].begins, c.last_begins, 1e-3);
    }
}

TEST(Capture, EscapeEndsTheRun) {
    const capture_run run = capture("--seconds 10 --keys 2:escape");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(total_frames(run.report), 121u); // the pass that read it is still shown
    EXPECT_NE(run.report.find("ended by Escape"), std::string::npos);
}

// While paused the scene image stands still and only the scroller's strip
// moves over it; without the pause the scene itself moves.
TEST(Capture, PauseFreezesTheSceneButNotTheStrip) {
    const std::regex png_line(R"(png (\S+): frame \d+ at [0-9.]+ s, scene (\d+)( \(paused\))?, )"
                              R"(strip (shown|hidden) at row (\d+))");
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        const scratch_dir dir(paused ? "capture_paused" : "capture_running");
        const capture_run run = capture(std::string("--seconds 66 --frames-at 64,65 --png ") +
                                        dir.path.string() + (paused ? " --keys 62:p" : ""));
        ASSERT_EQ(run.status, 0);
        // The key is read at the end of the pass at 62 s; the next pass is paused.
        EXPECT_EQ(run.report.find("paused at 62.017 s") != std::string::npos, paused);
        std::vector<std::smatch> shots;
        for (std::sregex_iterator it(run.report.begin(), run.report.end(), png_line), end;
             it != end; ++it)
            shots.push_back(*it);
        ASSERT_EQ(shots.size(), 2u) << run.report;
        for (const std::smatch& m : shots) {
            EXPECT_EQ(m[2], "6"); // the glenz vectors
            EXPECT_EQ(m[3].matched, paused);
            EXPECT_EQ(m[4], "shown");
        }
        const unsigned row = unsigned(std::stoul(shots[0][5]));
        ASSERT_EQ(shots[1][5], shots[0][5]);
        const rgb_image a = read_png(shots[0][1]), b = read_png(shots[1][1]);
        ASSERT_EQ(a.width, 320u);
        ASSERT_EQ(a.height, 240u);
        ASSERT_EQ(b.pixels.size(), a.pixels.size());
        const bool scene_still = a.rows_equal(b, 0, row) && a.rows_equal(b, row + 20, 240);
        EXPECT_EQ(scene_still, paused);
        EXPECT_FALSE(a.rows_equal(b, row, row + 20)); // the strip scrolls either way
    }
}

namespace {

// The report's motion lines: the step's CV, and the strip's moves a pass
// (pixels -> share of passes).
double step_cv(const std::string& report) {
    std::smatch m;
    return std::regex_search(report, m, std::regex(R"(motion: step [0-9.]+ ticks .* CV ([0-9.]+))"))
               ? std::stod(m[1])
               : -1.0;
}

std::vector<int> strip_moves(const std::string& report) {
    std::smatch line;
    std::vector<int> px;
    if (!std::regex_search(report, line, std::regex(R"(motion: strip moves per pass:([^(]*))")))
        return px;
    const std::string moves = line[1];
    static const std::regex one(R"((\d+) px ([0-9.]+) %)");
    for (std::sregex_iterator it(moves.begin(), moves.end(), one), end; it != end; ++it)
        if (std::stod((*it)[2]) > 0.0) px.push_back(std::stoi((*it)[1]));
    return px;
}

std::string audio_hash(const std::string& report) {
    std::smatch m;
    return std::regex_search(report, m, std::regex(R"(audio hash ([0-9a-f]+))")) ? m[1].str() : "";
}

struct rate_case {
    unsigned fps;
    int least, most; // the strip's pixels a frame
};

void PrintTo(const rate_case& c, std::ostream* os) {
    *os << c.fps << " fps";
}

// The whole demo at 60 frames a second, the rates' reference.
const std::string& reference_run() {
    static const std::string report = capture("--until-end --fps=60").report;
    return report;
}

} // namespace

// The whole demo at each rate: frame n shows the song at n / fps, so the
// step is even (CV below 0.01), the strip moves by the rate's share of
// pixels and never more, each scene begins at the song time it does at 60
// a second (within two frames of either rate, where a scene sees its end a
// pass after its last picture, and a tick), and the sound is the same.
class CaptureRate : public ::testing::TestWithParam<rate_case> {};

TEST_P(CaptureRate, EvenStepsTheSameSceneTimesAndTheSameSound) {
    const rate_case& c = GetParam();
    const capture_run run = capture("--until-end --fps=" + std::to_string(c.fps));
    ASSERT_EQ(run.status, 0) << run.report;
    const double cv = step_cv(run.report);
    ASSERT_GE(cv, 0.0) << run.report;
    EXPECT_LT(cv, 0.01);
    const std::vector<int> px = strip_moves(run.report);
    ASSERT_FALSE(px.empty()) << run.report;
    EXPECT_GE(px.front(), c.least);
    EXPECT_LE(px.back(), c.most);

    const std::vector<scene_line> got = timeline(run.report), want = timeline(reference_run());
    ASSERT_EQ(got.size(), size_t(DEMO_SCENES)) << run.report;
    ASSERT_EQ(want.size(), size_t(DEMO_SCENES));
    const double slack = 2.0 / c.fps + 2.0 / 60.0 + 0.014;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i].begins, want[i].begins, slack) << got[i].name;

    const std::string sound =
        audio_hash(capture("--seconds=20 --fps=" + std::to_string(c.fps)).report);
    EXPECT_FALSE(sound.empty());
    EXPECT_EQ(sound, audio_hash(capture("--seconds=20 --fps=60 --motion=ticks").report));
}

INSTANTIATE_TEST_SUITE_P(Rates, CaptureRate,
                         ::testing::Values(rate_case{20, 3, 5}, rate_case{25, 2, 4},
                                           rate_case{30, 2, 3}, rate_case{50, 1, 2},
                                           rate_case{60, 1, 2}, rate_case{75, 0, 2},
                                           rate_case{120, 0, 1}, rate_case{144, 0, 1},
                                           rate_case{240, 0, 1}),
                         [](const auto& info) { return "fps" + std::to_string(info.param.fps); });

// --motion=ticks keeps the original's cadence: whole ticks a frame (at 60 a
// second one frame in five moves two), and the logo fade a step a frame, so
// it takes the same 66 frames at any rate.
TEST(Capture, TicksMotionKeepsTheOriginalsCadence) {
    for (const unsigned fps : {60u, 144u}) {
        const capture_run run = capture("--seconds=8 --motion=ticks --fps=" + std::to_string(fps));
        ASSERT_EQ(run.status, 0) << run.report;
        EXPECT_GT(step_cv(run.report), 0.3) << fps;
        const std::vector<scene_line> scenes = timeline(run.report);
        ASSERT_GE(scenes.size(), 2u);
        EXPECT_EQ(scenes[1].name, "intro logo");
        EXPECT_EQ(scenes[1].frames, 66u) << fps;
    }
}
