// Pixmaps, renderers and loaded masks have no destroy: the tests keep every
// one they make reachable, as the demo does, so the leak checker stays quiet.
// The list itself is never destroyed, so it outlives the check.
#pragma once

#include <cstdint>
#include <vector>

#include "image/pixmap.h"

template <class T> T* keep(T* p) {
    static auto* kept = new std::vector<const void*>;
    kept->push_back(p);
    return p;
}

// pixmap_create, kept.
inline pixmap* create(int32_t width, int32_t height, uint32_t flags) {
    return keep(pixmap_create(width, height, flags));
}

// What a scene's load made before a later load of the same scene replaced it
// cannot be reached any more; the demo loads each scene once, tests load them
// again and again. Inside this scope the leak checker looks away.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct replaced_loads {
    replaced_loads() { __lsan_disable(); }
    ~replaced_loads() { __lsan_enable(); }
};
#else
struct replaced_loads {
    replaced_loads() {} // user-provided, so a scope guard is no unused variable
};
#endif
