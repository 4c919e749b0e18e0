// The mask reader: size and pixels as written, and short or impossible files
// ending in the failure path with nothing left allocated.
#include "image/scx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/mem.h"
#include "reader_fixture.h"
#include "scx_writer.h"

namespace {

class ScxTest : public reader_fixture {
  protected:
    ScxTest() : reader_fixture(".scx") {}
};

TEST_F(ScxTest, ReadsSizeAndPixels) {
    // A width of 300 does not fit in one byte, so both bytes of the stored width must be read.
    scx_image m{300, 2, std::vector<uint8_t>(600)};
    // The values wrap at 256 and the second row starts at 60 (300 * 13 = 3900), so swapped or
    // repeated rows would show.
    for (size_t i = 0; i < m.data.size(); ++i) m.data[i] = uint8_t(i * 13);
    scx_mask* loaded = scx_load(write(scx_encode(m)).c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 300);
    EXPECT_EQ(loaded->height, 2);
    EXPECT_EQ(std::vector<uint8_t>(loaded->data, loaded->data + 600), m.data);
    // The pixels are a block of their own, freed first because their pointer lives in the mask.
    mem_free(loaded->data);
    mem_free(loaded);
    EXPECT_EQ(mem_statistics.live_blocks, blocks_before);
}

TEST_F(ScxTest, RefusesShortFilesAndEmptyMasks) {
    const bytes whole = scx_encode({176, 16, std::vector<uint8_t>(176 * 16, 255)});
    for (const size_t cut :
         {size_t(0), size_t(4), size_t(7), size_t(777), size_t(778), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(scx_load(write({whole.begin(), whole.begin() + std::ptrdiff_t(cut)}).c_str()),
                  nullptr);
    }
    bytes huge = whole; // says 65535 x 65535 over 2816 bytes
    // 65535 * 65535 is 4294836225, past what a signed 32-bit int holds.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    EXPECT_EQ(scx_load(write(huge).c_str()), nullptr);
    bytes empty(whole.begin(), whole.begin() + 778);
    // 0 x 16 calls for no pixels, so missing pixel data alone cannot explain this refusal.
    empty[4] = empty[5] = 0; // no width
    EXPECT_EQ(scx_load(write(empty).c_str()), nullptr);
    EXPECT_EQ(scx_load("no/such/folder.scx"), nullptr);
    EXPECT_EQ(mem_statistics.live_blocks, blocks_before);
}

} // namespace
