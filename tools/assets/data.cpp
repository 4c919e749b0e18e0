/*
 * Builds the demo's pack entries in memory, writes them as files or lays them out on a review
 * sheet, and draws the application icon as PNG and SVG. data_build is the hub: a picture goes from
 * its art function to an encoder, some reduced to a palette first, and is kept beside its bytes in
 * the form a reader should get back. data_write and contact_sheet_write both start from that list
 * and take an empty one as failure. The icons bypass the list and stream from cairo through
 * to_bytes into a byte vector. Lettering trouble is held in a process-wide flag, so it is asked
 * for after drawing.
 */
#include "data.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <cstdio>
#include <filesystem>

#include "art.h"
#include "assets.h"
#include "draw.h"
#include "gif_writer.h"
#include "lwo_writer.h"
#include "pcx_writer.h"
#include "scx_writer.h"

#ifndef VELLUMINE_ASSETS_DIR
// Has to be a string literal, as data_build joins it to "/scroll.txt" at compile time. The
// fallback is a relative path, so it depends on the working directory.
#define VELLUMINE_ASSETS_DIR "assets"
#endif

namespace {

// Pairs the file with expand(ix) rather than img: the file holds indices into the quantized
// palette, so img's exact colours can no longer be read from it.
data_entry paletted_pcx(const char* name, const rgb_image& img, const std::vector<rgb>& keep) {
    const indexed_image ix = quantize(img, 256, keep);
    return {name, pcx_encode_indexed(ix), expand(ix)};
}

// No palette is involved, so img itself is what a reader must get back.
data_entry true_colour_pcx(const char* name, const rgb_image& img) {
    return {name, pcx_encode_rgb(img), img};
}

// As with paletted_pcx, the reduced colours are the reference. The palette's size also decides the
// table gif_encode writes: 128 colours need 7 bits, 256 need 8.
data_entry gif(const char* name, const rgb_image& img, int colours, const std::vector<rgb>& keep,
               const gif_options& opt) {
    const indexed_image ix = quantize(img, colours, keep);
    return {name, gif_encode(ix, opt), expand(ix)};
}

// Makes the mask viewable: a zero byte turns white, any other value dark. The single loop relies
// on data holding its pixels in the same order as img.px.
rgb_image mask_picture(const scx_image& m) {
    rgb_image img(m.width, m.height);
    for (size_t i = 0; i < m.data.size(); ++i)
        img.px[i] = m.data[i] ? rgb{24, 24, 40} : rgb{255, 255, 255};
    return img;
}

} // namespace

// Reads the whole file first and checks it afterwards, so the message can give the offset of the
// first bad byte. The bytes are returned unchanged.
std::vector<uint8_t> scroll_text_load(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "vellumine-assets: cannot read %s\n", path);
        return {};
    }
    std::vector<uint8_t> text;
    // c is an int so that EOF stays distinct from byte 255.
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(uint8_t(c));
    std::fclose(f);
    // Tabs and carriage returns are refused too, so a file saved with CR LF line ends does not
    // pass.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\n' && (text[i] < 32 || text[i] > 127)) {
            std::fprintf(stderr, "vellumine-assets: %s: byte %u at offset %zu is not text\n", path,
                         text[i], i);
            return {};
        }
    // An empty file gets a message of its own but the same empty result, which data_build later
    // rejects as an entry without bytes.
    if (text.empty()) std::fprintf(stderr, "vellumine-assets: %s is empty\n", path);
    return text;
}

// Returns either the full list or nothing. A missing glyph or a failed encoding does not stop the
// drawing at once; the two checks at the end catch them. The objects and the scroll text have no
// picture and leave that field empty.
std::vector<data_entry> data_build() {
    // Both faces first: a damaged glyph file ends the run before any drawing.
    if (!display_face() || !text_face() || !text_face_large()) return {};
    std::vector<data_entry> out;
    // One entry per reader path: the logo has a global colour table and a
    // comment, the greetings a local table in an 87a file; the PCX pictures
    // are split between the paletted and the three-plane layouts.
    out.push_back(gif("intro/logo.gif", art_logo(), 256, {{0, 0, 0}},
                      {.local_table = false,
                       .version_89a = true,
                       .comment = "VELLUMINE - logo by Pimsel of Quorb"}));
    out.push_back(gif("intro/greets.gif", art_greets(), 128, {CURTAIN_BLUE},
                      {.local_table = true, .version_89a = false, .comment = ""}));
    // One mask feeds both the encoder and the viewable picture, so the two cannot differ.
    const scx_image mask = art_blow_mask();
    out.push_back({"intro/blowii.scx", scx_encode(mask), mask_picture(mask)});
    out.push_back(true_colour_pcx("oldstyle.pcx", art_oldstyle()));
    out.push_back(paletted_pcx("images/arbetsv1.pcx", art_fractal(), {}));
    out.push_back(true_colour_pcx("images/arbetsv2.pcx", art_marbles()));
    out.push_back(paletted_pcx("images/arbetsv3.pcx", art_sunset(), {}));
    out.push_back(true_colour_pcx("images/pendo.pcx", art_cradle()));
    out.push_back(paletted_pcx("endscr.pcx", art_end_screen(), {CURTAIN_BLUE}));
    out.push_back({"pmorph/torus.lwo", lwo_encode(object_torus()), {}});
    out.push_back({"pmorph/cone.lwo", lwo_encode(object_cone()), {}});
    out.push_back({"scroll.txt", scroll_text_load(VELLUMINE_ASSETS_DIR "/scroll.txt"), {}});
    // A face that could not be read, or a line asking for a glyph a face
    // lacks, leaves the pictures wrong: say so (the reason is above) and stop.
    if (lettering_failed()) {
        std::fprintf(stderr, "vellumine-assets: the pictures' lettering is incomplete\n");
        return {};
    }
    // gif_encode and scroll_text_load report failure as an empty vector. One such entry drops the
    // whole list, so no caller gets a partial pack.
    for (const data_entry& e : out)
        if (e.bytes.empty()) {
            std::fprintf(stderr, "vellumine-assets: %s came out empty\n", e.name.c_str());
            return {};
        }
    return out;
}

