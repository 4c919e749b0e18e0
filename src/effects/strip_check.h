// Following the scroller's strip as a viewer sees it: each pass's image is
// the one before moved left by some pixels, with new columns on the right.
// The columns that come into view, read back glyph by glyph, must be the
// text's glyphs, each whole, in order. Shared by the scroller's unit test and
// the page's real-time run, which follows the strip in the frames it shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/scroller.h"
#include "image/font.h"
#include "image/pixmap.h"

namespace strip_check {

// One glyph-row column: bit r is the strip's row SCROLLER_TEXT_Y + r.
using column = uint8_t;

// The glyph's columns from its first to its last lit one.
inline const std::vector<column>& glyph_columns(char c) {
    static std::map<char, std::vector<column>> drawn;
    if (const auto it = drawn.find(c); it != drawn.end()) return it->second;
    static pixmap* pm = pixmap_create(32, 8, 0); // one for all, never freed
    std::fill(pm->pixels, pm->pixels + 32 * 8, 0u);
    const int w = std::min(32, int(glyph_draw(pm, 0, 0, 0xFFFFFF, uint8_t(c))));
    std::vector<column> cols;
    for (int x = 0; x < w; ++x) {
        column m = 0;
        for (int r = 0; r < 8; ++r)
            if (pm->pixels[r * 32 + x]) m |= column(1 << r);
        cols.push_back(m);
    }
    while (!cols.empty() && !cols.back()) cols.pop_back();
    while (!cols.empty() && !cols.front()) cols.erase(cols.begin());
    return drawn[c] = cols;
}

// The glyphs a scroll text prints, in order: its commands obeyed as the
// scroller obeys them, and what draws nothing (blanks, line feeds) left out.
inline std::string printed_glyphs(const uint8_t* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '@' && i + 1 < size) {
            ++i;
            if (text[i] == 'c') {
                while (i < size && text[i] != ' ') ++i;
                if (i + 1 < size) ++i; // the number's space
            } else if (text[i] == 'u') {
                ++i;
            }
            if (i >= size) break;
        }
        // The strip's text drawing prints codes 32 to 127 only.
        if (text[i] > ' ' && text[i] < 128 && !glyph_columns(char(text[i])).empty())
            out += char(text[i]);
    }
    return out;
}

// The visible columns of the strip's rows 1 to 17, everything that scrolls,
// taken from wherever the strip stands: rows points at its row 0, the rows
// stride words apart.
struct follower {
    std::vector<uint32_t> before;
    std::vector<column> tape; // the columns that came into view, in order
    // Where on the tape following began or began again: each stretch opens
    // with the columns in view as it began.
    std::vector<size_t> stretches;
    int64_t moved = 0; // pixels, since the start
    static constexpr int VIEW_WIDTH = SCROLLER_VISIBLE, VIEW_ROWS = 17, MAX_MOVE = 64;

    static std::vector<uint32_t> view(const uint32_t* strip, int32_t stride) {
        std::vector<uint32_t> v;
        v.reserve(size_t(VIEW_WIDTH) * VIEW_ROWS);
        for (int y = 1; y <= VIEW_ROWS; ++y)
            v.insert(v.end(), strip + y * stride, strip + y * stride + VIEW_WIDTH);
        return v;
    }
    static column at(const uint32_t* strip, int32_t stride, int x) {
        column m = 0;
        for (int r = 0; r < 8; ++r)
            if (strip[(SCROLLER_TEXT_Y + r) * stride + x] & 0xFFFFFF) m |= column(1 << r);
        return m;
    }

    // Begins a stretch with the strip as it stands.
    void start(const uint32_t* strip, int32_t stride) {
        stretches.push_back(tape.size());
        for (int x = 0; x < VIEW_WIDTH; ++x) tape.push_back(at(strip, stride, x));
        before = view(strip, stride);
    }

    // Takes the pass's strip; false when it is no image before moved left by
    // at most MAX_MOVE pixels.
    bool follow(const uint32_t* strip, int32_t stride) {
        const std::vector<uint32_t> now = view(strip, stride);
        for (int s = 0; s <= MAX_MOVE; ++s) {
            bool same = true;
            for (int y = 0; y < VIEW_ROWS && same; ++y)
                same = std::equal(now.begin() + y * VIEW_WIDTH,
                                  now.begin() + y * VIEW_WIDTH + (VIEW_WIDTH - s),
                                  before.begin() + y * VIEW_WIDTH + s);
            if (!same) continue;
            for (int x = VIEW_WIDTH - s; x < VIEW_WIDTH; ++x) tape.push_back(at(strip, stride, x));
            moved += s;
            before = now;
            return true;
        }
        return false;
    }
};

