// What a benchmark measures our code against: the fastest way this machine
// has to move or set the same bytes. The C library's memcpy and memset are
// one way, but not always the fastest: glibc copies a few hundred KB with
// `rep movsb`, which some processors run at a fraction of their vector
// speed. So beside each stands a plain vector loop of our own, and the floor
// is whichever is faster on the machine at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// 32 bytes at any address; the compiler splits it where the target has
// only 16-byte registers.
typedef uint8_t floor_vec __attribute__((vector_size(32), aligned(1)));

// Each is built for the widest vectors the processor has (target_clones
// picks at start-up), as the C library's own are. The empty asm keeps the
// compiler from turning the loops back into calls to memcpy and memset,
// which would measure the library twice.
__attribute__((target_clones("avx2", "default"))) inline void
floor_vector_copy(void* dst, const void* src, size_t bytes) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        const floor_vec a = *reinterpret_cast<const floor_vec*>(s + i);
        const floor_vec b = *reinterpret_cast<const floor_vec*>(s + i + 32);
        const floor_vec c = *reinterpret_cast<const floor_vec*>(s + i + 64);
        const floor_vec e = *reinterpret_cast<const floor_vec*>(s + i + 96);
        *reinterpret_cast<floor_vec*>(d + i) = a;
        *reinterpret_cast<floor_vec*>(d + i + 32) = b;
        *reinterpret_cast<floor_vec*>(d + i + 64) = c;
        *reinterpret_cast<floor_vec*>(d + i + 96) = e;
        asm volatile("" ::: "memory");
    }
    for (; i < bytes; ++i) d[i] = s[i];
}

__attribute__((target_clones("avx2", "default"))) inline void
floor_vector_set(void* dst, uint8_t value, size_t bytes) {
    auto* d = static_cast<uint8_t*>(dst);
    floor_vec v;
    for (size_t k = 0; k < sizeof v; ++k) v[k] = value;
    size_t i = 0;
    for (; i + 128 <= bytes; i += 128) {
        *reinterpret_cast<floor_vec*>(d + i) = v;
        *reinterpret_cast<floor_vec*>(d + i + 32) = v;
        *reinterpret_cast<floor_vec*>(d + i + 64) = v;
        *reinterpret_cast<floor_vec*>(d + i + 96) = v;
        asm volatile("" ::: "memory");
    }
    for (; i < bytes; ++i) d[i] = value;
}

// Of two ways to do the same bytes, the faster: its time and its name.
struct floor_choice {
    double seconds;
    const char* name;
};
inline floor_choice floor_faster(double library, const char* library_name, double vector,
                                 const char* vector_name) {
    return vector < library ? floor_choice{vector, vector_name}
                            : floor_choice{library, library_name};
}
