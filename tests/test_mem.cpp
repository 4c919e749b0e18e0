// The accounting memory helpers: statistics, zero-filling, null handling and
// the copy and fill lengths.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mem.h"

namespace {

// The statistics are one global that an allocation may change, so the fixture saves it, starts the
// test from zeros and puts it back afterwards. With flags at 15 all four counters move, while the
// slack stays off until a test adds MEM_SLACK.
class Mem : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = mem_statistics;
        mem_statistics = {.flags = 15,
                          .byte_total = 0,
                          .live_blocks = 0,
                          .peak_bytes = 0,
                          .peak_blocks = 0,
                          .last_error = 0};
    }
    void TearDown() override { mem_statistics = saved; }
    mem_stats saved{};
};

TEST_F(Mem, TwoAllocationsAndOneReleaseLeaveTheTotalsAndPeaks) {
    void* a = mem_alloc(100);
    void* b = mem_alloc(100);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(mem_free(a), 1);
    EXPECT_EQ(mem_statistics.byte_total, 200); // a release carries no size
    EXPECT_EQ(mem_statistics.live_blocks, 1);
    EXPECT_EQ(mem_statistics.peak_bytes, 200);
    EXPECT_EQ(mem_statistics.peak_blocks, 2);
    void* c = mem_alloc(10);
    ASSERT_TRUE(c);
    EXPECT_EQ(mem_statistics.peak_blocks, 2); // two live again, not more
    // The byte total sums what was asked for and does not drop on release, and its peak follows
    // it: 100 + 100 + 10 = 210, though only 110 bytes are live.
    EXPECT_EQ(mem_statistics.peak_bytes, 210);
    mem_free(b);
    mem_free(c);
    EXPECT_EQ(mem_statistics.live_blocks, 0);
}

TEST_F(Mem, BlocksStartZeroed) {
    // Dirty a block and give it back, so the heap is likely to hand the same
    // bytes out again.
    auto* dirty = static_cast<uint8_t*>(mem_alloc(4099));
    ASSERT_TRUE(dirty);
    // 4099 is 1024 four-byte words and 3 bytes over, so a clear that stopped at whole words would
    // leave 0x5A in the tail.
    for (int i = 0; i < 4099; ++i) dirty[i] = 0x5A;
    mem_free(dirty);
    auto* p = static_cast<uint8_t*>(mem_alloc(4099));
    ASSERT_TRUE(p);
    for (int i = 0; i < 4099; ++i) ASSERT_EQ(p[i], 0) << i;
    mem_free(p);
}

TEST_F(Mem, ZeroBytesAddNothingToTheTotal) {
    void* p = mem_alloc(0);
    EXPECT_EQ(mem_statistics.byte_total, 0);
    // A zero-byte request may give null or a block; both are accepted here.
    if (p) mem_free(p);
}

TEST_F(Mem, SlackIsAskedForAndCounted) {
    mem_statistics.flags = 15 | MEM_SLACK;
    auto* p = static_cast<uint8_t*>(mem_alloc(10));
    ASSERT_TRUE(p);
    // 10 bytes asked for plus 1024 of slack.
    EXPECT_EQ(mem_statistics.byte_total, 1034);
    for (int i = 0; i < 1034; ++i) ASSERT_EQ(p[i], 0) << i; // all of it is there, cleared
    mem_free(p);
}

TEST_F(Mem, EachFlagGuardsItsOwnStatistic) {
    mem_statistics.flags = MEM_COUNT_BLOCKS; // blocks only
    void* p = mem_alloc(64);
    ASSERT_TRUE(p);
    EXPECT_EQ(mem_statistics.byte_total, 0);
    EXPECT_EQ(mem_statistics.live_blocks, 1);
    // The peak has its own flag, so it stays 0 although one block is live.
    EXPECT_EQ(mem_statistics.peak_blocks, 0);
    mem_statistics.flags = 0;
    mem_free(p);
    // The release ran with counting off, so the block still counts as live. Changing flags between
    // an allocation and its release leaves live_blocks unbalanced.
    EXPECT_EQ(mem_statistics.live_blocks, 1);
}

TEST_F(Mem, RefusedRequestsReturnNullWithError1AndCountNothing) {
    for (int32_t n : {-1, INT32_MIN}) {
        // Cleared on each pass, or the error from the first size would satisfy the check for the
        // second.
        mem_statistics.last_error = 0;
        EXPECT_EQ(mem_alloc(n), nullptr) << n;
        EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NO_MEMORY);
    }
    // The slack would push this past what the byte total can count.
    mem_statistics.flags = 15 | MEM_SLACK;
    mem_statistics.last_error = 0;
    // INT32_MAX - 100 fits by itself, but 1024 bytes of slack take it 924 past INT32_MAX.
    EXPECT_EQ(mem_alloc(INT32_MAX - 100), nullptr);
    EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NO_MEMORY);
    EXPECT_EQ(mem_statistics.byte_total, 0);
    EXPECT_EQ(mem_statistics.live_blocks, 0);
}

