// Our own "Error" box: where its parts sit, its face, and what dismisses it,
// with events pushed into SDL's queue under the dummy video driver.
#include "shell/error_box.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/font.h"
#include "keep.h"
#include "platform/ui_testing.h"

namespace {

const int dummy_video = setenv("SDL_VIDEODRIVER", "dummy", 0);

TEST(ErrorBoxLayout, MessageWrapsInsideTheBoxAboveOk) {
    const std::string long_text =
        "Unable to init virtual filesystem: data.dat was looked for in the working folder, beside "
        "the program and in its share folder, and none of them held it.";
    for (const std::string& text :
         {std::string("Unable to init virtual filesystem\n"), long_text}) {
        const error_box_layout l = error_box_layout_of(text.c_str());
        ASSERT_FALSE(l.lines.empty());
        for (const std::string& line : l.lines)
            EXPECT_LE(l.text_x + dialog_text_width(line.c_str()), l.width - l.text_x) << line;
        const int32_t text_bottom = l.text_y + int32_t(l.lines.size()) * FONT_LINE;
        EXPECT_LE(text_bottom, l.ok.y0);
        EXPECT_GE(l.ok.x0, 0);
        EXPECT_LE(l.ok.x1, l.width);
        EXPECT_LT(l.ok.y1, l.height);
        // OK sits in the middle.
        EXPECT_LE(std::abs((l.ok.x0 + l.ok.x1) - l.width), 1);
    }
    const error_box_layout short_box = error_box_layout_of("No good start the dance!\n");
    const error_box_layout long_box = error_box_layout_of(long_text.c_str());
    EXPECT_EQ(short_box.lines.size(), 1u);
    EXPECT_GT(long_box.lines.size(), 1u);
    EXPECT_GT(long_box.height, short_box.height);
}

// A message of any length keeps the box to the screen: the lines that fit,
// the last one cut with an ellipsis. The same box as for 30 lines' worth.
TEST(ErrorBoxLayout, VeryLongMessageIsCutWithAnEllipsis) {
    std::string path = "Cannot find data.dat and kt_ba.xm in ";
    while (path.size() < 100000) path += "/a folder with a long name";
    const error_box_layout huge = error_box_layout_of(path.c_str());
    const error_box_layout tall = error_box_layout_of(std::string(30 * 60, 'm').c_str());
    ASSERT_FALSE(huge.lines.empty());
    EXPECT_EQ(huge.lines.front().rfind("Cannot find data.dat and kt_ba.xm in /a folder", 0), 0u);
    EXPECT_EQ(huge.lines.back().substr(huge.lines.back().size() - 3), "...");
    EXPECT_LE(huge.height, 480);
    EXPECT_EQ(huge.height, tall.height);
    for (const std::string& line : huge.lines)
        EXPECT_LE(huge.text_x + dialog_text_width(line.c_str()), huge.width - huge.text_x) << line;
}

TEST(ErrorBoxDraw, ShowsTheMessageAndOk) {
    const error_box_layout l = error_box_layout_of("Unable to open graphics mode!");
    static pixmap* up = keep(pixmap_create(l.width, l.height, 0));
    static pixmap* down = keep(pixmap_create(l.width, l.height, 0));
    ASSERT_TRUE(up && down);
    error_box_draw(up, l, false);
    error_box_draw(down, l, true);
    const auto at = [](const pixmap* pm, int32_t x, int32_t y) {
        return pm->pixels[size_t(y) * size_t(pm->width) + size_t(x)];
    };
    // Text in the message's lines, grey face elsewhere.
    int text_pixels = 0;
    for (int32_t y = l.text_y; y < l.text_y + FONT_LINE; ++y)
        for (int32_t x = 0; x < l.width; ++x) text_pixels += at(up, x, y) == DIALOG_TEXT;
    EXPECT_GT(text_pixels, 50);
    EXPECT_EQ(at(up, 1, 1), DIALOG_FACE);
    // OK is the default button: a black rim; pressed, its inner edge turns shadow.
    EXPECT_EQ(at(up, l.ok.x0, l.ok.y0), DIALOG_DARK);
    EXPECT_EQ(at(up, l.ok.x0 + 1, l.ok.y0 + 1), DIALOG_HILIGHT);
    EXPECT_EQ(at(down, l.ok.x0 + 1, l.ok.y0 + 1), DIALOG_SHADOW);
}

// One input as the desktop sends it.
struct input {
    enum { KEY_DOWN, KEY_UP, BUTTON_DOWN, BUTTON_UP, CLOSE } what;
    SDL_Keycode key; // for keys
    bool on_ok;      // for buttons: on OK, or in the box's top-left corner
};

struct dismiss_case {
    const char* name;
    std::vector<input> inputs;
    bool dismissed;
};

void push(uint32_t id, const input& in, int32_t ok_x, int32_t ok_y) {
    SDL_Event e{};
    switch (in.what) {
    case input::KEY_DOWN:
    case input::KEY_UP:
        e.type = in.what == input::KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = id;
        e.key.state = in.what == input::KEY_DOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = in.key;
        break;
    case input::BUTTON_DOWN:
    case input::BUTTON_UP:
        e.type = in.what == input::BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = in.what == input::BUTTON_DOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = in.on_ok ? ok_x : 2;
        e.button.y = in.on_ok ? ok_y : 2;
        break;
    case input::CLOSE:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class ErrorBoxInput : public ::testing::TestWithParam<dismiss_case> {};

TEST_P(ErrorBoxInput, DismissesOnlyAsAButtonWould) {
    const dismiss_case& c = GetParam();
    const char* text = "Unable to init virtual filesystem\n";
    ui_window* w = error_box_open(text, "Error");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(error_box_showing(), 1);
    // The centre of OK in window pixels, whatever the box's scale.
    const error_box_layout l = error_box_layout_of(text);
    int32_t ww = 0, wh = 0;
    ASSERT_EQ(ui_window_size(w, &ww, &wh), 1);
    const int32_t ok_x = (l.ok.x0 + l.ok.x1) / 2 * ww / l.width;
    const int32_t ok_y = (l.ok.y0 + l.ok.y1) / 2 * wh / l.height;
    for (const input& in : c.inputs) push(ui_window_id(w), in, ok_x, ok_y);
    ui_pump();
    EXPECT_EQ(error_box_showing(), c.dismissed ? 0 : 1);
    if (error_box_showing()) {
        push(ui_window_id(w), {input::KEY_DOWN, SDLK_RETURN, false}, 0, 0);
        ui_pump();
        EXPECT_EQ(error_box_showing(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBoxInput,
    ::testing::Values(
        dismiss_case{"Return", {{input::KEY_DOWN, SDLK_RETURN, false}}, true},
        dismiss_case{"Escape", {{input::KEY_DOWN, SDLK_ESCAPE, false}}, true},
        dismiss_case{"SpaceReleased",
                     {{input::KEY_DOWN, SDLK_SPACE, false}, {input::KEY_UP, SDLK_SPACE, false}},
                     true},
        dismiss_case{"SpaceHeld", {{input::KEY_DOWN, SDLK_SPACE, false}}, false},
        dismiss_case{"OtherKey", {{input::KEY_DOWN, SDLK_a, false}}, false},
        dismiss_case{
            "ClickOnOk", {{input::BUTTON_DOWN, 0, true}, {input::BUTTON_UP, 0, true}}, true},
        // A press taken off OK before release is no click, nor one that
        // starts elsewhere.
        dismiss_case{
            "DragOffOk", {{input::BUTTON_DOWN, 0, true}, {input::BUTTON_UP, 0, false}}, false},
        dismiss_case{
            "DragOntoOk", {{input::BUTTON_DOWN, 0, false}, {input::BUTTON_UP, 0, true}}, false},
        dismiss_case{"CloseBox", {{input::CLOSE, 0, false}}, true}),
    [](const ::testing::TestParamInfo<dismiss_case>& info) { return info.param.name; });

} // namespace
