#include "png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "whole_file.h"

void pixmap_to_rgb(const pixmap* pm, std::vector<uint8_t>* rgb) {
    rgb->resize(size_t(pm->width) * size_t(pm->height) * 3);
    uint8_t* out = rgb->data();
    for (int32_t y = 0; y < pm->height; ++y) {
        const uint32_t* row = pm->pixels + pm->rows[y];
        for (int32_t x = 0; x < pm->width; ++x) {
            const uint32_t p = row[x]; // byte 0 red, 1 green, 2 blue
            *out++ = uint8_t(p);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p >> 16);
        }
    }
}

namespace {

// libpng writes through the whole file, so a failed write keeps its errno.
void write_bytes(png_structp png, png_bytep data, size_t length) {
    if (!whole_file_write(static_cast<whole_file*>(png_get_io_ptr(png)), data, length))
        png_error(png, "write");
}
void flush_nothing(png_structp) {}
// The reason is the whole file's; libpng's own text would only repeat it.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

bool encode(whole_file* out, const uint8_t* rgb, int32_t width, int32_t height) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, out, write_bytes, flush_nothing);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The frames are flat colours and sharp edges, which deflate takes
        // well as they are: the filters cost time and add bytes. Level 3
        // takes half the time of zlib's default for 8 % more bytes.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 3);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y)
            png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

} // namespace

bool png_write(const std::string& file, const uint8_t* rgb, int32_t width, int32_t height,
               std::string* error, bool sync) {
    whole_file out;
    if (!whole_file_open(&out, file, error)) return false;
    out.sync = sync;
    if (!encode(&out, rgb, width, height) && !out.error) {
        whole_file_abandon(&out);
        *error = whole_file_message(file, "the PNG encoder failed");
        return false;
    }
    return whole_file_commit(&out, error);
}

bool png_sync_folder(const std::string& dir, std::string* error) {
    const std::string path = dir.empty() ? "." : dir;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = fd < 0 ? errno : syncfs(fd) != 0 ? errno : 0;
    if (fd >= 0) close(fd);
    if (err) *error = whole_file_message(path, std::strerror(err));
    return !err;
}
