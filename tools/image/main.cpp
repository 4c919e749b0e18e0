// vellumine-image [OPTION]... IN OUT.png: decodes a PCX or GIF picture with the demo's own
// file API and readers and writes it as a PNG. IN is a host file, or
// PACK:NAME for the entry NAME of the pack file PACK (read through the pack
// device, as the demo reads it).
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/gif.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "png_file.h"
#include "shell/command_line.h"
#include "shell/version_text.h"
#include "tool_interrupt.h"
#include "tool_io.h"
#include "vfs/pack_device.h"
#include "vfs/vfs.h"

static const char* tool = "vellumine-image";

static const char USAGE[] =
    "Usage: vellumine-image [OPTION]... IN OUT.png\n"
    "Decodes a PCX or GIF picture with the demo's own readers and writes it as a\n"
    "PNG. IN is a regular file, or PACK:NAME for the entry NAME of the pack PACK.\n"
    "OUT.png is written whole or not at all: a temporary beside it is renamed into\n"
    "place once complete.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when IN cannot be read or decoded or OUT.png\n"
    "cannot be written, 2 after a mistake on the command line.\n";

static const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// IN and OUT from the command line; or, with done set, the status to end with.
static bool read_command_line(int argc, char** argv, const char** in, const char** out, int* done) {
    opterr = 0; // the messages are ours
    for (int opt; (opt = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr)) != -1;) {
        if (opt == 'h')
            *done = tool_print(tool, USAGE);
        else if (opt == 'V')
            *done = tool_print(tool, version_text(tool));
        else
            *done = tool_usage_mistake(tool, tool_option_mistake(opt, argv, LONG_OPTIONS));
        return false;
    }
    if (argc - optind != 2) {
        *done = tool_usage_mistake(tool, argc - optind < 2 ? "IN and OUT.png are needed"
                                                           : std::string("extra operand '") +
                                                                 argv[optind + 2] + "'");
        return false;
    }
    *in = argv[optind];
    *out = argv[optind + 1];
    return true;
}

// A host file that exists but is not a regular file (a FIFO, a device, a
// folder) is refused before anything opens it: a FIFO would wait forever.
static bool not_a_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

static int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
    return 1;
}

static bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum kind { UNKNOWN, MISSING, PCX, GIF };

// What the file is, from its first bytes, read through the current device.
static kind sniff(const std::string& name) {
    vfs_file* f = vfs_open(name.c_str(), "rb");
    if (!f) return MISSING;
    unsigned char magic[3] = {};
    const int got = vfs_read(magic, 1, 3, f);
    vfs_close(f);
    if (got >= 1 && magic[0] == 10) return PCX;
    if (got == 3 && !std::memcmp(magic, "GIF", 3)) return GIF;
    return UNKNOWN;
}

static bool write_png(const char* path, const pixmap* pm, std::string* error) {
    std::vector<uint8_t> rgb;
    pixmap_to_rgb(pm, &rgb);
    return png_write(path, rgb.data(), pm->width, pm->height, error);
}

// Pixmaps have no destroy; held in a global, the picture stays reachable to
// the end (a local or a function's static is optimised away).
pixmap* picture = nullptr;

int main(int argc, char** argv) {
    const char *in_arg = nullptr, *out = nullptr;
    int done = 0;
    tool_interrupt_catch(tool);
    if (!read_command_line(argc, argv, &in_arg, &out, &done)) return done;
    tool_output_planned(out);
    const std::string in = in_arg;
    if (not_a_file(in)) return fail(in + ": not a regular file");
    std::string name = in;

    const size_t colon = in.find(':');
    if (!is_file(in) && colon != std::string::npos && is_file(in.substr(0, colon))) {
        static std::string pack;
        pack = in.substr(0, colon);
        if (pack.size() > PFS_PATH_MAX)
            return fail("pack path longer than " + std::to_string(PFS_PATH_MAX) + " characters");
        pfs_device.parameter = pack.c_str();
        if (!device_select(&pfs_device, 2) || !device_init(&pfs_device, nullptr))
            return fail("cannot read the pack " + pack + ": " + pfs_init_failure());
        // The device drops a name's first component, as the demo's "data/".
        name = "data/" + in.substr(colon + 1);
        if (sniff(name) == MISSING) name = in.substr(colon + 1);
    }

    const kind k = sniff(name);
    if (k == MISSING) {
        // The system's reason for a file of its own; for a pack's entry, the pack's.
        const int fd = name == in ? open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const std::string why = name != in ? "no such entry in the pack"
                                : fd < 0   ? std::strerror(errno)
                                           : "cannot be read";
        if (fd >= 0) close(fd);
        return fail("cannot open " + in + ": " + why);
    }
    if (k == UNKNOWN) return fail(in + " is not a PCX or GIF picture");
    pixmap*& pm = picture;
    pm = picture_load(name.c_str());
    if (!pm) return fail("cannot decode " + in);
    std::string error;
    if (!write_png(out, pm, &error)) return fail(error);
    return 0;
}
