// Shared by the scene tests: a scratch folder made current, with pictures
// written into it under the names the scenes open through the host device.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pcx_writer.h"

class scratch_folder {
  public:
    scratch_folder() {
        char tmpl[] = "/tmp/vellumine-scene-XXXXXX";
        path_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~scratch_folder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A 24-bit picture whose pixel (x, y) has the colour fill(x, y).
    template <class F> void write_pcx(const std::string& name, int w, int h, F fill) const {
        rgb_image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.at(x, y) = fill(x, y);
        write(name, pcx_encode_rgb(img));
    }

  private:
    std::filesystem::path path_, old_;
};

// The colour bytes of the pixel word the readers give: red in byte 0. A
// 24-bit picture leaves byte 3 unset, so compare words masked to 0xFFFFFF.
inline uint32_t word_of(rgb c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}
