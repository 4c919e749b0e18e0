// vellumine-assets [--song FILE] [--data DIR] [--contact-sheet PNG]
#include <cstdio>
#include <cstring>

#include "assets.h"

static int usage() {
    std::fprintf(stderr, "usage: vellumine-assets [--song FILE] [--data DIR] "
                         "[--contact-sheet PNG]\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* song = nullptr;
    const char* data = nullptr;
    const char* sheet = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        if (!std::strcmp(argv[i], "--song"))
            song = argv[++i];
        else if (!std::strcmp(argv[i], "--data"))
            data = argv[++i];
        else if (!std::strcmp(argv[i], "--contact-sheet"))
            sheet = argv[++i];
        else
            return usage();
    }
    if (!song && !data && !sheet) return usage();
    if (song && !song_write(song)) return 1;
    if (data && !data_write(data)) return 1;
    if (sheet && !contact_sheet_write(sheet)) return 1;
    return 0;
}