// Reads tape[lo, hi) run after run of lit columns, as the text's glyphs,
// touching or not, the text's glyph k (then k + 1, ...) tried first at each;
// a run that is no glyphs of the text reads '?'. A run that touches either
// end of the stretch may be cut by it and is left out. k from NONE on: no
// glyph is expected.
class reader {
  public:
    static constexpr size_t NONE = SIZE_MAX / 2;

    reader(const std::vector<column>& tape, const std::string& want) : tape(tape), want(want) {
        for (const char c : want)
            if (glyphs.find(c) == std::string::npos) glyphs += c;
    }

    std::string read(size_t lo, size_t hi, size_t k) {
        std::string out;
        size_t x = lo;
        while (x < hi && tape[x]) ++x; // a run cut at the stretch's start
        constexpr size_t widest = 32;  // any glyph's columns, and more
        for (;;) {
            while (x < hi && !tape[x]) ++x;
            if (x + widest >= hi) break; // a glyph of it may still be coming in
            size_t end = x;
            while (end < hi && tape[end]) ++end;
            if (end == hi) break;
            dead.clear();
            std::string r;
            size_t after = end;
            if (run(x, hi, k, &r, &after)) {
                out += r;
                k += r.size();
                x = after;
            } else {
                out += '?';
                ++k;
                x = end;
            }
        }
        return out;
    }

  private:
    // Glyphs from p up to a blank column; false when none fit.
    bool run(size_t p, size_t hi, size_t k, std::string* out, size_t* after) {
        if (dead.count(p)) return false;
        const char first = k < NONE ? want[k % want.size()] : '\0';
        for (const char c : first + glyphs) {
            const std::vector<column>& g = glyph_columns(c);
            if (g.empty() || p + g.size() >= hi ||
                !std::equal(g.begin(), g.end(), tape.begin() + long(p)))
                continue;
            const size_t q = p + g.size();
            if (!tape[q]) {
                *out = std::string(1, c);
                *after = q;
                return true;
            }
            std::string rest;
            if (run(q, hi, k + 1, &rest, after)) {
                *out = c + rest;
                return true;
            }
        }
        dead.insert(p);
        return false;
    }

    const std::vector<column>& tape;
    const std::string& want;
    std::string glyphs; // each of the text's glyphs once
    std::set<size_t> dead;
};

// The tape read from its start, the text's glyph 0 expected first.
inline std::string read_back(const std::vector<column>& tape, const std::string& want) {
    return reader(tape, want).read(0, tape.size(), 0);
}

struct verdict {
    size_t glyphs = 0; // read back whole and in the text's order
    std::string fault; // empty when every one was
};

// Every stretch of the tape read back as a piece of the text going round,
// from wherever in it the stretch began.
inline verdict check(const follower& f, const std::string& want) {
    verdict v;
    if (want.empty()) {
        v.fault = "the text prints no glyph";
        return v;
    }
    reader rd(f.tape, want);
    const size_t n = want.size();
    for (size_t i = 0; i < f.stretches.size(); ++i) {
        const size_t lo = f.stretches[i];
        const size_t hi = i + 1 < f.stretches.size() ? f.stretches[i + 1] : f.tape.size();
        // Where in the text it stands: the start from which a reading that
        // expects nothing agrees longest; then read again expecting from it.
        const std::string loose = rd.read(lo, hi, reader::NONE);
        size_t best = 0, best_run = 0;
        for (size_t k = 0; k < n; ++k) {
            size_t run = 0;
            while (run < loose.size() && loose[run] == want[(k + run) % n]) ++run;
            if (run > best_run) best = k, best_run = run;
        }
        const std::string got = rd.read(lo, hi, best);
        for (size_t j = 0; j < got.size(); ++j) {
            if (got[j] == want[(best + j) % n]) continue;
            const size_t from = j < 12 ? 0 : j - 12, len = std::min<size_t>(24, got.size() - from);
            std::string text;
            for (size_t t = from; t < from + len; ++t) text += want[(best + t) % n];
            v.fault = "stretch " + std::to_string(i + 1) + ", glyph " + std::to_string(j + 1) +
                      ": read back \"" + got.substr(from, len) + "\" where the text has \"" + text +
                      "\" ('?': no glyph of the text)";
            return v;
        }
        v.glyphs += got.size();
    }
    return v;
}

} // namespace strip_check
