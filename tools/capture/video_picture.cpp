#include "video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/canvas_memory.h"

namespace {

constexpr uint16_t BLACK[3] = {16 << 8, 128 << 8, 128 << 8};

// The taps for n output pixels from src source pixels. Smooth: the source
// in blocks of factor, sampled linearly at each output pixel's centre;
// otherwise the nearest source pixel to it.
std::vector<video_tap> taps(int32_t n, int32_t src, int32_t factor, bool smooth) {
    std::vector<video_tap> out(size_t(std::max(n, 0)));
    for (int32_t j = 0; j < n; ++j) {
        if (!smooth) {
            const auto a = int32_t((int64_t(2 * j + 1) * src) / (2 * int64_t(n)));
            out[size_t(j)] = {a, a, 0};
            continue;
        }
        const int64_t blocks = int64_t(src) * factor;
        int64_t u = (int64_t(2 * j + 1) * blocks * 256) / (2 * int64_t(n)) - 128;
        u = std::max<int64_t>(u, 0);
        auto i0 = int32_t(u >> 8), weight = int32_t(u & 255);
        if (i0 >= blocks - 1) i0 = int32_t(blocks - 1), weight = 0;
        const int32_t a = i0 / factor, b = std::min(i0 + 1, int32_t(blocks - 1)) / factor;
        out[size_t(j)] = {a, b, a == b ? 0 : weight};
    }
    return out;
}

// One row at 8.8 between rows a and b.
void blend(const uint16_t* a, const uint16_t* b, int32_t weight, int32_t n, uint16_t* out) {
    if (weight == 0) {
        std::memcpy(out, a, size_t(n) * sizeof *out);
        return;
    }
    const int32_t keep = 256 - weight;
    for (int32_t i = 0; i < n; ++i) out[i] = uint16_t((a[i] * keep + b[i] * weight + 128) >> 8);
}

} // namespace

void video_ycbcr(uint8_t r, uint8_t g, uint8_t b, uint16_t out[3]) {
    constexpr double KR = 0.2126, KB = 0.0722, KG = 1.0 - KR - KB;
    const double y = (KR * r + KG * g + KB * b) / 255.0;
    const double values[3] = {16.0 + 219.0 * y, 128.0 + 224.0 * (b / 255.0 - y) / (2 - 2 * KB),
                              128.0 + 224.0 * (r / 255.0 - y) / (2 - 2 * KR)};
    for (int i = 0; i < 3; ++i) out[i] = uint16_t(std::lround(values[i] * 256.0));
}

void video_picture_init(video_picture* v, int32_t width, int32_t height, int32_t fw, int32_t fh,
                        uint32_t scaling) {
    *v = {};
    v->width = width, v->height = height, v->src_w = fw, v->src_h = fh;
    const ui_canvas_layout lay = ui_canvas_lay_out(width, height, fw, fh, scaling);
    v->x0 = lay.rect.x, v->y0 = lay.rect.y;
    v->x1 = lay.rect.x + lay.rect.w, v->y1 = lay.rect.y + lay.rect.h;
    v->cols = taps(lay.rect.w, fw, lay.factor, lay.smooth);
    v->rows = taps(lay.rect.h, fh, lay.factor, lay.smooth);
    v->src.resize(size_t(fw) * size_t(fh) * 3);
    v->across.resize(size_t(width) * size_t(fh) * 3);
}

size_t video_picture_bytes(const video_picture* v) {
    return size_t(v->width) * size_t(v->height) * 3 / 2;
}

namespace {

// The frame in Y'CbCr, each plane fw x fh. Most frames hold few colours, so
// the last one converted is kept.
void convert_frame(video_picture* v, const pixmap* frame) {
    const size_t n = size_t(v->src_w) * size_t(v->src_h);
    uint16_t* y = v->src.data();
    uint32_t last = 0;
    uint16_t c[3];
    video_ycbcr(0, 0, 0, c);
    for (int32_t row = 0; row < v->src_h; ++row) {
        const uint32_t* p = frame->pixels + frame->rows[row];
        for (int32_t x = 0; x < v->src_w; ++x, ++y) {
            const uint32_t rgb = p[x] & 0xFFFFFFu; // byte 0 red, 1 green, 2 blue
            if (rgb != last) video_ycbcr(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), c);
            last = rgb;
            y[0] = c[0], y[n] = c[1], y[2 * n] = c[2];
        }
    }
}

// Each source row of each plane taken to the video's width, black outside
// the rectangle.
void spread_rows(video_picture* v) {
    const size_t n = size_t(v->src_w) * size_t(v->src_h);
    const auto w = size_t(v->width);
    for (size_t plane = 0; plane < 3; ++plane)
        for (int32_t row = 0; row < v->src_h; ++row) {
            const uint16_t* in = v->src.data() + plane * n + size_t(row) * size_t(v->src_w);
            uint16_t* out = v->across.data() + (plane * size_t(v->src_h) + size_t(row)) * w;
            std::fill(out, out + v->x0, BLACK[plane]);
            std::fill(out + v->x1, out + w, BLACK[plane]);
            uint16_t* o = out + v->x0;
            for (const video_tap& t : v->cols) {
                *o++ = t.weight == 0
                           ? in[t.a]
                           : uint16_t((in[t.a] * (256 - t.weight) + in[t.b] * t.weight + 128) >> 8);
            }
        }
}

// Output row y of a plane at 8.8, in tmp when it has to be made.
const uint16_t* row_of(const video_picture* v, size_t plane, int32_t y,
                       std::vector<uint16_t>* tmp) {
    const auto w = size_t(v->width);
    uint16_t* out = tmp->data();
    if (y < v->y0 || y >= v->y1) {
        std::fill(out, out + w, BLACK[plane]);
        return out;
    }
    const video_tap& t = v->rows[size_t(y - v->y0)];
    const uint16_t* base = v->across.data() + plane * size_t(v->src_h) * w;
    if (t.weight == 0) return base + size_t(t.a) * w;
    blend(base + size_t(t.a) * w, base + size_t(t.b) * w, t.weight, v->width, out);
    return out;
}

} // namespace

void video_picture_make(video_picture* v, const pixmap* frame, uint8_t* out) {
    convert_frame(v, frame);
    spread_rows(v);
    const auto w = size_t(v->width);
    std::vector<uint16_t> top(w), bottom(w);
    for (int32_t y = 0; y < v->height; ++y) {
        const uint16_t* r = row_of(v, 0, y, &top);
        for (size_t x = 0; x < w; ++x) out[x] = uint8_t((r[x] + 128) >> 8);
        out += w;
    }
    // Each chroma sample is the mean of the four pixels it covers.
    for (size_t plane = 1; plane < 3; ++plane)
        for (int32_t y = 0; y < v->height; y += 2) {
            const uint16_t* a = row_of(v, plane, y, &top);
            const uint16_t* b = row_of(v, plane, y + 1, &bottom);
            for (size_t x = 0; x < w / 2; ++x)
                out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 512) >> 10);
            out += w / 2;
        }
}
