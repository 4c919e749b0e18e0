// Every scene and the scroller under a clock gone wild. The demo starts on
// the real content (data.dat in the build folder) with a clock of the test's
// own; each scene runs a while, then takes a wild frame delta for a few
// passes, and must still reach its end once the clock is sane again. The
// sanitizer build sees any access outside a buffer and any undefined
// arithmetic on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/headless_driver.h"
#include "effects/effect.h"
#include "effects/endpart.h"
#include "keep.h"
#include "shell/demo.h"

namespace {

// Every scene of the demo's list, and the strip's effect.
struct scene_case {
    std::string name;            // the report's name, fit for a test's
    const effect_export* effect; // whose step runs
    int32_t sub;                 // which of its scenes
    int32_t index;               // in the sequence; -1 for the strip's effect
};

std::vector<scene_case> list_cases() {
    std::vector<scene_case> cases;
    int32_t index = 0;
    for (const demo_entry& e : DEMO_LIST) {
        if (e.effect->scenes == 0) cases.push_back({e.effect->name, e.effect, 0, -1});
        for (int32_t sub = 0; sub < e.effect->scenes; ++sub, ++index)
            cases.push_back({demo_scene_name(index), e.effect, sub, index});
    }
    for (scene_case& c : cases)
        for (char& ch : c.name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return cases;
}

struct delta_case {
    const char* name;
    float delta;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr delta_case deltas[] = {
    {"zero", 0.0f},       {"minus_one", -1.0f},
    {"minus_1e9", -1e9f}, {"nan", std::numeric_limits<float>::quiet_NaN()},
    {"plus_inf", kInf},   {"minus_inf", -kInf},
    {"plus_1e9", 1e9f},   {"largest", std::numeric_limits<float>::max()},
};

// Short names in the test list.
void PrintTo(const scene_case& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const delta_case& c, std::ostream* os) {
    *os << c.delta;
}

struct fatal_exit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

demo_clock wild_clock{};

class WildClock : public ::testing::TestWithParam<std::tuple<scene_case, delta_case>> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(chdir(VELLUMINE_BUILD_DIR), 0); // where data.dat and the song live
        fatal_error_hook = [](const char* message) { throw fatal_exit(message); };
        const demo_options options = {
            .driver = &HEADLESS_DRIVER,
            .setup_dialog = false,
            .start_timer = false,
            .clock = &wild_clock,
        };
        demo_loop loop;
        ASSERT_EQ(demo_start(&options, &loop), 1);
        keep(frame), keep(scroller_strip), keep(small_frame);
        keep(frame_renderer), keep(small_renderer);
    }
    static void TearDownTestSuite() {
        demo_shutdown();
        fatal_error_hook = nullptr;
    }

    const scene_case& scene() const { return std::get<0>(GetParam()); }

    // One pass of the scene: 0 once it has ended. The end part never ends by
    // itself; its last image, the stopped end screen, counts as its end.
    int step() {
        const scene_case& s = scene();
        const int more = s.effect->step(s.sub);
        if (s.index < 0) return 1;
        return s.effect == &ENDPART_EFFECT ? !endpart_finished() : more;
    }

    // Passes at one delta; false once the scene has ended. A moving song
    // goes on one row a pass.
    bool run(int passes, float delta, bool song_moves = false) {
        wild_clock.frame_delta = delta;
        for (int n = 0; n < passes; ++n) {
            if (!step()) return false;
            if (song_moves) next_row();
        }
        return true;
    }
    static void next_row() {
        if (wild_clock.music.row.fetch_add(1) + 1 < 64) return;
        wild_clock.music.row = 0;
        wild_clock.music.position.fetch_add(1);
    }
    // From the scene's start position, the song moves on until the scene
    // shows something, in the frame or by moving the strip (the intro's
    // later scenes wait for the song); false once the scene has ended or the
    // song is over.
    bool until_it_draws() {
        wild_clock.frame_delta = 1.0f;
        const std::vector<uint32_t> before(
            frame->pixels, frame->pixels + frame->rows[frame->height - 1] + frame->width);
        const int32_t strip_row = strip.scroller_row;
        while (wild_clock.music.position < song_end) {
            if (!step()) return false;
            if (!std::equal(before.begin(), before.end(), frame->pixels)) return true;
            if (strip.scroller_row != strip_row) return true;
            next_row();
        }
        return false;
    }
    static constexpr uint32_t song_end = 40; // past the song's last order
};

TEST_P(WildClock, SceneKeepsToItsBuffersAndStillEnds) {
    const scene_case& s = scene();
    const float wild = std::get<1>(GetParam()).delta;
    wild_clock.music.position = s.effect->start_position;
    wild_clock.music.row = 0;
    if (s.index < 0) {
        // The strip's effect under the wild clock, then a sane one: a
        // scroller that has gone wrong keeps shifting, or stands still, and
        // never brings a character in: the margin refill wipes a mark left
        // on the margin's bottom line, which the shifts leave alone.
        if (run(30, 1.0f) && run(5, wild) && run(10, 1.0f)) run(5, wild);
        const int32_t mark_x = scroller_strip->width - 1, mark_y = scroller_strip->height - 1;
        scroller_strip->pixels[scroller_strip->rows[mark_y] + mark_x] = 0x00123456;
        run(400, 2.0f);
        EXPECT_NE(scroller_strip->pixels[scroller_strip->rows[mark_y] + mark_x], 0x00123456u)
            << "no new character within 400 passes";
        return;
    }
    // Into the middle of the scene, then the wild clock, then a sane one.
    if (until_it_draws() && run(30, 1.0f) && run(5, wild) && run(10, 1.0f)) run(5, wild);
    // Then the song plays on until the scene lets go.
    int passes = 0;
    while (run(1, 2.0f, true) && passes < 20000) ++passes;
    EXPECT_LT(passes, 20000) << s.name << " did not end";
}

std::string case_name(const ::testing::TestParamInfo<WildClock::ParamType>& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, WildClock,
                         ::testing::Combine(::testing::ValuesIn(list_cases()),
                                            ::testing::ValuesIn(deltas)),
                         case_name);

} // namespace
