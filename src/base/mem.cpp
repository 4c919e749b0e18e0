#include "base/mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

mem_stats mem_statistics = {.flags = MEM_COUNT_BYTES | MEM_COUNT_BLOCKS | MEM_PEAK_BYTES |
                                     MEM_PEAK_BLOCKS,
                            .byte_total = 0,
                            .live_blocks = 0,
                            .peak_bytes = 0,
                            .peak_blocks = 0,
                            .last_error = 0};

void* mem_alloc(int32_t n) {
    mem_stats& s = mem_statistics;
    const int64_t request = int64_t{n} + ((s.flags & MEM_SLACK) ? 1024 : 0);
    // A negative count is a caller's arithmetic gone wrong, and the slack must
    // not push a count past what the 32-bit statistics hold: refuse both like
    // a heap that has no room.
    void* p = request < 0 || request > INT32_MAX ? nullptr : std::malloc(size_t(request));
    if (!p) {
        s.last_error = MEM_ERR_NO_MEMORY;
        return nullptr;
    }
    n = int32_t(request);
    mem_fill(p, 0, uint32_t(n));
    // The total is never reduced, so over a long run it may wrap; it wraps
    // defined rather than overflowing.
    if (s.flags & MEM_COUNT_BYTES) s.byte_total = int32_t(uint32_t(s.byte_total) + uint32_t(n));
    if (s.flags & MEM_COUNT_BLOCKS) s.live_blocks += 1;
    if ((s.flags & MEM_PEAK_BYTES) && s.byte_total > s.peak_bytes) s.peak_bytes = s.byte_total;
    if ((s.flags & MEM_PEAK_BLOCKS) && s.live_blocks > s.peak_blocks) s.peak_blocks = s.live_blocks;
    return p;
}

void* mem_realloc(void* p, int32_t n) {
    if (n < 0) return nullptr;
    return std::realloc(p, static_cast<size_t>(n));
}

int mem_free(void* p) {
    if (!p) {
        mem_statistics.last_error = MEM_ERR_NULL;
        return 0;
    }
    std::free(p);
    if (mem_statistics.flags & MEM_COUNT_BLOCKS) mem_statistics.live_blocks -= 1;
    return 1;
}

int mem_copy(void* dst, const void* src, uint32_t n) {
    if (!dst || !src) {
        mem_statistics.last_error = MEM_ERR_NULL;
        return 0;
    }
    std::memcpy(dst, src, n);
    return 1;
}

void mem_copy_words(void* dst, const void* src, uint32_t count) {
    // A forward word copy may shift a row onto itself (the scroller does);
    // memmove gives that the same result and keeps it defined.
    std::memmove(dst, src, size_t{count} * 4);
}

int mem_fill(void* p, int32_t b, uint32_t n) {
    if (!p) {
        mem_statistics.last_error = MEM_ERR_NULL;
        return 0;
    }
    std::memset(p, b & 0xFF, n);
    return 1;
}

int mem_fill_words(void* p, uint32_t v, uint32_t count) {
    // Whole frames and every span of the flat filler come through here. The C
    // library's wide-character fill is the same store on 32-bit units, tuned
    // per processor, where a plain loop is not even vectorised at -O2.
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    std::wmemset(static_cast<wchar_t*>(p), static_cast<wchar_t>(v), count);
    return 1;
}
