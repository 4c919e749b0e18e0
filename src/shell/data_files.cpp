#include "shell/data_files.h"

#include <filesystem>
#include <system_error>

#include "vfs/pack_device.h"

namespace fs = std::filesystem;

namespace {

const char* const needed[] = {"data.dat", "kt_ba.xm"};

bool holds_both(const std::string& folder) {
    std::error_code ec;
    for (const char* name : needed)
        if (!fs::is_regular_file(data_file(folder, name), ec)) return false;
    return true;
}

// The folder as a person would look for it.
std::string shown(const std::string& folder) {
    std::error_code ec;
    if (folder.empty()) {
        const fs::path cwd = fs::current_path(ec);
        return ec ? std::string(".") : cwd.string();
    }
    return folder;
}

// The pack device keeps its path in a fixed buffer.
bool fits_pack_path(const std::string& folder, std::string* error) {
    const std::string pack = data_file(folder, "data.dat");
    if (pack.size() <= size_t(PFS_PATH_MAX)) return true;
    *error = "The path of data.dat is longer than " + std::to_string(int(PFS_PATH_MAX)) +
             " characters:\n  " + pack + "\n";
    return false;
}

} // namespace

std::string data_file(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<data_place> data_places(const std::string& exe_path) {
    std::vector<data_place> places = {{"", "the working folder"}};
    if (exe_path.empty()) return places;
    const fs::path bin = fs::path(exe_path).parent_path();
    places.push_back({bin.string(), "beside the program"});
    places.push_back(
        {(bin.parent_path() / "share" / "vellumine").string(), "the program's ../share/vellumine"});
    return places;
}

bool data_find(const std::string& given, const std::string& exe_path, std::string* folder,
               std::string* error) {
    error->clear();
    if (!given.empty()) {
        if (!holds_both(given)) {
            *error = "Cannot find data.dat and kt_ba.xm in " + given + " (given with --data)\n";
            return false;
        }
        *folder = given;
        return fits_pack_path(*folder, error);
    }
    const std::vector<data_place> places = data_places(exe_path);
    for (const data_place& p : places) {
        if (!holds_both(p.folder)) continue;
        *folder = p.folder;
        return fits_pack_path(*folder, error);
    }
    *error = "Cannot find data.dat and kt_ba.xm. Looked in:\n";
    for (const data_place& p : places) *error += "  " + shown(p.folder) + " (" + p.what + ")\n";
    *error += "Give their folder with --data DIR.\n";
    return false;
}

std::string data_executable_path() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}
