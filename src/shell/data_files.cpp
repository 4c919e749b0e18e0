/*
 * Settles which folder the demo's two files are read from, without opening either. data_find tests
 * the one given folder or, in turn, the candidates data_places derives from the executable's path.
 * Each test goes through lacks, whose empty result means the folder will do and whose text
 * otherwise goes into the error message.
 */
#include "shell/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const NEEDED[] = {"data.dat", "kt_ba.xm"};

// Why a folder will not do, as "data.dat: No such file or directory" (the
// first file that fails, in the system's words), or "" when both files are
// there to read.
std::string lacks(const std::string& folder) {
    for (const char* name : NEEDED) {
        const std::string path = data_file(folder, name);
        struct stat st;
        const char* why = nullptr;
        // stat follows links, so a link to a regular file passes. The type is tested before access
        // because a readable directory would pass that check.
        if (stat(path.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            why = "not a regular file";
        else if (access(path.c_str(), R_OK) != 0)
            why = std::strerror(errno);
        if (why) return std::string(name) + ": " + why;
    }
    return "";
}

// The folder as a person would look for it.
std::string shown(const std::string& folder) {
    // With an error code, a working folder that no longer exists gives "." here instead of an
    // exception.
    std::error_code ec;
    if (folder.empty()) {
        const fs::path cwd = fs::current_path(ec);
        return ec ? std::string(".") : cwd.string();
    }
    return folder;
}

} // namespace

std::string data_file(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    // back() needs the empty case handled above. "/" gives "/data.dat", "/a" gives "/a/data.dat".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<data_place> data_places(const std::string& exe_path) {
    std::vector<data_place> places = {{"", "the working folder"}};
    if (exe_path.empty()) return places;
    // For /opt/x/bin/demo the places are /opt/x/bin and /opt/x/share/vellumine.
    const fs::path bin = fs::path(exe_path).parent_path();
    places.push_back({bin.string(), "beside the program"});
    places.push_back(
        {(bin.parent_path() / "share" / "vellumine").string(), "the program's ../share/vellumine"});
    return places;
}

bool data_find(const std::string& given, const std::string& exe_path, std::string* folder,
               std::string* error) {
    error->clear();
    // A given folder that fails ends the search with no fallback, and *folder is left untouched.
    if (!given.empty()) {
        const std::string why = lacks(given);
        if (!why.empty()) {
            *error = "Cannot find data.dat and kt_ba.xm in " + given + " (given with --data)\n  " +
                     why + "\n";
            return false;
        }
        *folder = given;
        return true;
    }
    const std::vector<data_place> places = data_places(exe_path);
    std::vector<std::string> reasons;
    for (const data_place& p : places) {
        // Pushed even when empty, so reasons[i] stays paired with places[i] for the message below.
        reasons.push_back(lacks(p.folder));
        if (!reasons.back().empty()) continue;
        *folder = p.folder;
        return true;
    }
    *error = "Cannot find data.dat and kt_ba.xm. Looked in:\n";
    for (size_t i = 0; i < places.size(); ++i)
        *error +=
            "  " + shown(places[i].folder) + " (" + places[i].what + "): " + reasons[i] + "\n";
    *error += "Give their folder with --data DIR.\n";
    return false;
}

std::string data_executable_path() {
    std::error_code ec;
    // On failure the empty path makes data_places offer the working folder only.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}
