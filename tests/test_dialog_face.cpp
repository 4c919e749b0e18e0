// The grey face the dialogs share: text broken into lines.
#include "shell/dialog_face.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct wrap_case {
    const char* text;
    int32_t width; // pixels; the built-in font is proportional
    std::vector<std::string> lines;
};

class DialogWrap : public ::testing::TestWithParam<wrap_case> {};

TEST_P(DialogWrap, BreaksIntoLinesThatFit) {
    const wrap_case& c = GetParam();
    const std::vector<std::string> lines = dialog_wrap(c.text, c.width);
    EXPECT_EQ(lines, c.lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(dialog_text_width(lines[i].c_str()), c.width) << lines[i];
        // Greedy: the next line's first word would not have fitted here.
        if (i + 1 < lines.size() && !lines[i].empty() && !lines[i + 1].empty()) {
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(dialog_text_width((lines[i] + " " + next).c_str()), c.width) << lines[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogWrap,
    ::testing::Values(
        wrap_case{
            "Unable to init virtual filesystem\n", 400, {"Unable to init virtual filesystem"}},
        wrap_case{
            "Unable to init virtual filesystem\n", 120, {"Unable to init virtual", "filesystem"}},
        // A line feed inside the text starts a new line; a blank line stays.
        wrap_case{"one\n\ntwo", 400, {"one", "", "two"}},
        // A word longer than the line is cut where it stops fitting.
        wrap_case{"/a/very/long/path/to/data.dat", 64, {"/a/very/lon", "g/path/to/d", "ata.dat"}},
        wrap_case{"", 100, {}}, wrap_case{nullptr, 100, {}}));

} // namespace
