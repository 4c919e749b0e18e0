// The picture loader picks its reader by the file's first bytes, whatever
// the name says.
#include "image/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "gif_writer.h"
#include "pcx_writer.h"
#include "reader_fixture.h"

namespace {

// This picture is 4 pixels wide and the GIF below 3, so the width alone tells which reader decoded
// a file.
bytes pcx_file() {
    return pcx_encode_rgb(rgb_image(4, 2, {10, 20, 30}));
}
bytes gif_file() {
    indexed_image img;
    img.width = 3;
    img.height = 5;
    // 3 x 5 pixels need 15 indices, here all naming palette entry 1, the second of the two
    // colours.
    img.index.assign(15, 1);
    img.palette = {{0, 0, 0}, {200, 100, 50}};
    return gif_encode(img);
}

struct picture_case {
    const char* name;
    const char* suffix; // what the file is called
    bytes data;
    int32_t width; // of the loaded picture; 0: none
};

class PictureLoad : public reader_fixture, public ::testing::WithParamInterface<picture_case> {
  public:
    PictureLoad() : reader_fixture(GetParam().suffix) {}
};

TEST_P(PictureLoad, PicksTheReaderByTheBytes) {
    const picture_case& c = GetParam();
    pixmap* pm = picture_load(write(c.data).c_str());
    // Handed to the fixture before any assertion, since a failing ASSERT leaves the test body at
    // once.
    if (pm) loaded.push_back(pm);
    if (!c.width) {
        EXPECT_EQ(pm, nullptr);
        EXPECT_EQ(mem_statistics.live_blocks, blocks_before); // a refusal keeps nothing
        return;
    }
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->width, c.width);
}

// gtest takes only letters, digits and underscores in these names and refuses duplicates, which
// binds the names in the table below.
std::string case_name(const ::testing::TestParamInfo<picture_case>& info) {
    return info.param.name;
}

// CutSignature stops after two bytes of the GIF signature, and DamagedPcx has the first three
// bytes of a PCX file but not its 128-byte header: a file that begins rightly must still end in
// null.
INSTANTIATE_TEST_SUITE_P(Files, PictureLoad,
                         ::testing::Values(picture_case{"Pcx", ".pcx", pcx_file(), 4},
                                           picture_case{"Gif", ".gif", gif_file(), 3},
                                           picture_case{"PcxCalledGif", ".gif", pcx_file(), 4},
                                           picture_case{"GifWithoutExtension", "", gif_file(), 3},
                                           picture_case{"Text", ".pcx",
                                                        bytes{'h', 'e', 'l', 'l', 'o'}, 0},
                                           picture_case{"Empty", ".gif", bytes{}, 0},
                                           picture_case{"CutSignature", ".gif", bytes{'G', 'I'}, 0},
                                           picture_case{"DamagedPcx", ".pcx", bytes{10, 5, 1}, 0}),
                         case_name);

TEST(PictureLoadMissing, IsNull) {
    // There is no fixture here, so the test selects the stdio device itself before loading.
    device_select(&stdio_device, 2);
    EXPECT_EQ(picture_load("no/such/picture.pcx"), nullptr);
}

} // namespace
