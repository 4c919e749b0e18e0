// The faces of our own: the glyph files' reader, with its messages for a
// damaged file, and the two faces the pictures are lettered in.
#include "glyph_face.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Small enough to check by hand: an outline 4 units square with a 2 unit hole, plus a bar. The '#'
// serves both as the start of a comment and as a glyph's character, and the blank line has to be
// skipped.
const char* const GOOD = "# a face of one glyph and its hole\n"
                         "face Tiny\n"
                         "cap 4\n"
                         "space 2\n"
                         "\n"
                         "glyph O 5\n"
                         "poly 0,0 4,0 4,4 0,4\n"
                         "hole 1,1 1,3 3,3 3,1\n"
                         "glyph # 3\n"
                         "rect 0 0 2 1\n";

// Coverage of each pixel of a w x h canvas after filling text at (x, baseline).
std::vector<int> coverage(const glyph_face& f, const char* text, double x, double baseline,
                          double scale, int w, int h) {
    // An A8 surface starts empty and stores alpha alone. Cairo's default source is opaque, so a
    // fully covered pixel reads 255 and a partly covered one something in between.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    text_path(cr, f, text, x, baseline, scale);
    cairo_fill(cr);
    // Cairo requires a flush before the pixel memory is read directly. Rows are then addressed by
    // the stride, which may be larger than the width because of padding.
    cairo_surface_flush(s);
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i)
            out.push_back(
                cairo_image_surface_get_data(s)[y * cairo_image_surface_get_stride(s) + i]);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

} // namespace

