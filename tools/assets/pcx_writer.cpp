#include "pcx_writer.h"

namespace {

void put16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = uint8_t(v & 255);
    out[at + 1] = uint8_t((v >> 8) & 255);
}

std::vector<uint8_t> header(int width, int height, int planes) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10; // manufacturer
    h[1] = 5;  // version: 256-colour palette or 24-bit
    h[2] = 1;  // run-length encoding
    h[3] = 8;  // bits per pixel per plane
    put16(h, 8, width - 1);
    put16(h, 10, height - 1);
    put16(h, 12, 72); // dots per inch, for paint programs
    put16(h, 14, 72);
    h[65] = uint8_t(planes);
    put16(h, 66, width); // bytes per line: the width, which is even
    put16(h, 68, 1);     // palette info: colour
    return h;
}

// A run byte carries counts 1..63; a lone value of 0xC0 or more must go out as
// a run of one so it is not taken for a count.
void encode_row(std::vector<uint8_t>& out, const uint8_t* row, int n, int stride) {
    int x = 0;
    while (x < n) {
        const uint8_t v = row[size_t(x) * stride];
        int run = 1;
        while (x + run < n && run < 63 && row[size_t(x + run) * stride] == v) ++run;
        if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 + run));
        out.push_back(v);
        x += run;
    }
}

bool usable(int w, int h) {
    return w > 0 && h > 0 && w % 2 == 0 && w <= 65536 && h <= 65536;
}

} // namespace

std::vector<uint8_t> pcx_encode_indexed(const indexed_image& img) {
    if (!usable(img.width, img.height) || img.palette.size() > 256) return {};
    std::vector<uint8_t> out = header(img.width, img.height, 1);
    for (int y = 0; y < img.height; ++y)
        encode_row(out, &img.index[size_t(y) * img.width], img.width, 1);
    out.push_back(12);
    for (int i = 0; i < 256; ++i) {
        const rgb c = i < int(img.palette.size()) ? img.palette[i] : rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
}

std::vector<uint8_t> pcx_encode_rgb(const rgb_image& img) {
    if (!usable(img.width, img.height)) return {};
    std::vector<uint8_t> out = header(img.width, img.height, 3);
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = &img.at(0, y).r;
        for (int plane = 0; plane < 3; ++plane) encode_row(out, row + plane, img.width, 3);
    }
    return out;
}
