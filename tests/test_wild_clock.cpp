// Every scene and the scroller under a clock gone wild. The demo starts on
// the real content (data.dat in the build folder) with a clock of the test's
// own; each scene runs a while, then takes a wild frame delta for a few
// passes, and must still reach its end once the clock is sane again. The
// sanitizer build sees any access outside a buffer and any undefined
// arithmetic on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "display/headless_driver.h"
#include "effects/effect.h"
#include "effects/endpart.h"
#include "effects/scroller.h"
#include "keep.h"
#include "shell/demo.h"

namespace {

constexpr int32_t kScroller = -1; // not a row of the scene table

struct scene_case {
    const char* name;
    int32_t index;             // row of the scene table, or kScroller
    uint32_t position;         // the song order while the scene runs
    uint32_t end_position = 0; // and the order and row that let it end
    uint32_t end_row = 0;
};

constexpr scene_case scenes[] = {
    {"curtain", 0, 7},
    {"logo", 1, 7},
    {"mask", 2, 7},
    {"greetings", 3, 7},
    {"strip", 4, 7},
    {"sphere", 5, 8, 11, 40},
    {"glenz", 6, 9, 15},
    {"rubber", 7, 12, 17, 40},
    {"pmorph", 8, 17},
    {"picview", 9, 18},
    {"shrink", 10, 20},
    {"sinepix", 11, 22, 29},
    {"tvbox", 12, 30, 34},
    {"endpart", 13, 34},
    {"scroller", kScroller, 0},
};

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
            .driver = &headless_driver,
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
        const int32_t i = scene().index;
        if (i == kScroller) {
            scroller_step();
            return 1;
        }
        const struct scene& s = scene_table[i];
        const int more = s.step ? s.step() : s.step_sub(i);
        return i == DEMO_SCENES - 1 ? !endpart_finished() : more;
    }

    // Passes at one delta; false once the scene has ended.
    bool run(int passes, float delta) {
        wild_clock.frame_delta = delta;
        for (int n = 0; n < passes; ++n)
            if (!step()) return false;
        return true;
    }
};

TEST_P(WildClock, SceneKeepsToItsBuffersAndStillEnds) {
    const scene_case& s = scene();
    const float wild = std::get<1>(GetParam()).delta;
    wild_clock.music.position = s.position;
    wild_clock.music.row = 0;
    // Into the middle of the scene, then the wild clock, then a sane one.
    if (run(30, 1.0f) && run(5, wild) && run(10, 1.0f)) run(5, wild);

    if (s.index == kScroller) {
        // A scroller that has gone wrong keeps shifting, or stands still,
        // and never brings a character in: the margin refill wipes a mark
        // left on the margin's bottom line, which the shifts leave alone.
        const int32_t mark_x = scroller_strip->width - 1, mark_y = scroller_strip->height - 1;
        scroller_strip->pixels[scroller_strip->rows[mark_y] + mark_x] = 0x00123456;
        run(400, 2.0f);
        EXPECT_NE(scroller_strip->pixels[scroller_strip->rows[mark_y] + mark_x], 0x00123456u)
            << "no new character within 400 passes";
        return;
    }
    wild_clock.music.position = s.end_position ? s.end_position : s.position;
    wild_clock.music.row = s.end_row;
    int passes = 0;
    while (run(1, 2.0f) && passes < 20000) ++passes;
    EXPECT_LT(passes, 20000) << s.name << " did not end";
}

std::string case_name(const ::testing::TestParamInfo<WildClock::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, WildClock,
                         ::testing::Combine(::testing::ValuesIn(scenes),
                                            ::testing::ValuesIn(deltas)),
                         case_name);

} // namespace
