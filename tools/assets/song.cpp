#include <cstdio>

#include "assets.h"

int song_write(const char*) {
    std::fprintf(stderr, "vellumine-assets: the song writer is not built yet\n");
    return 0;
}
