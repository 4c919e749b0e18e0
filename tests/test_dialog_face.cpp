// The grey face the dialogs share: text broken into lines, and a face shown in
// a canvas wider than itself.
#include "shell/dialog_face.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Run by hand as well as under CTest: no window may reach a real desktop.
const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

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
        // Greedy: the next line's first word would not have fitted here
        // (where the wrap alone broke the lines).
        if (i + 1 < lines.size() && !lines[i].empty() && !lines[i + 1].empty() &&
            !std::strchr(c.text, '\n')) {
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
        wrap_case{"", 100, {}}, wrap_case{nullptr, 100, {}},
        // Messages as the demo writes them; spaces that start a line go.
        wrap_case{"Cannot find data.dat and kt_ba.xm. Looked in:\n"
                  "  /home/user/games (the working folder)\n"
                  "  /usr/games (beside the program)\n"
                  "  /usr/share/vellumine (the program's ../share/vellumine)\n"
                  "Give their folder with --data DIR.\n",
                  320,
                  {"Cannot find data.dat and kt_ba.xm. Looked in:",
                   "/home/user/games (the working folder)", "/usr/games (beside the program)",
                   "/usr/share/vellumine (the program's ../share/vellumine)",
                   "Give their folder with --data DIR."}},
        wrap_case{"Unable to load module /tmp/x/kt_ba.xm\nkt_ba.xm: Permission denied\n",
                  160,
                  {"Unable to load module", "/tmp/x/kt_ba.xm", "kt_ba.xm: Permission denied"}},
        // Runs of spaces part words once; a tab draws nothing and takes no room.
        wrap_case{"two  spaces and a\ttab", 60, {"two", "spaces and", "a\ttab"}},
        // A cut word's last piece shares its line with the next word.
        wrap_case{"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW iiiiiiiiiii",
                  100,
                  {"WWWWWWWWWWWW", "WWWWWWWWWWWW", "WWWWWWWWWWWW", "WWWW iiiiiiiiiii"}},
        wrap_case{" leading and trailing ", 80, {"leading and", "trailing"}}));

// A word far longer than any line (a path of 100 kB) is cut into pieces that
// each fit, as long as they can be, and that give the word back together.
TEST(DialogWrapLong, HugeWordIsCutIntoFittingPieces) {
    std::string word;
    for (int i = 0; word.size() < 100000; ++i) word += "/folder" + std::to_string(i);
    const std::vector<std::string> lines = dialog_wrap(word.c_str(), 320);
    ASSERT_GT(lines.size(), 100u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(dialog_text_width(lines[i].c_str()), 320) << i;
        if (i + 1 < lines.size()) {
            const std::string longer = lines[i] + lines[i + 1].substr(0, 1);
            EXPECT_GT(dialog_text_width(longer.c_str()), 320) << i;
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, word);
}

// A character wider than the line still makes progress: one per line.
TEST(DialogWrapLong, CharacterWiderThanTheLineTakesALineOfItsOwn) {
    EXPECT_EQ(dialog_wrap("WWW", 2), (std::vector<std::string>{"W", "W", "W"}));
}

// A face in a wider canvas sits in the middle, the odd pixel on the right,
// with plain face colour either side; a canvas of its own size shows it whole.
TEST(DialogPresent, CentresTheFaceInAWiderCanvas) {
    ASSERT_EQ(dummy_video, 0);
    ASSERT_EQ(ui_init(), 1);
    static pixmap* face = pixmap_create(4, 2, 0);
    ASSERT_NE(face, nullptr);
    for (int32_t i = 0; i < 8; ++i) face->pixels[i] = dialog_rgb(uint32_t(i), 1, 2);
    for (const int32_t width : {4, 9}) {
        ui_window* w = ui_create_window(
            "face", 0, 0, width, 2, 0,
            [](ui_window* win, uint32_t msg, uintptr_t p1, intptr_t p2) {
                return ui_default_procedure(win, msg, p1, p2);
            },
            nullptr);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(ui_canvas_create(w, width, 2, UI_PIXELS_PIXMAP), 1);
        dialog_present(w, face, width);
        int32_t pitch = 0;
        const auto* out = static_cast<const uint8_t*>(ui_canvas_pixels(w, &pitch));
        ASSERT_NE(out, nullptr);
        const int32_t left = (width - 4) / 2;
        EXPECT_EQ(left, dialog_face_left(width, 4));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t got = 0;
                std::memcpy(&got, out + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
                const bool in_face = x >= left && x < left + 4;
                EXPECT_EQ(got, in_face ? face->pixels[y * 4 + x - left] : DIALOG_FACE)
                    << width << " wide, at " << x << "," << y;
            }
        ui_destroy_window(w);
    }
}

} // namespace
