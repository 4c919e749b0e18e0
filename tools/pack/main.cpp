// vellumine-pack: builds, lists and extracts the demo's pack files (the
// commands in --help).
//
// Entry names are paths relative to DIR with '/' between components, so
// `build data data.dat` stores data/intro/logo.gif as "intro/logo.gif": the
// pack device drops the first component of every name it opens, and the demo's
// "data/intro/logo.gif" finds that entry. Entries are sorted by name (byte
// order) and deflated at level 9; the reserved words are 0. The same folder
// always gives the same bytes.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

#include "base/mem.h"
#include "shell/command_line.h"
#include "shell/version_text.h"
#include "tool_io.h"
#include "vfs/pack_device.h"
#include "whole_file.h"

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

static const char TOOL[] = "vellumine-pack";

static int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", TOOL, message.c_str());
    return 1;
}

static const char USAGE[] =
    "Usage: vellumine-pack [OPTION]... COMMAND ARGUMENT...\n"
    "Builds, lists and extracts the demo's pack files (data.dat).\n"
    "\n"
    "  build DIR OUT          pack every regular file under DIR into OUT, each named\n"
    "                           by its path below DIR (at most 255 bytes)\n"
    "  list PACK              print each entry's name, packed size and unpacked size,\n"
    "                           apart by tabs\n"
    "  extract PACK NAME OUT  write the entry NAME (any case, / or \\) to OUT\n"
    "\n"
    "  -h, --help             print this help and exit\n"
    "  -V, --version          print the version and exit\n"
    "\n"
    "A PACK must be a regular file. OUT is written whole or not at all: a\n"
    "temporary beside it is renamed into place once complete. A pack holds at most\n"
    "4 GiB, and each entry at most 2 GiB.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 after a\n"
    "mistake on the command line.\n";

static void put32(bytes& b, uint64_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The key under which the device would find a name: case and separator folded.
static std::string lookup_key(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

static int build(const char* dir, const char* out) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail(std::string(dir) + ": not a folder");
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file(ec))
            files.emplace_back(fs::relative(it->path(), dir, ec).generic_string(), it->path());
    }
    if (ec) return fail(std::string(dir) + ": " + ec.message());
    std::sort(files.begin(), files.end());

    std::map<std::string, std::string> seen;
    bytes pack, directory;
    for (const auto& [name, path] : files) {
        if (name.size() > PFS_NAME_MAX)
            return fail(name + ": name longer than " + std::to_string(PFS_NAME_MAX) + " bytes");
        auto [other, fresh] = seen.emplace(lookup_key(name), name);
        if (!fresh) return fail(name + " and " + other->second + " differ only in case");
        bytes data;
        std::string error;
        if (!tool_read_regular(path.string(), &data, &error)) return fail(error);
        if (data.size() > INT32_MAX) return fail(name + ": too large for a pack entry");
        uLongf packed = compressBound(data.size());
        bytes z(packed);
        if (compress2(z.data(), &packed, data.data(), data.size(), 9) != Z_OK)
            return fail(name + ": cannot compress");
        put32(directory, pack.size());
        put32(directory, data.size());
        put32(directory, packed);
        put32(directory, 0);
        directory.insert(directory.end(), name.begin(), name.end());
        directory.push_back(0);
        pack.insert(pack.end(), z.begin(), z.begin() + static_cast<long>(packed));
    }
    const uint64_t dir_offset = pack.size();
    pack.insert(pack.end(), directory.begin(), directory.end());
    if (pack.size() + 12 > UINT32_MAX) return fail("pack larger than 4 GiB");
    put32(pack, 0);
    put32(pack, files.size());
    put32(pack, dir_offset);

    std::string error;
    whole_file o;
    if (!whole_file_open(&o, out, &error)) return fail(error);
    whole_file_write(&o, pack.data(), pack.size());
    if (!whole_file_commit(&o, &error)) return fail(error);
    return 0;
}

// The directory of a pack, read by the device's own reader.
struct directory {
    FILE* pack = nullptr;
    pfs_entry* head = nullptr;
    pfs_entry* tail = nullptr;
    ~directory() {
        pfs_free_directory(head);
        if (pack) std::fclose(pack);
    }
};

static bool open_pack(const char* path, directory& d) {
    std::string error;
    d.pack = tool_open_regular(path, &error);
    if (!d.pack) {
        fail(error);
        return false;
    }
    if (!pfs_read_directory(d.pack, &d.head, &d.tail)) {
        fail(std::string(path) + ": not a pack, or its directory is damaged");
        return false;
    }
    return true;
}

static int list(const char* path) {
    directory d;
    if (!open_pack(path, d)) return 1;
    for (const pfs_entry* e = d.head; e; e = e->next)
        std::printf("%s\t%u\t%u\n", e->name, e->packed_size, e->unpacked_size);
    return tool_exit(TOOL, 0);
}

static int extract(const char* path, const char* name, const char* out) {
    directory d;
    if (!open_pack(path, d)) return 1;
    const pfs_entry* e = d.head;
    while (e && !pfs_name_match(e->name, name)) e = e->next;
    if (!e) return fail(std::string(path) + ": no entry " + name);
    uint8_t* data = pfs_inflate_entry(d.pack, e);
    if (!data) return fail(std::string(path) + ": entry " + name + " is damaged");
    std::string error;
    whole_file o;
    bool ok = whole_file_open(&o, out, &error);
    if (ok) {
        whole_file_write(&o, data, e->unpacked_size);
        ok = whole_file_commit(&o, &error);
    }
    mem_free(data);
    if (!ok) return fail(error);
    return 0;
}

static const option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

int main(int argc, char** argv) {
    opterr = 0; // the messages are ours
    for (int opt; (opt = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr)) != -1;) {
        if (opt == 'h') return tool_print(TOOL, USAGE);
        if (opt == 'V') return tool_print(TOOL, version_text(TOOL));
        return tool_usage_mistake(TOOL, tool_option_mistake(opt, argv, LONG_OPTIONS));
    }
    const int n = argc - optind;
    char** a = argv + optind;
    if (n == 0) return tool_usage_mistake(TOOL, "a command is needed: build, list or extract");
    const std::string command = a[0];
    if (command == "build" && n == 3) return build(a[1], a[2]);
    if (command == "list" && n == 2) return list(a[1]);
    if (command == "extract" && n == 4) return extract(a[1], a[2], a[3]);
    if (command == "build" || command == "list" || command == "extract")
        return tool_usage_mistake(TOOL, "wrong number of arguments for " + command);
    return tool_usage_mistake(TOOL, "unknown command '" + command + "'");
}
