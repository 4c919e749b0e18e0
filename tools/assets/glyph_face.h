// Typefaces of our own: each glyph an outline of straight-edged polygons,
// read from a small text file under assets/fonts/, laid out and turned into
// cairo paths here (cairo fills them; nothing else draws letters).
#pragma once

#include <array>
#include <cairo.h>
#include <string>
#include <vector>

struct glyph_point {
    double x, y; // units, y up from the baseline
};

struct glyph {
    bool present = false;
    double advance = 0;
    // Each contour closed; filled by the winding rule, so overlapping shapes
    // join and a hole is a contour turned the other way.
    std::vector<std::vector<glyph_point>> contours;
};

struct glyph_face {
    std::string name;
    double cap = 0;     // units from the baseline to the top of a capital
    double descent = 0; // units below the baseline the deepest glyph reaches
    double lean = 0;    // x shift per unit of height, for an italic
    double space = 0;   // the space's advance
    std::array<glyph, 128> glyphs{};
};

// Reads a face from its source text; file names the source in messages. On a
// fault, false with error set to "FILE:LINE: what is wrong".
bool glyph_face_parse(const std::string& text, const std::string& file, glyph_face& out,
                      std::string& error);
// Reads a face from a file; false with a message on stderr.
bool glyph_face_load(const std::string& path, glyph_face& out);

// The faces the art uses, loaded once from the assets folder. Null (with a
// message on stderr) when a face's file is missing or damaged.
const glyph_face* display_face();
const glyph_face* text_face();       // pixel art for 10 pixel lines
const glyph_face* text_face_large(); // the same face cut for 13 pixels

// Characters of text the face has no glyph for, in order, each once.
std::string glyph_face_missing(const glyph_face& face, const char* text);

// Width in pixels of text set at scale pixels per unit, the last glyph's
// advance included (so text_width(a) + text_width(b) is the width of ab).
double text_width(const glyph_face& face, const char* text, double scale);

// Width in pixels from the pen's start to the rightmost ink of text, the
// lean included: what centring a slanted title needs.
double text_ink_width(const glyph_face& face, const char* text, double scale);

// Appends the outlines of text to cr's path, the pen starting at (x, baseline)
// in pixels, slanted by the face's lean; stretch makes the letters taller than
// wide. Characters the face lacks are skipped (glyph_face_missing finds them).
void text_path(cairo_t* cr, const glyph_face& face, const char* text, double x, double baseline,
               double scale, double stretch = 1.0);
