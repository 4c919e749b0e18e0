// Pictures from common encoders decode exactly as those encoders' own
// decoders see them: GIF and PCX files written by ImageMagick (checked against
// ImageMagick's decoding) and GIF files written by giflib (checked against
// giflib's decoding and ImageMagick's).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/gif.h"
#include "image/pcx.h"
#include "vfs/vfs.h"

namespace {

struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // red, green, blue per pixel, row after row
};

std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "compat_" + std::to_string(getpid()) + "_" + name;
}

// Removes the files a test wrote when it ends.
struct scratch_files {
    std::vector<std::string> paths;
    ~scratch_files() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};

bool have_imagemagick() {
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// A photo-like source: gradients, rings and noise, so the encoders' tables
// fill and their palettes are fully used.
picture make_source(int w, int h, uint32_t seed) {
    picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27);
            const double r = std::hypot(x - w * 0.4, y - h * 0.6);
            uint8_t* px = &p.rgb[(size_t(y) * w + x) * 3];
            px[0] = uint8_t((x * 255 / std::max(w - 1, 1) + noise) & 0xFF);
            px[1] = uint8_t(int(128 + 120 * std::sin(r * 0.3)) ^ (noise & 7));
            px[2] = uint8_t((y * 255 / std::max(h - 1, 1) + x * 3) & 0xFF);
        }
    return p;
}

void write_ppm(const std::string& path, const picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    std::fclose(f);
}