// Builds every entry before touching the disk, so a failed build leaves dir as it was. A failure
// while writing stops there and keeps the files already written.
int data_write(const char* dir) {
    const std::vector<data_entry> entries = data_build();
    if (entries.empty()) return 0;
    for (const data_entry& e : entries) {
        const std::filesystem::path path = std::filesystem::path(dir) / e.name;
        std::error_code ec;
        // An entry without a folder of its own, such as oldstyle.pcx, has dir itself as parent.
        // Folders that already exist are no error.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            std::fprintf(stderr, "vellumine-assets: cannot create %s\n",
                         path.parent_path().c_str());
            return 0;
        }
        if (!write_bytes(path.string(), e.bytes)) return 0;
    }
    return 1;
}

namespace {

// Puts img's top left corner at x, y and the label's baseline 5 pixels above it, so callers must
// leave room there. Enlarging repeats pixels: at zoom 3, columns 0 to 2 of big read column 0 of
// img and column 3 reads column 1, which keeps the edges hard.
void place(canvas& sheet, const rgb_image& img, int x, int y, int zoom, const std::string& label) {
    rgb_image big(img.width * zoom, img.height * zoom);
    for (int j = 0; j < big.height; ++j)
        for (int i = 0; i < big.width; ++i) big.at(i, j) = img.at(i / zoom, j / zoom);
    // A pixel of this format is a 32-bit word in the machine's byte order with red in bits 16 to
    // 23. Rows are stepped by the stride cairo gives, in bytes.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, big.width, big.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int j = 0; j < big.height; ++j)
        for (int i = 0; i < big.width; ++i) {
            const rgb c = big.at(i, j);
            uint32_t* p = reinterpret_cast<uint32_t*>(data + size_t(j) * stride) + i;
            *p = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    // Cairo must be told that its pixels were changed directly before it uses the surface again.
    cairo_surface_mark_dirty(s);
    // The surface's origin lands on x, y. Beyond its edges the source is transparent, so
    // cairo_paint changes only the picture's own area.
    cairo_set_source_surface(sheet.cr, s, x, y);
    cairo_paint(sheet.cr);
    cairo_surface_destroy(s);
    letter(sheet.cr, text(), label.c_str(), x, y - 5, 1, {215, 215, 215}, {215, 215, 215},
           {20, 20, 22});
}

} // namespace

int contact_sheet_write(const char* png_path) {
    const std::vector<data_entry> entries = data_build();
    if (entries.empty()) return 0;
    // The reference points into entries and is good only while that vector lives. An unknown name
    // gives an empty picture, not an error.
    auto find = [&](const char* name) -> const rgb_image& {
        for (const data_entry& e : entries)
            if (e.name == name) return e.picture;
        static const rgb_image none;
        return none;
    };
    canvas sheet(1350, 760);
    sheet.colour(0.16, 0.16, 0.18);
    cairo_paint(sheet.cr);
    place(sheet, find("intro/logo.gif"), 10, 22, 1, "intro/logo.gif");
    place(sheet, find("intro/greets.gif"), 345, 22, 1, "intro/greets.gif");
    const rgb_image& mask = find("intro/blowii.scx");
    letter(sheet.cr, text(), "intro/blowii.scx, frames 0 to 10 (white shows the picture)", 10, 139,
           1, {215, 215, 215}, {215, 215, 215}, {20, 20, 22});
    // The frames lie side by side in the mask, 16 columns each: frame 3 is columns 48 to 63 and
    // goes to x = 190. At zoom 3 it is 48 pixels wide, which leaves 12 free in each step of 60.
    for (int f = 0; f < 11; ++f) {
        rgb_image frame(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) frame.at(x, y) = mask.at(16 * f + x, y);
        place(sheet, frame, 10 + f * 60, 160, 3, std::to_string(f));
    }
    place(sheet, find("oldstyle.pcx"), 10, 225, 1, "oldstyle.pcx");
    place(sheet, find("images/pendo.pcx"), 345, 225, 1, "images/pendo.pcx");
    place(sheet, find("images/arbetsv1.pcx"), 10, 500, 1, "images/arbetsv1.pcx");
    place(sheet, find("images/arbetsv2.pcx"), 180, 500, 1, "images/arbetsv2.pcx");
    place(sheet, find("images/arbetsv3.pcx"), 350, 500, 1, "images/arbetsv3.pcx");
    place(sheet, find("endscr.pcx"), 680, 22, 1, "endscr.pcx");
    // The intro as it looks once the logo has faded in and the greetings
    // are revealed: black logo pixels stay curtain blue.
    rgb_image intro(320, 240, CURTAIN_BLUE);
    const rgb_image& logo = find("intro/logo.gif");
    // The double bounds crop a logo larger than the screen and accept a smaller one.
    for (int y = 0; y < logo.height && y < 240; ++y)
        for (int x = 0; x < 320 && x < logo.width; ++x)
            if (!(logo.at(x, y) == rgb{0, 0, 0})) intro.at(x, y) = logo.at(x, y);
    const rgb_image& greets = find("intro/greets.gif");
    // The greetings fill rows 130 to 225 at most and are copied with their black pixels, unlike
    // the logo.
    for (int y = 0; y < 96 && y < greets.height; ++y)
        for (int x = 0; x < 320 && x < greets.width; ++x) intro.at(x, 130 + y) = greets.at(x, y);
    place(sheet, intro, 1010, 22, 1, "the intro, composed");
    // The end screen's first view and where it comes to rest.
    sheet.colour(1, 0.8, 0.3);
    cairo_set_line_width(sheet.cr, 1);
    // The half-pixel offset makes a line of width 1 cover whole pixels. Each outline spans 320 by
    // 144 pixels; the second lies over rows 280 to 423 of the picture.
    cairo_rectangle(sheet.cr, 680.5, 22.5, 319, 143);
    cairo_rectangle(sheet.cr, 680.5, 22.5 + 280, 319, 143);
    cairo_stroke(sheet.cr);
    if (cairo_surface_write_to_png(sheet.surface, png_path) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "vellumine-assets: cannot write %s\n", png_path);
        return 0;
    }
    return 1;
}