TEST_F(Mem, NullBlocksAreRefusedWithError2) {
    std::array<uint8_t, 8> buf{};
    EXPECT_EQ(mem_free(nullptr), 0);
    EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NULL);
    // A refused release must not lower the count, which would otherwise be -1.
    EXPECT_EQ(mem_statistics.live_blocks, 0);

    mem_statistics.last_error = 0;
    EXPECT_EQ(mem_copy(buf.data(), nullptr, 4), 0);
    EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NULL);
    EXPECT_EQ(buf, (std::array<uint8_t, 8>{}));

    mem_statistics.last_error = 0;
    EXPECT_EQ(mem_copy(nullptr, buf.data(), 4), 0);
    EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NULL);

    mem_statistics.last_error = 0;
    EXPECT_EQ(mem_fill(nullptr, 1, 4), 0);
    EXPECT_EQ(mem_statistics.last_error, MEM_ERR_NULL);
}

TEST(MemBlocks, CopyMovesExactlyTheCountWordsThenTail) {
    std::array<uint8_t, 12> src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::array<uint8_t, 12> dst{};
    // 7 bytes are one four-byte word and 3 more, so the count ends inside a word and the eighth
    // byte must stay 0.
    EXPECT_EQ(mem_copy(dst.data(), src.data(), 7), 1);
    EXPECT_EQ(dst, (std::array<uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0}));
}

TEST(MemBlocks, FillUsesTheLowByteForExactlyTheCount) {
    std::array<uint8_t, 8> buf{};
    EXPECT_EQ(mem_fill(buf.data(), 0x1AB, 6), 1);
    EXPECT_EQ(buf, (std::array<uint8_t, 8>{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0}));
}

TEST(MemBlocks, WordCopyAndWordFillStopAtTheirCount) {
    std::array<uint32_t, 4> src{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    std::array<uint32_t, 4> dst{};
    mem_copy_words(dst.data(), src.data(), 3);
    EXPECT_EQ(dst, (std::array<uint32_t, 4>{0x11111111u, 0x22222222u, 0x33333333u, 0}));
    EXPECT_EQ(mem_fill_words(dst.data(), 0xFF000000u, 2), 1);
    EXPECT_EQ(dst, (std::array<uint32_t, 4>{0xFF000000u, 0xFF000000u, 0x33333333u, 0}));
    // Zero words is a success that writes nothing.
    EXPECT_EQ(mem_fill_words(dst.data(), 7, 0), 1);
    EXPECT_EQ(dst[0], 0xFF000000u);
}

// The word fill takes any start and length: every word of the run changes,
// the words either side do not, and the statistics stay as they were.
TEST(MemBlocks, WordFillCoversAnyStartAndLength) {
    // Starts of 1 and 3 put the run 4 and 12 bytes into the buffer, so it need not begin on a
    // 16-byte boundary. Counts of 7 and 33 leave a remainder after groups of 4, 8 or 16 words.
    for (const uint32_t start : {0u, 1u, 3u})
        for (const uint32_t count : {1u, 7u, 16u, 33u, 320u * 240u}) {
            SCOPED_TRACE(testing::Message() << start << " + " << count);
            // One guard word follows the run and start of them precede it: start 3 and count 7
            // make 11 words, of which 0 to 2 and 10 must keep 0x5A5A5A5A.
            std::vector<uint32_t> buf(start + count + 1, 0x5A5A5A5Au);
            const mem_stats before = mem_statistics;
            EXPECT_EQ(mem_fill_words(buf.data() + start, 0x00401010u, count), 1);
            EXPECT_EQ(std::memcmp(&before, &mem_statistics, sizeof before), 0);
            for (uint32_t i = 0; i < start; ++i) ASSERT_EQ(buf[i], 0x5A5A5A5Au);
            for (uint32_t i = start; i < start + count; ++i) ASSERT_EQ(buf[i], 0x00401010u) << i;
            EXPECT_EQ(buf.back(), 0x5A5A5A5Au);
        }
}

TEST(MemBlocks, ReallocKeepsTheContents) {
    auto* p = static_cast<uint8_t*>(mem_alloc(4));
    ASSERT_TRUE(p);
    p[3] = 9;
    // q replaces p, which must not be used or freed after a successful call.
    auto* q = static_cast<uint8_t*>(mem_realloc(p, 4096));
    ASSERT_TRUE(q);
    EXPECT_EQ(q[3], 9);
    mem_free(q);
}

} // namespace
