/*
 * Reads glyph faces from a line-based text format and turns strings into cairo paths or widths.
 * glyph_face_parse checks every line and stops at the first error, with file and line in the
 * message; glyph_face_load adds the file access and prints that message. The three face functions
 * load their file on first use and keep the result for the life of the process. The measuring and
 * drawing functions walk a string the same way, skipping characters the face lacks, so
 * glyph_face_missing is the one that tells a caller about them.
 */
#include "glyph_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef VELLUMINE_ASSETS_DIR
// Has to be a string literal, as loaded joins it to "/fonts/" at compile time.
#define VELLUMINE_ASSETS_DIR "assets"
#endif

namespace {

// Outlines stay near the em; anything far out is a typing slip.
constexpr double FAR = 1000;

// Holds references, so the file name and the error string must outlive it. Its methods store the
// message and return false, which lets the parser pass their result straight on.
struct line_reader {
    const std::string& file;
    int line;
    std::string& error;

    bool fail(const std::string& what) {
        error = file + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    // strtod must use up the whole token: 12x stops at the x and is refused. It also accepts nan
    // and inf, which isfinite then rejects.
    bool number(const std::string& token, double& out) {
        const char* s = token.c_str();
        char* end = nullptr;
        out = std::strtod(s, &end);
        if (token.empty() || *end || !std::isfinite(out))
            return fail("'" + token + "' is not a number");
        if (std::fabs(out) > FAR) return fail(token + " is too far from the glyph");
        return true;
    }
    // Splits at the first comma. Both "3," and "1,2,3" fail in number, the first on an empty part
    // and the second on "2,3".
    bool point(const std::string& token, glyph_point& out) {
        const size_t comma = token.find(',');
        if (comma == std::string::npos) return fail("'" + token + "' is not a point x,y");
        return number(token.substr(0, comma), out.x) && number(token.substr(comma + 1), out.y);
    }
};

// The shoelace sum, positive for an anticlockwise contour with y pointing up. The square (0,0)
// (1,0) (1,1) (0,1) sums to 0 + 1 + 1 + 0 = 2, so its area is 1.
double signed_area(const std::vector<glyph_point>& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const glyph_point &p = c[i], &q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

std::string quoted(char c) {
    return std::string("'") + c + "'";
}

} // namespace

// Header lines come first, then each glyph line followed by its contours, which go to the glyph
// current points to. out is reset at the start and may hold part of a face after a failure, so it
// counts only when the result is true.
bool glyph_face_parse(const std::string& text, const std::string& file, glyph_face& out,
                      std::string& error) {
    out = glyph_face{};
    line_reader r{file, 0, error};
    std::istringstream in(text);
    glyph* current = nullptr;
    char current_code = 0;
    int current_line = 0;
    bool any = false;
    // Runs when the next glyph starts and once more at the end of the text, as only then is it
    // known that no contour follows. The line number goes back to the glyph's own line for the
    // message.
    auto close_glyph = [&]() {
        if (current && current->contours.empty()) {
            r.line = current_line;
            return r.fail("the glyph " + quoted(current_code) + " has no outline");
        }
        return true;
    };
    for (std::string raw; std::getline(in, raw);) {
        ++r.line;
        std::istringstream words(raw);
        // Splitting at white space also swallows the carriage return of a CR LF line. A # counts
        // as a comment only at the start of the first word; after values it is one value too many.
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& key = w[0];
        // n leaves the keyword out, hence the n + 1 words.
        auto want = [&](size_t n) {
            return w.size() == n + 1 ||
                   r.fail(key + " takes " + std::to_string(n) + " value" + (n > 1 ? "s" : "") +
                          ", not " + std::to_string(w.size() - 1));
        };
        if (key == "face") {
            if (any) return r.fail("face comes before the glyphs");
            // Taken from the raw line, not from the words, so a name keeps its inner spaces. The
            // trimming has to remove the carriage return itself.
            out.name = raw.substr(raw.find("face") + 4);
            out.name.erase(0, out.name.find_first_not_of(" \t"));
            out.name.erase(out.name.find_last_not_of(" \t\r") + 1);
        } else if (key == "cap" || key == "descent" || key == "lean" || key == "space") {
            // Header values are fixed once a glyph has been read. Before that, a repeated line
            // replaces the earlier value.
            if (any) return r.fail(key + " comes before the glyphs");
            double v;
            if (!want(1) || !r.number(w[1], v)) return false;
            if (key == "cap" && v <= 0) return r.fail("the cap height must be above 0");
            if (key != "lean" && v < 0) return r.fail(key + " cannot be below 0");
            (key == "cap"       ? out.cap
             : key == "descent" ? out.descent
             : key == "lean"    ? out.lean
                                : out.space) = v;
        } else if (key == "glyph") {
            if (!close_glyph()) return false;
            // Together with the check for at least one glyph, this means a face that parsed has a
            // cap height above 0; letter takes a cap of 0 as an unread face.
            if (out.cap <= 0) return r.fail("a glyph before the face's cap height");
            if (!want(2)) return false;
            // The range leaves out the space, whose width has its own keyword, and keeps
            // current_code a valid index into glyphs.
            if (w[1].size() != 1 || w[1][0] < 33 || w[1][0] > 126)
                return r.fail("'" + w[1] + "' is not one printable character");
            current_code = w[1][0];
            current = &out.glyphs[size_t(current_code)];
            if (current->present) return r.fail("the glyph " + quoted(current_code) + " again");
            if (!r.number(w[2], current->advance)) return false;
            if (current->advance <= 0) return r.fail("the advance must be above 0");
            // Set once the advance has passed its checks; it is also what exposes a second
            // definition of the same character.
            current->present = true;
            current_line = r.line;
            any = true;
        } else if (key == "rect" || key == "poly" || key == "hole") {
            if (!current) return r.fail(key + " before the first glyph");
            std::vector<glyph_point> c;
            if (key == "rect") {
                double v[4];
                if (!want(4)) return false;
                for (int i = 0; i < 4; ++i)
                    if (!r.number(w[1 + i], v[i])) return false;
                if (v[2] <= 0 || v[3] <= 0)
                    return r.fail("a rect's width and height must be above 0");
                // The corners run anticlockwise from x, y, with y pointing up.
                c = {{v[0], v[1]},
                     {v[0] + v[2], v[1]},
                     {v[0] + v[2], v[1] + v[3]},
                     {v[0], v[1] + v[3]}};
            } else {
                // Four words are the keyword and three points, the fewest that can enclose an
                // area.
                if (w.size() < 4) return r.fail(key + " needs 3 points or more");
                for (size_t i = 1; i < w.size(); ++i) {
                    glyph_point p;
                    if (!r.point(w[i], p)) return false;
                    c.push_back(p);
                }
            }
            // The sign gives the direction of turn; a size near 0 catches points that lie on one
            // line.
            const double area = signed_area(c);
            if (std::fabs(area) < 1e-9) return r.fail("the " + key + " encloses nothing");
            // Outlines turn anticlockwise, holes clockwise, whichever way they were typed.
            if ((area < 0) != (key == "hole")) std::reverse(c.begin(), c.end());
            // Under cairo's default winding rule, a hole's opposite turn cancels that of the
            // outline around it and leaves the area unpainted.
            current->contours.push_back(std::move(c));
        } else {
            return r.fail("'" + key +
                          "' is not a keyword (face, cap, descent, lean, space, glyph, "
                          "rect, poly, hole)");
        }
    }
    if (!close_glyph()) return false;
    if (!any) {
        error = file + ": holds no glyph";
        return false;
    }
    return true;
}

// Prints the reason itself, so callers need only act on the result.
bool glyph_face_load(const std::string& path, glyph_face& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vellumine-assets: cannot read the face %s\n", path.c_str());
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    if (!glyph_face_parse(text, path, out, error)) {
        std::fprintf(stderr, "vellumine-assets: %s\n", error.c_str());
        return false;
    }
    return true;
}

namespace {

// state is 0 before the first try, 1 after a good load and -1 after a failed one. A failure is
// remembered too, so the file is not read again and its message appears once.
const glyph_face* loaded(const char* name, glyph_face& face, int& state) {
    if (state == 0)
        state = glyph_face_load(std::string(VELLUMINE_ASSETS_DIR "/fonts/") + name, face) ? 1 : -1;
    return state > 0 ? &face : nullptr;
}

} // namespace

// face and state are static, so the returned pointer stays good until the process ends. Each face
// function needs a pair of its own.
const glyph_face* display_face() {
    static glyph_face face;
    static int state = 0;
    return loaded("display.glyphs", face, state);
}

const glyph_face* text_face() {
    static glyph_face face;
    static int state = 0;
    return loaded("text-10.glyphs", face, state);
}

const glyph_face* text_face_large() {
    static glyph_face face;
    static int state = 0;
    return loaded("text-13.glyphs", face, state);
}

// Lists each missing character once, in order of appearance. A space is never missing, as it has a
// width but no glyph. Bytes of 128 and above are always reported, and testing them first keeps the
// index in range.
std::string glyph_face_missing(const glyph_face& face, const char* text) {
    std::string missing;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || (c < 128 && face.glyphs[c].present)) continue;
        if (missing.find(char(c)) == std::string::npos) missing += char(c);
    }
    return missing;
}

