#include <cstdio>

#include "assets.h"

int data_write(const char*) {
    std::fprintf(stderr, "vellumine-assets: the data writers are not built yet\n");
    return 0;
}

int contact_sheet_write(const char*, const char*) {
    std::fprintf(stderr, "vellumine-assets: the contact sheet is not built yet\n");
    return 0;
}
