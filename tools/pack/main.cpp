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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "base/mem.h"
#include "shell/command_line.h"
#include "shell/version_text.h"
#include "tool_interrupt.h"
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
static bool failed(const std::string& message) {
    fail(message);
    return false;
}

static const char USAGE[] =
    "Usage: vellumine-pack [OPTION]... COMMAND ARGUMENT...\n"
    "Builds, lists and extracts the demo's pack files (data.dat).\n"
    "\n"
    "  build DIR OUT          pack every regular file under DIR into OUT, each named\n"
    "                           by its path below DIR (at most 255 bytes); a link\n"
    "                           that leads outside DIR stops it\n"
    "  list PACK              print each entry's name (control bytes escaped), packed\n"
    "                           size and unpacked size, apart by tabs\n"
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

// A name as a terminal can show it: control bytes, a backslash and what is
// not UTF-8 as C escapes (\n, \t, \\, \033), letters beyond ASCII as they are.
static std::string escaped(const std::string& name) {
    std::string out;
    const auto octal = [&](unsigned char c) {
        char e[8];
        std::snprintf(e, sizeof e, "\\%03o", c);
        out += e;
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            octal(c);
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // A whole UTF-8 sequence, not overlong, not a C1 control (which
            // a terminal would obey), is kept.
            const size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool whole = n > 0 && n <= 4 && i + n <= name.size() &&
                         !(c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
            for (size_t k = 1; whole && k < n; ++k)
                whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
            if (whole && n == 3 && c == 0xE0)
                whole = static_cast<unsigned char>(name[i + 1]) >= 0xA0;
            if (whole && n == 4 && c == 0xF0)
                whole = static_cast<unsigned char>(name[i + 1]) >= 0x90;
            if (whole) {
                out.append(name, i, n);
                i += n - 1;
            } else {
                octal(c);
            }
        }
    }
    return out;
}

// A name the pack may hold: a relative path whose parts, between '/' or '\'
// (the device takes either), are neither empty, "." nor "..".
static bool name_inside(const std::string& name) {
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

static const char NOT_INSIDE[] =
    "not a name a pack may hold (absolute, or with an empty, . or .. part)";

// A file to pack: its entry name and where its bytes are read from.
struct source {
    std::string name;
    fs::path path;
};

// Every regular file under dir. A symbolic link is packed as the file it
// points to, under its own name, if that file is inside dir; a link that
// leads outside stops the build; a link to a folder is not walked.
static bool collect(const char* dir, std::vector<source>* files) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return failed(std::string(dir) + ": not a folder");
    const fs::path root = fs::canonical(dir, ec);
    if (ec) return failed(std::string(dir) + ": " + ec.message());
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.lexically_relative(dir).generic_string();
        if (it->is_symlink(ec)) {
            // Where it leads, followed as far as there is something to follow.
            fs::path to = fs::read_symlink(p, ec);
            if (ec) break;
            if (to.is_relative()) to = p.parent_path() / to;
            to = fs::weakly_canonical(to, ec);
            if (ec) break;
            const fs::path below = to.lexically_relative(root);
            if (below.empty() || *below.begin() == "..")
                return failed(p.string() + ": a symbolic link that leads outside " + dir + " (to " +
                              to.string() + ")");
            if (fs::is_regular_file(to, ec)) files->push_back({name, to});
            ec.clear();
        } else if (it->is_regular_file(ec)) {
            files->push_back({name, p});
        }
    }
    if (ec) return failed(std::string(dir) + ": " + ec.message());
    std::sort(files->begin(), files->end(),
              [](const source& a, const source& b) { return a.name < b.name; });
    return true;
}