// Adds up advances, so the spacing after the last glyph is included. Missing characters add
// nothing, just as text_path does not move the pen for them.
double text_width(const glyph_face& face, const char* text, double scale) {
    double w = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ')
            w += face.space;
        else if (c < 128 && face.glyphs[c].present)
            w += face.glyphs[c].advance;
    }
    return w * scale;
}

// Finds the rightmost outline point instead of the final pen position, so trailing spaces and
// spacing do not count while an overhang from the lean does. Text without ink gives 0.
double text_ink_width(const glyph_face& face, const char* text, double scale) {
    double pen = 0, right = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            pen += face.space;
            continue;
        }
        if (c >= 128 || !face.glyphs[c].present) continue;
        for (const auto& contour : face.glyphs[c].contours)
            for (const glyph_point& q : contour)
                right = std::max(right, pen + q.x + face.lean * q.y);
        pen += face.glyphs[c].advance;
    }
    return right * scale;
}

// Only appends to the context's current path; clearing it beforehand and filling it afterwards are
// up to the caller. stretch changes heights alone and leaves advances and lean as they are.
void text_path(cairo_t* cr, const glyph_face& face, const char* text, double x, double baseline,
               double scale, double stretch) {
    double pen = x;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            pen += face.space * scale;
            continue;
        }
        if (c >= 128 || !face.glyphs[c].present) continue;
        const glyph& g = face.glyphs[c];
        for (const auto& contour : g.contours) {
            for (size_t i = 0; i < contour.size(); ++i) {
                const glyph_point& q = contour[i];
                // The lean shifts a point sideways by its height: at 0.2, a point 10 above the
                // baseline moves 2 to the right, and one below it moves left.
                const double px = pen + (q.x + face.lean * q.y) * scale;
                // Glyphs count y upwards and cairo downwards, hence the subtraction. The flip
                // reverses outlines and holds alike, so their turns stay opposite.
                const double py = baseline - q.y * scale * stretch;
                if (i == 0)
                    cairo_move_to(cr, px, py);
                else
                    cairo_line_to(cr, px, py);
            }
            cairo_close_path(cr);
        }
        pen += g.advance * scale;
    }
}