TEST(GlyphFace, ReadsOutlinesHolesAndMetrics) {
    glyph_face f;
    std::string error;
    ASSERT_TRUE(glyph_face_parse(GOOD, "tiny.glyphs", f, error)) << error;
    EXPECT_EQ(f.name, "Tiny");
    EXPECT_EQ(f.cap, 4);
    EXPECT_TRUE(f.glyphs['O'].present);
    EXPECT_TRUE(f.glyphs['#'].present); // a glyph line is never a comment
    EXPECT_FALSE(f.glyphs['o'].present);
    EXPECT_EQ(f.glyphs['O'].contours.size(), 2u);
    // The advances are 5 for O, 2 for the space, 3 for # and 5 for O, doubled by the scale to 30.
    EXPECT_EQ(text_width(f, "O #O", 2), (5 + 2 + 3 + 5) * 2);
    // Each absent character is listed once, in order of first appearance, and the space does not
    // count as absent.
    EXPECT_EQ(glyph_face_missing(f, "Ox xO#y"), "xy");

    // The hole, typed the same way round as the outline, still cuts: a ring
    // one pixel wide round an empty middle, every edge on the pixel grid.
    const std::vector<int> px = coverage(f, "O", 1, 5, 1, 6, 6);
    const char* want[] = {"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(px[y * 6 + x], want[y][x] == '#' ? 255 : 0) << x << "," << y;
}

TEST(GlyphFace, DamagedFilesAreNamedByFileAndLine) {
    const struct {
        const char* source;
        // Blank and comment lines count towards the line number. A glyph without an outline is
        // reported at its own line, although that shows only at the next glyph or at the end of
        // the file. A file without glyphs has no line to blame, so its message carries none.
        const char* message;
    } cases[] = {
        {"cap 4\nglyph A 5\npoly 0,0 4,0 4,x\n", "f.glyphs:3: 'x' is not a number"},
        {"cap 4\nglyph A 5\npoly 0,0 4,0\n", "f.glyphs:3: poly needs 3 points or more"},
        {"cap 4\nglyph A 5\npoly 0,0 4,0 8,0\n", "f.glyphs:3: the poly encloses nothing"},
        {"cap 4\nglyph A 5\npoly 0,0 40 4,4\n", "f.glyphs:3: '40' is not a point x,y"},
        {"cap 4\nglyph A 5\nrect 0 0 2\n", "f.glyphs:3: rect takes 4 values, not 3"},
        {"cap 4\nglyph A 5\nrect 0 0 2 -1\n",
         "f.glyphs:3: a rect's width and height must be above 0"},
        {"cap 4\nglyph A 5\nrect 0 0 2 1e9\n", "f.glyphs:3: 1e9 is too far from the glyph"},
        {"cap 4\nglyph A 5\nrect 0 0 2 nan\n", "f.glyphs:3: 'nan' is not a number"},
        {"cap 4\nrect 0 0 1 1\n", "f.glyphs:2: rect before the first glyph"},
        {"glyph A 5\nrect 0 0 1 1\n", "f.glyphs:1: a glyph before the face's cap height"},
        {"cap 4\nglyph A 5\nrect 0 0 1 1\nglyph A 5\nrect 0 0 1 1\n",
         "f.glyphs:4: the glyph 'A' again"},
        {"cap 4\nglyph AB 5\n", "f.glyphs:2: 'AB' is not one printable character"},
        {"cap 4\nglyph A 0\n", "f.glyphs:2: the advance must be above 0"},
        {"cap 4\n\nglyph A 5\n# nothing drawn\nglyph B 5\nrect 0 0 1 1\n",
         "f.glyphs:3: the glyph 'A' has no outline"},
        {"cap 4\nglyph A 5\n", "f.glyphs:2: the glyph 'A' has no outline"},
        {"cap 4\nglyph A 5\nrect 0 0 1 1\ncap 5\n", "f.glyphs:4: cap comes before the glyphs"},
        {"cap 0\n", "f.glyphs:1: the cap height must be above 0"},
        {"cap 4\nglyph A 5\ncircle 1 1 1\n",
         "f.glyphs:3: 'circle' is not a keyword (face, cap, descent, lean, space, glyph, rect, "
         "poly, hole)"},
        {"# only words\ncap 4\n", "f.glyphs: holds no glyph"},
        {"", "f.glyphs: holds no glyph"},
    };
    for (const auto& c : cases) {
        // A fresh face and error string per case keep one failure from colouring the next.
        glyph_face f;
        std::string error;
        EXPECT_FALSE(glyph_face_parse(c.source, "f.glyphs", f, error)) << c.source;
        EXPECT_EQ(error, c.message) << c.source;
    }
}

TEST(GlyphFace, LoadingADamagedFileSaysWhereOnStderr) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("glyph_face_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "broken.glyphs").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "cap 4\nglyph A 5\nrect 0 0 1\n";
    glyph_face f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(glyph_face_load(path, f));
    EXPECT_FALSE(glyph_face_load((dir / "absent.glyphs").string(), f));
    const std::string said = testing::internal::GetCapturedStderr();
    // The message starts with the path as it was passed in, not just the file name.
    EXPECT_NE(said.find(path + ":3: rect takes 4 values, not 3"), std::string::npos) << said;
    EXPECT_NE(said.find("cannot read the face " + (dir / "absent.glyphs").string()),
              std::string::npos)
        << said;
    std::filesystem::remove_all(dir);
}

TEST(GlyphFace, TheFacesCoverTheLettersDigitsAndPunctuation) {
    ASSERT_NE(display_face(), nullptr);
    ASSERT_NE(text_face(), nullptr);
    // The display face is held to this set alone; the text face must also have the lower case and
    // the further signs added below.
    const std::string caps = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-!':?";
    EXPECT_EQ(glyph_face_missing(*display_face(), caps.c_str()), "");
    EXPECT_EQ(
        glyph_face_missing(*text_face(), (caps + "abcdefghijklmnopqrstuvwxyz;\"()/+&*_").c_str()),
        "");
    EXPECT_GT(display_face()->lean, 0.1); // the title's italic
    EXPECT_EQ(text_face()->lean, 0);
}

TEST(GlyphFace, TheTextFaceIsPixelArtAtWholeScales) {
    // At whole scales from whole-pixel positions, every pixel of every glyph
    // is either fully covered or empty: both cuts stay sharp.
    for (const glyph_face* face : {text_face(), text_face_large()})
        for (int scale : {1, 2}) {
            const glyph_face& f = *face;
            // 33 to 126 are the printable ASCII characters after the space. Those a face lacks are
            // skipped here.
            for (int c = 33; c < 127; ++c) {
                if (!f.glyphs[c].present) continue;
                const char s[2] = {char(c), 0};
                const int size = 16 * scale;
                // The canvas and baseline grow with the scale, leaving 12 units above the baseline
                // and 4 below. Ink beyond the canvas would be clipped and go unnoticed.
                const std::vector<int> px = coverage(f, s, 2, 12 * scale, scale, size, size);
                int ink = 0;
                for (int v : px) {
                    EXPECT_TRUE(v == 0 || v == 255)
                        << f.name << " '" << s << "' at scale " << scale;
                    ink += v == 255;
                    // Stops at the first partly covered pixel, so that a blurred glyph is not
                    // reported once for each of its edge pixels.
                    if (v != 0 && v != 255) break;
                }
                // A glyph that draws nothing would pass the loop above, since all its pixels are
                // 0.
                EXPECT_GT(ink, 0) << f.name << " '" << s << "' draws nothing";
            }
        }
}
