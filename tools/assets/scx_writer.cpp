/*
 * Builds the mask file in memory after checking that the data fits the size, with 16-bit fields
 * stored low byte first.
 */
#include "scx_writer.h"

#include <cstddef>

std::vector<uint8_t> scx_encode(const scx_image& img) {
    if (img.width <= 0 || img.height <= 0 || img.width > 65535 || img.height > 65535 ||
        img.data.size() != std::size_t(img.width) * img.height)
        return {};
    // Four signature bytes, four of size, two of count and 768 of ramp make up SCX_HEADER_SIZE,
    // 778.
    std::vector<uint8_t> out(SCX_SIGNATURE, SCX_SIGNATURE + 4);
    out.insert(out.end(), {uint8_t(img.width & 255), uint8_t(img.width >> 8),
                           uint8_t(img.height & 255), uint8_t(img.height >> 8)});
    out.insert(out.end(), {0x00, 0x01}); // 256 colours follow
    for (int i = 0; i < 256; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    out.insert(out.end(), img.data.begin(), img.data.end());
    return out;
}
