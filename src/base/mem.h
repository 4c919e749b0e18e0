// Accounting memory helpers: every heap block of the demo comes from
// mem_alloc (zero-filled) and goes back through mem_free, so the statistics
// below see every block. Nothing reads the statistics; they are there to be
// inspected in a debugger (and by the tests).
#pragma once

#include <cstdint>

enum : int32_t {
    MEM_COUNT_BYTES = 1,
    MEM_COUNT_BLOCKS = 2,
    MEM_PEAK_BYTES = 4,
    MEM_PEAK_BLOCKS = 8,
    MEM_SLACK = 16, // 1024 spare bytes on every request
};

enum : int32_t { MEM_ERR_NO_MEMORY = 1, MEM_ERR_NULL = 2 };

struct mem_stats {
    int32_t flags; // fixed at 15; the tests may change it
    int32_t byte_total;
    int32_t live_blocks;
    int32_t peak_bytes;
    int32_t peak_blocks;
    int32_t last_error;
};

extern mem_stats mem_statistics;

void* mem_alloc(int32_t n);
void* mem_realloc(void* p, int32_t n);
int mem_free(void* p);
int mem_copy(void* dst, const void* src, uint32_t n);
void mem_copy_words(void* dst, const void* src, uint32_t count);
int mem_fill(void* p, int32_t b, uint32_t n);
int mem_fill_words(void* p, uint32_t v, uint32_t count);