namespace {

// Cairo may call this many times for one file, so each piece is appended to the vector passed as
// closure.
cairo_status_t to_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// dir/NAME's folders made and bytes written whole; 1 or 0 with a message.
int write_in(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::error_code ec;
    // With ec passed, a failure comes back as a value instead of an exception.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "vellumine-assets: cannot create %s: %s\n", path.parent_path().c_str(),
                     ec.message().c_str());
        return 0;
    }
    return write_bytes(path.string(), bytes);
}

} // namespace

// The surface from art_icon is destroyed here whether or not the write works. A failed write may
// already have delivered some pieces, so bytes is cleared to keep empty as the sign of failure.
std::vector<uint8_t> icon_png(int size) {
    std::vector<uint8_t> bytes;
    cairo_surface_t* icon = art_icon(size);
    if (cairo_surface_write_to_png_stream(icon, to_bytes, &bytes) != CAIRO_STATUS_SUCCESS)
        bytes.clear();
    cairo_surface_destroy(icon);
    return bytes;
}

// Cairo can hold output back until the surface is finished, so bytes must outlive svg and is
// complete only after cairo_surface_finish. Hence the surface's status is read after finishing,
// and the context's before it is destroyed.
std::vector<uint8_t> icon_svg() {
    std::vector<uint8_t> bytes;
    cairo_surface_t* svg = cairo_svg_surface_create_for_stream(to_bytes, &bytes, 256, 256);
    // Cairo wants the version set before anything is drawn on the surface.
    cairo_svg_surface_restrict_to_version(svg, CAIRO_SVG_VERSION_1_1);
    cairo_svg_surface_set_document_unit(svg, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(svg);
    art_icon_draw(cr, 256);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    const bool finished = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(svg);
    if (!ok || !finished) bytes.clear();
    return bytes;
}

// Loads the face first, so an unreadable one writes no file at all. Each size is written as soon
// as it is drawn, so a later failure leaves the earlier icons in place.
int icons_write(const char* dir) {
    if (!display_face()) return 0;
    for (int size : ICON_SIZES) {
        const std::string side = std::to_string(size);
        const std::vector<uint8_t> png = icon_png(size);
        // An icon can encode well and still lack a glyph, so both signs are checked. The lettering
        // flag is never reset: a failure in earlier drawing by the same process stops the icons
        // too.
        if (png.empty() || lettering_failed()) {
            std::fprintf(stderr, "vellumine-assets: cannot draw the %spx icon\n", side.c_str());
            return 0;
        }
        if (!write_in(dir, side + "x" + side + "/apps/vellumine.png", png)) return 0;
    }
    const std::vector<uint8_t> svg = icon_svg();
    if (svg.empty() || lettering_failed()) {
        std::fprintf(stderr, "vellumine-assets: cannot draw the scalable icon\n");
        return 0;
    }
    return write_in(dir, "scalable/apps/vellumine.svg", svg);
}
