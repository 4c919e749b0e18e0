// What the picture-reader tests share: bytes written to a scratch file and
// read through the host device, the pictures freed afterwards, and the
// memory helpers' live-block count taken at the start so a test can check
// that a load left nothing allocated.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mem.h"
#include "image/pixmap.h"
#include "vfs/vfs.h"

using bytes = std::vector<uint8_t>;

class reader_fixture : public ::testing::Test {
  protected:
    explicit reader_fixture(std::string suffix) : suffix_(std::move(suffix)) {}

    void SetUp() override {
        device_select(&stdio_device, 2);
        blocks_before = mem_statistics.live_blocks;
    }
    void TearDown() override {
        for (const std::string& path : written) std::remove(path.c_str());
        for (pixmap* pm : loaded) {
            std::free(pm->rows);
            std::free(pm->pixels);
            std::free(pm);
        }
    }

    std::string write(const bytes& data) {
        std::string path = ::testing::TempDir() + "reader_test_" + std::to_string(getpid()) + "_" +
                           std::to_string(counter++) + suffix_;
        written.push_back(path);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        return path;
    }

    int counter = 0;
    int32_t blocks_before = 0;
    std::vector<pixmap*> loaded;
    std::vector<std::string> written;

  private:
    std::string suffix_;
};
