// Where the demo finds data.dat and kt_ba.xm: a table of trees laid out in a
// temporary folder (a working folder, a bin/ with the program, a
// share/vellumine), each with the folder found or the message given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/data_files.h"

namespace fs = std::filesystem;

namespace {

// Where files lie, relative to the tree's root: "work" is the working
// folder, "prefix/bin" holds the program.
struct tree_case {
    const char* name;
    std::vector<const char*> files;
    const char* given; // --data, relative to the root; "" for none
    bool exe_known;    // false: /proc/self/exe could not be read
    const char*
        expected; // the folder found, relative to the root; "." is the working folder; null: fails
    // On failure, why each place looked in would not do, in order.
    std::vector<const char*> reasons = {};
};

constexpr const char* no_pack = "data.dat: No such file or directory";

const tree_case cases[] = {
    {"working_folder_first",
     {"work/data.dat", "work/kt_ba.xm", "prefix/bin/data.dat", "prefix/bin/kt_ba.xm"},
     "",
     true,
     "."},
    {"beside_the_program", {"prefix/bin/data.dat", "prefix/bin/kt_ba.xm"}, "", true, "prefix/bin"},
    {"beside_before_share",
     {"prefix/bin/data.dat", "prefix/bin/kt_ba.xm", "prefix/share/vellumine/data.dat",
      "prefix/share/vellumine/kt_ba.xm"},
     "",
     true,
     "prefix/bin"},
    {"installed_share",
     {"prefix/share/vellumine/data.dat", "prefix/share/vellumine/kt_ba.xm"},
     "",
     true,
     "prefix/share/vellumine"},
    // Both files come from one folder: half a pair is passed over.
    {"half_pair_skipped",
     {"work/data.dat", "prefix/bin/kt_ba.xm", "prefix/share/vellumine/data.dat",
      "prefix/share/vellumine/kt_ba.xm"},
     "",
     true,
     "prefix/share/vellumine"},
    {"nothing_anywhere",
     {"work/data.dat"},
     "",
     true,
     nullptr,
     {"kt_ba.xm: No such file or directory", no_pack, no_pack}},
    {"program_unknown_only_working_folder",
     {"prefix/bin/data.dat", "prefix/bin/kt_ba.xm"},
     "",
     false,
     nullptr,
     {no_pack}},
    {"given_folder", {"elsewhere/data.dat", "elsewhere/kt_ba.xm"}, "elsewhere", true, "elsewhere"},
    // --data replaces the search, even where the search would succeed.
    {"given_folder_lacks_them",
     {"work/data.dat", "work/kt_ba.xm"},
     "elsewhere",
     true,
     nullptr,
     {no_pack}},
    // A folder named like the file is no file.
    {"folder_is_not_a_file",
     {"work/data.dat/x", "work/kt_ba.xm"},
     "",
     true,
     nullptr,
     {"data.dat: not a regular file", no_pack, no_pack}},
};

void PrintTo(const tree_case& c, std::ostream* os) {
    *os << c.name;
}

class DataFind : public testing::TestWithParam<tree_case> {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vellumine-data-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        fs::create_directories(root / "work");
        fs::create_directories(root / "prefix/bin");
        previous = fs::current_path();
        fs::current_path(root / "work");
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(root);
    }
    fs::path root, previous;
};

TEST_P(DataFind, FindsTheFolderOrNamesWhereItLooked) {
    const tree_case& c = GetParam();
    for (const char* f : c.files) {
        fs::create_directories((root / f).parent_path());
        std::ofstream(root / f) << "x";
    }
    const std::string exe = c.exe_known ? (root / "prefix/bin/vellumine").string() : "";
    const std::string given = *c.given ? (root / c.given).string() : "";
    std::string folder = "unset", error;
    const bool found = data_find(given, exe, &folder, &error);

    if (c.expected) {
        ASSERT_TRUE(found) << error;
        EXPECT_EQ(error, "");
        if (std::string(c.expected) == ".") {
            EXPECT_EQ(folder, ""); // the bare names, as the demo always opened them
        } else {
            EXPECT_EQ(fs::path(folder).lexically_normal(), (root / c.expected).lexically_normal());
        }
        return;
    }
    EXPECT_FALSE(found);
    if (*c.given) {
        ASSERT_EQ(c.reasons.size(), 1u);
        EXPECT_EQ(error, "Cannot find data.dat and kt_ba.xm in " + given +
                             " (given with --data)\n  " + c.reasons[0] + "\n");
        return;
    }
    ASSERT_EQ(c.reasons.size(), c.exe_known ? 3u : 1u);
    std::string expected = "Cannot find data.dat and kt_ba.xm. Looked in:\n  " +
                           (root / "work").string() + " (the working folder): " + c.reasons[0] +
                           "\n";
    if (c.exe_known)
        expected += "  " + (root / "prefix/bin").string() +
                    " (beside the program): " + c.reasons[1] + "\n  " +
                    (root / "prefix/share/vellumine").string() +
                    " (the program's ../share/vellumine): " + c.reasons[2] + "\n";
    expected += "Give their folder with --data DIR.\n";
    EXPECT_EQ(error, expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, DataFind, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataFile, JoinsFolderAndName) {
    EXPECT_EQ(data_file("", "data.dat"), "data.dat");
    EXPECT_EQ(data_file("/usr/share/vellumine", "kt_ba.xm"), "/usr/share/vellumine/kt_ba.xm");
    EXPECT_EQ(data_file("/opt/v/", "data.dat"), "/opt/v/data.dat");
}

// A folder path of any length the system takes, with spaces and letters
// beyond ASCII, is found; past what the system takes, the reason is its own.
TEST(DataFindLongPath, IsFoundUpToWhatTheSystemTakes) {
    char name[] = "/tmp/vellumine-data-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    fs::path deep = name;
    while (deep.string().size() < 300) deep /= "Mapp med ÅÄÖ och mellanslag";
    fs::create_directories(deep);
    std::ofstream(deep / "data.dat") << "x";
    std::ofstream(deep / "kt_ba.xm") << "x";
    std::string folder, error;
    EXPECT_TRUE(data_find(deep.string(), "", &folder, &error)) << error;
    EXPECT_EQ(folder, deep.string());

    const std::string too_long = std::string(name) + "/" + std::string(PATH_MAX, 'd');
    EXPECT_FALSE(data_find(too_long, "", &folder, &error));
    EXPECT_EQ(error, "Cannot find data.dat and kt_ba.xm in " + too_long +
                         " (given with --data)\n  data.dat: File name too long\n");
    fs::remove_all(name);
}

// Files that are there but cannot be read say so, rather than look missing.
TEST(DataFindUnreadable, NamesTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    char name[] = "/tmp/vellumine-data-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::ofstream(fs::path(name) / "data.dat") << "x";
    std::ofstream(fs::path(name) / "kt_ba.xm") << "x";
    fs::permissions(fs::path(name) / "kt_ba.xm", fs::perms::none);
    std::string folder, error;
    EXPECT_FALSE(data_find(name, "", &folder, &error));
    EXPECT_NE(error.find("  kt_ba.xm: Permission denied\n"), std::string::npos) << error;
    fs::remove_all(name);
}

// The running test program is found through /proc/self/exe.
TEST(DataExecutablePath, IsThisProgram) {
    const std::string exe = data_executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(fs::path(exe).filename(), "test_data_files");
    EXPECT_TRUE(fs::path(exe).is_absolute());
}

} // namespace
