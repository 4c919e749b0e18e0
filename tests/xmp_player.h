// A libxmp context that frees itself, for the tests that play our modules in
// a second player.
#pragma once

#include <xmp.h>

#include <vector>

struct xmp_player {
    xmp_context ctx = xmp_create_context();
    bool loaded = false;
    explicit xmp_player(const std::vector<char>& bytes) {
        loaded = xmp_load_module_from_memory(ctx, const_cast<char*>(bytes.data()),
                                             long(bytes.size())) == 0;
    }
    ~xmp_player() {
        if (loaded) xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    xmp_module* module() {
        xmp_module_info info;
        xmp_get_module_info(ctx, &info);
        return info.mod;
    }
};
