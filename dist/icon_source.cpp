// vellumine-icon-source APP_ID ICON.png OUT.cpp: writes the source of the
// desktop identity the program shows its windows with (shell/desktop_identity.h):
// the desktop entry's name and the package's icon as RGBA pixels. A build
// step, so the window's icon is the package's, pixel for pixel.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: vellumine-icon-source APP_ID ICON.png OUT.cpp\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[2])) {
        std::fprintf(stderr, "vellumine-icon-source: %s: %s\n", argv[2], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    if (image.width != image.height ||
        !png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "vellumine-icon-source: %s: not a square picture\n", argv[2]);
        png_image_free(&image);
        return 1;
    }
    const std::string out = argv[3], temporary = out + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(f,
                 "// Written by the build (dist/icon_source.cpp) from %s.\n"
                 "#include \"shell/desktop_identity.h\"\n\n"
                 "const char DESKTOP_APP_ID[] = \"%s\";\n"
                 "const int32_t DESKTOP_ICON_SIZE = %u;\n"
                 "const uint8_t DESKTOP_ICON_RGBA[] = {",
                 argv[2], argv[1], image.width);
    for (size_t i = 0; i < rgba.size(); ++i)
        std::fprintf(f, "%s%u,", i % 16 ? "" : "\n", unsigned(rgba[i]));
    std::fprintf(f, "\n};\n");
    if (std::fclose(f) != 0 || std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