// Deflates a file into the pack as it is read, a block at a time; its sizes
// go into the directory. The size is checked before anything is read.
static bool pack_file(const source& s, whole_file* out, uint64_t* offset, bytes* directory) {
    std::string error;
    // Not through a link put there since the folder was read.
    std::FILE* f = tool_open_regular(s.path.string(), &error, false);
    if (!f) return failed(error);
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size > INT32_MAX) {
        std::fclose(f);
        return failed(escaped(s.name) + ": too large for a pack entry");
    }
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) {
        std::fclose(f);
        return failed(escaped(s.name) + ": cannot compress");
    }
    static uint8_t in[1 << 16], zout[1 << 16];
    uint64_t unpacked = 0, packed = 0;
    bool ok = true;
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        const size_t got = std::fread(in, 1, sizeof in, f);
        unpacked += got;
        if (std::ferror(f)) {
            ok = failed(s.path.string() + ": " + std::strerror(errno));
            break;
        }
        // A file that grows while it is read is caught here.
        if (unpacked > INT32_MAX) {
            ok = failed(escaped(s.name) + ": too large for a pack entry");
            break;
        }
        flush = std::feof(f) ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in;
        z.avail_in = uInt(got);
        do {
            z.next_out = zout;
            z.avail_out = sizeof zout;
            deflate(&z, flush);
            const size_t have = sizeof zout - z.avail_out;
            packed += have;
            if (!whole_file_write(out, zout, have)) ok = false;
        } while (ok && z.avail_out == 0);
        if (ok && *offset + packed > UINT32_MAX) ok = failed("pack larger than 4 GiB");
    }
    deflateEnd(&z);
    std::fclose(f);
    if (!ok) return false;
    put32(*directory, *offset);
    put32(*directory, unpacked);
    put32(*directory, packed);
    put32(*directory, 0);
    directory->insert(directory->end(), s.name.begin(), s.name.end());
    directory->push_back(0);
    *offset += packed;
    return true;
}

static int build(const char* dir, const char* out) {
    std::vector<source> files;
    if (!collect(dir, &files)) return 1;
    std::map<std::string, std::string> seen;
    for (const source& s : files) {
        if (!name_inside(s.name)) return fail(escaped(s.name) + ": " + NOT_INSIDE);
        if (s.name.size() > PFS_NAME_MAX)
            return fail(escaped(s.name) + ": name longer than " + std::to_string(PFS_NAME_MAX) +
                        " bytes");
        auto [other, fresh] = seen.emplace(lookup_key(s.name), s.name);
        if (!fresh)
            return fail(escaped(s.name) + " and " + escaped(other->second) +
                        " differ only in case");
    }

    std::string error;
    whole_file o;
    if (!whole_file_open(&o, out, &error)) return fail(error);
    uint64_t offset = 0;
    bytes directory;
    for (const source& s : files) {
        if (!pack_file(s, &o, &offset, &directory)) {
            // A failed write is the output's to name; the commit names it.
            if (o.error && !whole_file_commit(&o, &error)) return fail(error);
            whole_file_abandon(&o);
            return 1;
        }
    }
    if (offset + directory.size() + 12 > UINT32_MAX) {
        whole_file_abandon(&o);
        return fail("pack larger than 4 GiB");
    }
    put32(directory, 0);
    put32(directory, files.size());
    put32(directory, offset);
    whole_file_write(&o, directory.data(), directory.size());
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
        std::printf("%s\t%u\t%u\n", escaped(e->name).c_str(), e->packed_size, e->unpacked_size);
    return tool_exit(TOOL, 0);
}

static int extract(const char* path, const char* name, const char* out) {
    directory d;
    if (!open_pack(path, d)) return 1;
    const pfs_entry* e = d.head;
    while (e && !pfs_name_match(e->name, name)) e = e->next;
    if (!e) return fail(std::string(path) + ": no entry " + escaped(name));
    // A pack made elsewhere may hold any name; the file goes to OUT whatever
    // it is, but a name that points out of its folder is taken for a trap.
    if (!name_inside(e->name))
        return fail(std::string(path) + ": the entry " + escaped(e->name) + " is " + NOT_INSIDE);
    uint8_t* data = pfs_inflate_entry(d.pack, e);
    if (!data) return fail(std::string(path) + ": entry " + escaped(name) + " is damaged");
    std::string error;
    whole_file o;
    // Never a mode from the pack: what the umask leaves of rw-r--r--.
    bool ok = whole_file_open(&o, out, 0644, &error);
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
    tool_interrupt_catch(TOOL);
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
    if (command == "build" && n == 3) {
        tool_output_planned(a[2]);
        return build(a[1], a[2]);
    }
    if (command == "list" && n == 2) return list(a[1]);
    if (command == "extract" && n == 4) {
        tool_output_planned(a[3]);
        return extract(a[1], a[2], a[3]);
    }
    if (command == "build" || command == "list" || command == "extract")
        return tool_usage_mistake(TOOL, "wrong number of arguments for " + command);
    return tool_usage_mistake(TOOL, "unknown command '" + command + "'");
}
