// vellumine-assets [--song FILE] [--data DIR] [--contact-sheet PNG] [--icons DIR]
#include <cstdio>
#include <cstring>

#include "assets.h"

// Returns 2 so that main can pass it on as the exit status, distinct from the 1 of a failed write.
static int usage() {
    std::fprintf(stderr, "usage: vellumine-assets [--song FILE] [--data DIR] "
                         "[--contact-sheet PNG] [--icons DIR]\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* song = nullptr;
    const char* data = nullptr;
    const char* sheet = nullptr;
    const char* icons = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // is. A repeated option keeps its last value.
        if (i + 1 >= argc) return usage();
        if (!std::strcmp(argv[i], "--song"))
            song = argv[++i];
        else if (!std::strcmp(argv[i], "--data"))
            data = argv[++i];
        else if (!std::strcmp(argv[i], "--contact-sheet"))
            sheet = argv[++i];
        else if (!std::strcmp(argv[i], "--icons"))
            icons = argv[++i];
        else
            return usage();
    }
    if (!song && !data && !sheet && !icons) return usage();
    // The outputs are made in this fixed order, whatever the order of the options, and the first
    // failure skips the rest.
    if (song && !song_write(song)) return 1;
    if (data && !data_write(data)) return 1;
    if (sheet && !contact_sheet_write(sheet)) return 1;
    if (icons && !icons_write(icons)) return 1;
    return 0;
}