// ImageMagick's own decoding of the first frame, as binary PPM.
picture imagemagick_decode(const std::string& path) {
    picture p;
    const std::string cmd = "convert '" + path + "[0]' -depth 8 ppm:-";
    FILE* in = popen(cmd.c_str(), "r");
    if (!in) return p;
    int maxval = 0;
    if (std::fscanf(in, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255) {
        std::fgetc(in);
        p.rgb.resize(size_t(p.width) * p.height * 3);
        if (std::fread(p.rgb.data(), 1, p.rgb.size(), in) != p.rgb.size()) p.rgb.clear();
    }
    pclose(in);
    return p;
}

picture from_pixmap(pixmap* pm) {
    picture p;
    if (!pm) return p;
    p.width = pm->width;
    p.height = pm->height;
    for (int y = 0; y < pm->height; ++y)
        for (int x = 0; x < pm->width; ++x) {
            const uint32_t c = pm->pixels[pm->rows[y] + x];
            p.rgb.insert(p.rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
    std::free(pm->rows);
    std::free(pm->pixels);
    std::free(pm);
    return p;
}

picture ours(const std::string& path, bool gif) {
    device_select(&stdio_device, 2);
    ::testing::internal::CaptureStdout();
    pixmap* pm = gif ? gif_load(path.c_str()) : pcx_load(path.c_str());
    ::testing::internal::GetCapturedStdout();
    return from_pixmap(pm);
}

void expect_same(const picture& got, const picture& want) {
    ASSERT_GT(want.width, 0) << "reference decoder failed";
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.rgb.size(), want.rgb.size());
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < want.rgb.size(); ++i)
        if (got.rgb[i] != want.rgb[i] && wrong++ == 0) first = i / 3;
    EXPECT_EQ(wrong, 0u) << "first differing pixel " << first % size_t(want.width) << ","
                         << first / size_t(want.width);
}

// --- ImageMagick as the encoder -------------------------------------------

struct im_case {
    const char* name;
    int width, height;
    const char* options; // what makes ImageMagick write the wanted kind
    const char* extension;
};
void PrintTo(const im_case& c, std::ostream* os) {
    *os << c.name;
}

class ImageMagickFiles : public ::testing::TestWithParam<im_case> {};

TEST_P(ImageMagickFiles, DecodeAsImageMagickDecodesThem) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const im_case& c = GetParam();
    const std::string src = temp_path(std::string(c.name) + ".ppm");
    const std::string file = temp_path(std::string(c.name) + "." + c.extension);
    const scratch_files cleanup{{src, file}};
    write_ppm(src, make_source(c.width, c.height, uint32_t(c.width * 31 + c.height)));
    const std::string cmd = "convert '" + src + "' " + c.options + " '" + file + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    expect_same(ours(file, std::string(c.extension) == "gif"), imagemagick_decode(file));
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, ImageMagickFiles,
    ::testing::Values(
        im_case{"gif_2_colours", 37, 23, "+dither -colors 2", "gif"},
        im_case{"gif_16_colours_interlaced", 53, 41, "+dither -colors 16 -interlace GIF", "gif"},
        im_case{"gif_256_colours", 320, 240, "-colors 256", "gif"},
        im_case{"gif_256_colours_interlaced", 101, 67, "-colors 256 -interlace GIF", "gif"},
        im_case{"gif_one_pixel", 1, 1, "-colors 2", "gif"},
        im_case{"gif_one_column_interlaced", 1, 19, "-colors 16 -interlace GIF", "gif"},
        im_case{"pcx_paletted", 37, 23, "-colors 200 -type Palette", "pcx"},
        im_case{"pcx_paletted_large", 320, 200, "-colors 256 -type Palette", "pcx"},
        im_case{"pcx_paletted_2_colours", 33, 7, "+dither -colors 2 -type Palette", "pcx"},
        im_case{"pcx_truecolour", 64, 48, "-type TrueColor", "pcx"},
        im_case{"pcx_truecolour_odd", 101, 7, "-type TrueColor", "pcx"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- giflib as the encoder ------------------------------------------------

struct giflib_case {
    const char* name;
    int width, height;
    int colours;
    bool interlaced;
    bool global_table;
    bool local_table;
};
void PrintTo(const giflib_case& c, std::ostream* os) {
    *os << c.name;
}

struct colour_map_deleter {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using colour_map = std::unique_ptr<ColorMapObject, colour_map_deleter>;

colour_map make_map(int colours, int salt) {
    std::vector<GifColorType> entries(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i)
        entries[size_t(i)] = {GifByteType(i * 255 / std::max(colours - 1, 1)),
                              GifByteType((i * 97 + salt) & 0xFF), GifByteType((i * 5) ^ salt)};
    return colour_map(GifMakeMapObject(colours, entries.data()));
}

// Writes indices (display order) with EGif; interlaced rows go out in the
// four-pass order, as the format wants them.
bool giflib_write(const std::string& path, const giflib_case& c,
                  const std::vector<uint8_t>& indices) {
    colour_map global = make_map(c.colours, 11);
    colour_map local = make_map(c.colours, 201);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    bool ok = EGifPutScreenDesc(gif, c.width, c.height, 8, 0,
                                c.global_table ? global.get() : nullptr) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, c.width, c.height, c.interlaced,
                               c.local_table ? local.get() : nullptr) == GIF_OK;
    std::vector<int> rows;
    if (c.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < c.height; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < c.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
        auto* line = const_cast<GifPixelType*>(&indices[size_t(y) * c.width]);
        ok = ok && EGifPutLine(gif, line, c.width) == GIF_OK;
    }
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// giflib's decoding: DGifSlurp (which de-interlaces) through the image's
// own table, else the screen's.
picture giflib_decode(const std::string& path) {
    picture p;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return p;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& img = gif->SavedImages[0];
        const ColorMapObject* map =
            img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        if (map) {
            p.width = img.ImageDesc.Width;
            p.height = img.ImageDesc.Height;
            for (int i = 0; i < p.width * p.height; ++i) {
                const GifColorType& c = map->Colors[img.RasterBits[i]];
                p.rgb.insert(p.rgb.end(), {c.Red, c.Green, c.Blue});
            }
        }
    }
    DGifCloseFile(gif, &error);
    return p;
}

class GiflibFiles : public ::testing::TestWithParam<giflib_case> {};

TEST_P(GiflibFiles, DecodeAsGiflibAndImageMagickDecodeThem) {
    const giflib_case& c = GetParam();
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    uint32_t seed = uint32_t(c.width * 7 + c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Runs, repeats and noise, so strings of every length occur.
            const int v = ((x / 5 + y / 3) * 7 + ((seed >> 28) < 3 ? int(seed >> 16) : 0));
            indices[size_t(y) * c.width + x] = uint8_t(v % c.colours);
        }
    const std::string file = temp_path(std::string("giflib_") + c.name + ".gif");
    const scratch_files cleanup{{file}};
    ASSERT_TRUE(giflib_write(file, c, indices));
    const picture got = ours(file, true);
    expect_same(got, giflib_decode(file));
    if (have_imagemagick()) expect_same(got, imagemagick_decode(file));
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, GiflibFiles,
    ::testing::Values(giflib_case{"two_colours", 37, 23, 2, false, true, false},
                      giflib_case{"two_colours_interlaced", 9, 13, 2, true, true, false},
                      giflib_case{"sixteen_local_only", 53, 41, 16, false, false, true},
                      giflib_case{"sixteen_local_over_global_interlaced", 61, 29, 16, true, true,
                                  true},
                      giflib_case{"full_palette", 320, 240, 256, false, true, false},
                      giflib_case{"full_palette_local_interlaced", 211, 157, 256, true, true, true},
                      giflib_case{"single_pixel", 1, 1, 2, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- vellumine-image -------------------------------------------------------

picture read_png(const std::string& path) {
    picture p;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
        p.width = int(img.width);
        p.height = int(img.height);
        p.rgb = std::move(rgb);
    }
    png_image_free(&img);
    return p;
}

struct tool_run {
    int status;
    std::string err;
};

tool_run run_tool(const std::string& in, const std::string& out) {
    const std::string err_path = out + ".err";
    const std::string cmd = std::string(VELLUMINE_BUILD_DIR) + "/vellumine-image '" + in + "' '" +
                            out + "' >/dev/null 2>'" + err_path + "'";
    const int status = std::system(cmd.c_str());
    std::string err;
    if (FILE* f = std::fopen(err_path.c_str(), "r")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) err += char(c);
        std::fclose(f);
    }
    std::remove(err_path.c_str());
    return {status, err};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A pack with the given entries, laid out as the pack device reads it.
std::vector<uint8_t>
make_pack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    std::vector<uint8_t> file, directory;
    for (const auto& [name, data] : entries) {
        uLongf packed = compressBound(data.size());
        std::vector<uint8_t> z(packed);
        compress2(z.data(), &packed, data.data(), data.size(), 9);
        put32(directory, uint32_t(file.size()));
        put32(directory, uint32_t(data.size()));
        put32(directory, uint32_t(packed));
        put32(directory, 0);
        directory.insert(directory.end(), name.begin(), name.end());
        directory.push_back(0);
        file.insert(file.end(), z.begin(), z.begin() + long(packed));
    }
    const uint32_t at = uint32_t(file.size());
    file.insert(file.end(), directory.begin(), directory.end());
    put32(file, 0);
    put32(file, uint32_t(entries.size()));
    put32(file, at);
    return file;
}

// A 3x2 paletted PCX: indices 1 2 3 / 4 4 4, palette entry i = (i, 2i, 3i).
std::vector<uint8_t> small_pcx() {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[3] = 8;
    b[8] = 2;
    b[10] = 1;
    b[65] = 1;
    b[66] = 3;
    b.insert(b.end(), {1, 2, 3, 0xC3, 4, 12});
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    return b;
}

TEST(ImageTool, WritesTheDecodedPictureFromAFileOrAPackEntry) {
    const std::string gif = temp_path("tool.gif"), pcx = temp_path("tool.pcx");
    const std::string pack = temp_path("tool.dat"), png = temp_path("tool.png");
    const scratch_files cleanup{{gif, pcx, pack, png}};
    const giflib_case c{"tool", 29, 17, 16, true, true, false};
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t((i * 7 + i / 29) % 16);
    ASSERT_TRUE(giflib_write(gif, c, indices));
    write_bytes(pcx, small_pcx());
    write_bytes(pack, make_pack({{"pics/small.pcx", small_pcx()}}));

    tool_run r = run_tool(gif, png);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same(read_png(png), giflib_decode(gif));

    picture want{3, 2, {}};
    for (int i : {1, 2, 3, 4, 4, 4})
        want.rgb.insert(want.rgb.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    for (const std::string& in : {pcx, pack + ":pics/small.pcx", pack + ":PICS\\SMALL.PCX"}) {
        std::remove(png.c_str());
        r = run_tool(in, png);
        EXPECT_EQ(r.status, 0) << in << ": " << r.err;
        expect_same(read_png(png), want);
    }
}

TEST(ImageTool, BadInputGivesOneLineAndFailingStatus) {
    const std::string junk = temp_path("junk.gif"), cut = temp_path("cut.pcx");
    const std::string pack = temp_path("bad.dat"), png = temp_path("bad.png");
    const scratch_files cleanup{{junk, cut, pack, png}};
    write_bytes(junk, {'G', 'I', 'F', '8', '9', 'a', 1});
    std::vector<uint8_t> short_pcx = small_pcx();
    short_pcx.resize(131);
    write_bytes(cut, short_pcx);
    write_bytes(pack, make_pack({{"pics/small.pcx", small_pcx()}}));
    for (const std::string& in : {temp_path("missing.gif"), junk, cut, pack + ":pics/none.pcx",
                                  std::string("/etc/hostname")}) {
        const tool_run r = run_tool(in, png);
        EXPECT_NE(r.status, 0) << in;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << in << ": " << r.err;
        EXPECT_EQ(r.err.rfind("vellumine-image: ", 0), 0u) << r.err;
    }
}

} // namespace
