/*
 * Reduces 24-bit pictures to a palette with one index per pixel, expands them again, and holds two
 * small helpers for writing bytes and converting float colours. quantize counts the colours that
 * are not in keep, splits them into boxes and appends each box's mean to the palette. It then maps
 * the pixels, either straight to the nearest mean or with error diffusion. Both ways look up kept
 * colours by their exact packed key first, so those pixels never reach the nearest-colour search.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

struct colour_count {
    uint32_t key; // 0xRRGGBB
    uint32_t count;
};

// c is 0 for red, 1 for green, 2 for blue: key 0x102030 with c = 1 is shifted by 8 and gives 0x20.
int channel(uint32_t key, int c) {
    return (key >> (16 - 8 * c)) & 255;
}

// A group of colours that will share one palette entry. pixels, lo and hi are derived from
// colours, so measure() must run after each change to the list and before widest(), weight() or
// mean().
struct box {
    std::vector<colour_count> colours;
    uint64_t pixels = 0;
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};

    void measure() {
        pixels = 0;
        // The range starts inside out so that the first colour sets both ends.
        for (int c = 0; c < 3; ++c) lo[c] = 255, hi[c] = 0;
        for (const auto& cc : colours) {
            pixels += cc.count;
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], channel(cc.key, c));
                hi[c] = std::max(hi[c], channel(cc.key, c));
            }
        }
    }
    // Ties go to green, then red: ranges of 40, 30 and 60 all scale to 120, and green is chosen.
    int widest() const {
        // Green counts a little more: the eye sees its steps first.
        const int w[3] = {(hi[0] - lo[0]) * 3, (hi[1] - lo[1]) * 4, (hi[2] - lo[2]) * 2};
        return w[1] >= w[0] && w[1] >= w[2] ? 1 : (w[0] >= w[2] ? 0 : 2);
    }
    // The square root keeps large flat areas from taking all the splits. A green range of 10
    // weighs 440 with 100 pixels and 4040 with 10000, so a hundred times the pixels counts only
    // about nine times as much.
    uint64_t weight() const {
        const int c = widest();
        const int scale[3] = {3, 4, 2};
        return uint64_t(hi[c] - lo[c]) * scale[c] * (1 + uint64_t(std::sqrt(double(pixels))));
    }
    rgb mean() const {
        uint64_t s[3] = {0, 0, 0};
        for (const auto& cc : colours)
            for (int c = 0; c < 3; ++c) s[c] += uint64_t(channel(cc.key, c)) * cc.count;
        // Adding n / 2 rounds to the nearest value, and the floor of 1 avoids dividing by zero in
        // an empty box.
        const uint64_t n = std::max<uint64_t>(pixels, 1);
        return {uint8_t((s[0] + n / 2) / n), uint8_t((s[1] + n / 2) / n),
                uint8_t((s[2] + n / 2) / n)};
    }
};

uint32_t key_of(rgb c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Squared distance with the same 3:4:2 weights as the box split. Its largest value, 9 * 255 * 255
// = 585225, stays below the 1 << 30 that nearest starts from.
int distance(int r, int g, int b, rgb p) {
    const int dr = r - p.r, dg = g - p.g, db = b - p.b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

} // namespace

indexed_image quantize(const rgb_image& img, int max_colours, const std::vector<rgb>& keep,
                       bool dither) {
    indexed_image out;
    out.width = img.width;
    out.height = img.height;
    out.index.assign(img.px.size(), 0);
    out.palette = keep;

    std::unordered_map<uint32_t, int> kept;
    // emplace leaves an existing entry alone, so a colour listed twice in keep maps to its first
    // index.
    for (size_t i = 0; i < keep.size(); ++i) kept.emplace(key_of(keep[i]), int(i));

    std::unordered_map<uint32_t, uint32_t> histogram;
    for (const rgb& p : img.px)
        if (!kept.count(key_of(p))) ++histogram[key_of(p)];
    std::vector<colour_count> all;
    all.reserve(histogram.size());
    for (const auto& [k, n] : histogram) all.push_back({k, n});
    // The hash map's order is unspecified; sorting by key makes the palette repeatable.
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.key < b.key; });

    const int slots = max_colours - int(keep.size());
    std::vector<box> boxes;
    if (!all.empty() && slots > 0) {
        boxes.push_back({std::move(all)});
        boxes[0].measure();
    }
    // Stops early once every box holds a single colour. Two distinct colours differ in some
    // channel, so a box that can still be split has a weight above 0.
    while (int(boxes.size()) < slots) {
        size_t pick = boxes.size();
        uint64_t best = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].colours.size() > 1 && boxes[i].weight() > best)
                best = boxes[i].weight(), pick = i;
        if (pick == boxes.size()) break;
        box& b = boxes[pick];
        const int c = b.widest();
        std::sort(b.colours.begin(), b.colours.end(), [c](auto& x, auto& y) {
            const int cx = channel(x.key, c), cy = channel(y.key, c);
            return cx != cy ? cx < cy : x.key < y.key;
        });
        // Cuts where half the pixels are reached, but before the last colour, so neither side is
        // empty. Counts 5, 1, 1, 1 cut after the first colour; counts 1, 1, 1, 5 cut after the
        // third.
        uint64_t acc = 0;
        size_t cut = 1;
        for (size_t i = 0; i + 1 < b.colours.size(); ++i) {
            acc += b.colours[i].count;
            cut = i + 1;
            if (acc * 2 >= b.pixels) break;
        }
        box second;
        second.colours.assign(b.colours.begin() + cut, b.colours.end());
        b.colours.resize(cut);
        b.measure();
        second.measure();
        // This comes last because growing the vector may move its elements and leave b dangling.
        boxes.push_back(std::move(second));
    }
    const size_t first_free = out.palette.size();
    for (const box& b : boxes) out.palette.push_back(b.mean());

    // Searches only the entries made from boxes; when there are none the answer is index 0.
    auto nearest = [&](int r, int g, int b) {
        size_t best = first_free < out.palette.size() ? first_free : 0;
        int best_d = 1 << 30;
        for (size_t i = first_free; i < out.palette.size(); ++i) {
            const int d = distance(r, g, b, out.palette[i]);
            if (d < best_d) best_d = d, best = i;
        }
        return int(best);
    };

    if (!dither) {
        std::unordered_map<uint32_t, int> cache;
        for (size_t i = 0; i < img.px.size(); ++i) {
            const uint32_t k = key_of(img.px[i]);
            if (auto it = kept.find(k); it != kept.end()) {
                out.index[i] = uint8_t(it->second);
                continue;
            }
            auto [it, fresh] = cache.emplace(k, 0);
            if (fresh) it->second = nearest(img.px[i].r, img.px[i].g, img.px[i].b);
            out.index[i] = uint8_t(it->second);
        }
        return out;
    }

    // Error diffusion in 1/16 units, serpentine so no diagonal grain builds up.
    const int w = img.width;
    // One spare column on each side lets the edge pixels spread error to x - 1 and x + 1 without a
    // bounds test, hence the x + 1 in the indexing.
    std::vector<int> err_this(size_t(w + 2) * 3, 0), err_next(size_t(w + 2) * 3, 0);
    for (int y = 0; y < img.height; ++y) {
        std::fill(err_next.begin(), err_next.end(), 0);
        const bool left = (y & 1) != 0;
        for (int n = 0; n < w; ++n) {
            const int x = left ? w - 1 - n : n;
            const size_t i = size_t(y) * w + x;
            const rgb p = img.px[i];
            // A kept pixel drops the error that reached it and passes none on.
            if (auto it = kept.find(key_of(p)); it != kept.end()) {
                out.index[i] = uint8_t(it->second);
                continue;
            }
            int v[3];
            const int raw[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(raw[c] + err_this[size_t(x + 1) * 3 + c] / 16, 0, 255);
            const int k = nearest(v[0], v[1], v[2]);
            out.index[i] = uint8_t(k);
            const rgb q = out.palette[k];
            // The error is taken from the clamped value, so any overshoot past 0 or 255 is
            // dropped. An error of 16 sends 7 ahead, then 3, 5 and 1 to the row below.
            const int e[3] = {v[0] - q.r, v[1] - q.g, v[2] - q.b};
            const int ahead = left ? -1 : 1;
            for (int c = 0; c < 3; ++c) {
                err_this[size_t(x + 1 + ahead) * 3 + c] += e[c] * 7;
                err_next[size_t(x + 1 - ahead) * 3 + c] += e[c] * 3;
                err_next[size_t(x + 1) * 3 + c] += e[c] * 5;
                err_next[size_t(x + 1 + ahead) * 3 + c] += e[c] * 1;
            }
        }
        std::swap(err_this, err_next);
    }
    return out;
}

rgb_image expand(const indexed_image& img) {
    rgb_image out(img.width, img.height);
    // An index past the end of the palette becomes black.
    for (size_t i = 0; i < img.index.size(); ++i)
        out.px[i] = img.index[i] < img.palette.size() ? img.palette[img.index[i]] : rgb{0, 0, 0};
    return out;
}

int write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "vellumine-assets: cannot create %s\n", path.c_str());
        return 0;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so the file is closed even after a short write; buffered data
    // may also fail only here.
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "vellumine-assets: cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

rgb rgb_from_float(float r, float g, float b) {
    // Clamping first keeps the rounded value within a byte: 0.5 becomes 127.5 and rounds to 128.
    auto to8 = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {to8(r), to8(g), to8(b)};
}
