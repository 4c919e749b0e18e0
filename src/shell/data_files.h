// Where the demo's own files are. data.dat and kt_ba.xm lie in one folder:
// the working folder, as the original wanted, else beside the executable (a
// build tree), else ../share/vellumine from the executable's folder (an
// installed tree, wherever it was moved or unpacked). The demo and the
// capture tool both look here.
#pragma once

#include <string>
#include <vector>

// One place looked in, and what to call it in a message.
struct data_place {
    std::string folder; // "" is the working folder
    const char* what;   // "the working folder", "beside the program", ...
};

// The places, in order, for an executable at exe_path (absolute; "" when
// unknown, which leaves the working folder alone).
std::vector<data_place> data_places(const std::string& exe_path);

// Finds the folder holding both files. A non-empty given folder (--data)
// replaces the search. On success *folder is "" for the working folder (so
// the files keep their bare names), else the folder. On failure *error is a
// message naming where it looked and, for each place, the first file that
// would not do there and the system's reason ("data.dat: Permission denied").
bool data_find(const std::string& given, const std::string& exe_path, std::string* folder,
               std::string* error);

// This process's executable, from /proc/self/exe; "" when it cannot be read.
std::string data_executable_path();

// A file of the folder data_find gave: "data.dat" or "folder/data.dat".
std::string data_file(const std::string& folder, const char* name);
