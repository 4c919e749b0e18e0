// The registry, the file API over the host streams, the host file device and
// the memory file device, on files in a temporary folder.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/mem.h"
#include "vfs/memory_device.h"
#include "vfs/memory_device_testing.h"
#include "vfs/stdio_device.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

// These tests exercise the file API and the devices beneath it on real host files, one temporary
// folder per test. A test writes its input with put, works through the vfs_ calls or straight
// through a device's function slots, and checks the host's copy with get. The current device and
// the last failure text outlive a test: the fixture selects stdio_device before and after, plain
// Registry tests restore it themselves, and tests of the failure text read it once first to empty
// it. Table-driven suites derive from the fixture too when they need files.
class Vfs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel out of each other's
        // folders. A parameterised test's name contains a slash, as in "LettersSetReadAndWrite/0",
        // so the path can be two levels deep and needs create_directories.
        dir = fs::temp_directory_path() /
              ("vellumine-vfs-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        device_select(&stdio_device, 2);
    }
    void TearDown() override {
        vfs_device_reset();
        // TEST(Registry, SelectAndInit) expects stdio_device on entry, so a test that switched
        // devices must not leave its choice behind.
        device_select(&stdio_device, 2);
        fs::remove_all(dir);
    }
    std::string path(const char* name) { return (dir / name).string(); }
    std::string put(const char* name, const std::string& content) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // the host before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << content;
        return path(name);
    }
    // A missing file reads as an empty string, so a test that must tell missing from empty asks
    // fs::exists instead.
    std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

TEST(Registry, ListsTheThreeDevicesInOrder) {
    int n = 0;
    // The list carries its length twice: through the count and through a null entry after the last
    // device. Without somewhere to put the count, no list is given.
    device** list = device_list(&n);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(list[0]->name, "stdio_device");
    EXPECT_STREQ(list[1]->name, "vfs_device");
    EXPECT_STREQ(list[2]->name, "pfs_device");
    EXPECT_EQ(list[3], nullptr);
    EXPECT_STREQ(list[2]->parameter, "data.dat");
    EXPECT_STREQ(list[2]->version, "Version 0.01b READ only");
    EXPECT_EQ(device_list(nullptr), nullptr);
}

TEST(Registry, SelectAndInit) {
    EXPECT_EQ(device_current(), &stdio_device);
    // A refused selection keeps the current device rather than leaving none.
    EXPECT_EQ(device_select(nullptr, 2), 0);
    EXPECT_EQ(device_current(), &stdio_device);
    EXPECT_EQ(device_select(&vfs_device, 2), 1);
    EXPECT_EQ(device_current(), &vfs_device);
    EXPECT_EQ(device_init(nullptr, nullptr), 0);
    EXPECT_EQ(device_init(&stdio_device, nullptr), 1);
    EXPECT_EQ(stdio_device.flags, DEVICE_HOST_STREAM);
    EXPECT_EQ(device_init(&vfs_device, nullptr), 1);
    EXPECT_TRUE(vfs_device.flags & DEVICE_INITIALISED);
    // A plain TEST has no TearDown, so the reset and the selection are undone by hand for the
    // tests that follow.
    vfs_device_reset();
    device_select(&stdio_device, 2);
}

TEST_F(Vfs, NullFilesAnswerWithoutTouchingAnything) {
    EXPECT_EQ(vfs_tell(nullptr), -1);
    EXPECT_EQ(vfs_seek(nullptr, 0, 0), -1);
    EXPECT_EQ(vfs_close(nullptr), 0);
    // The same 0 comes back for four zero bytes, so a reader cannot detect a null file from the
    // value.
    EXPECT_EQ(vfs_read_u32(nullptr), 0u);
    EXPECT_EQ(vfs_open(nullptr, "rb"), nullptr);
}

TEST_F(Vfs, HostStreamReadsSeeksAndTells) {
    // The length is given because the content holds zero bytes; without it the string would stop
    // after 08. The last four bytes are 1.0f in little-endian order.
    std::string p =
        put("a.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00\x80\x3f", 12));
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, VFS_READ);
    EXPECT_EQ(f->size, 12u);
    EXPECT_EQ(f->handle, 0);
    EXPECT_EQ(vfs_read_u8(f), 1u);
    // The position goes from 1 back to 0, so the next read takes 01 02 as 0x0201, and the one
    // after takes 03 to 06 and leaves the position at 6.
    EXPECT_EQ(vfs_seek(f, -1, 1), 1) << "un-reading a byte";
    EXPECT_EQ(vfs_read_u16(f), 0x0201u);
    EXPECT_EQ(vfs_read_u32(f), 0x06050403u);
    EXPECT_EQ(vfs_tell(f), 6);
    // A host stream takes the sign as fseek does: 4 before the end of 12 is 8, where the float
    // starts. The memory device counts the other way.
    EXPECT_EQ(vfs_seek(f, -4, 2), 1);
    EXPECT_EQ(vfs_read_float(f), 1.0f);
    EXPECT_EQ(vfs_read_u32(f), 0u) << "past the end";
    EXPECT_EQ(vfs_seek(f, -1, 0), 0) << "the host refuses a negative position";
    EXPECT_EQ(vfs_close(f), 1);
}

TEST_F(Vfs, HostStreamNeedsAModeAndAnExistingFile) {
    std::string p = put("a.bin", "abc");
    // Only the host stream refuses a null mode; the memory device opens with one.
    EXPECT_EQ(vfs_open(p.c_str(), nullptr), nullptr);
    EXPECT_EQ(vfs_open(path("missing").c_str(), "rb"), nullptr);
}

TEST_F(Vfs, ReadCountsWholeItems) {
    std::string p = put("a.bin", "0123456789");
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[12];
    EXPECT_EQ(vfs_read(buf, 0, 5, f), 0) << "no item size, no items";
    // Ten bytes hold two whole items of 4; the 2 bytes left over are not counted.
    EXPECT_EQ(vfs_read(buf, 4, 3, f), 2);
    vfs_close(f);
}

struct mode_bits_case {
    const char* mode;
    int32_t bits;
    // Whether the size is known right after opening. It does not follow from bits: a null mode
    // sets none yet loads the file, while "wb" loads nothing and reports 0.
    bool sized;
};

std::ostream& operator<<(std::ostream& o, const mode_bits_case& c) {
    // Streaming a null char pointer is undefined, and googletest prints each parameter, so the
    // null mode gets a word of its own.
    return o << (c.mode ? c.mode : "null");
}

class VfsModeBits : public Vfs, public ::testing::WithParamInterface<mode_bits_case> {};

TEST_P(VfsModeBits, LettersSetReadAndWrite) {
    std::string p = put("m.bin", "12345");
    // The memory device opens whatever the letters, so every mode shows here.
    device_select(&vfs_device, 2);
    vfs_file* f = vfs_open(p.c_str(), GetParam().mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, GetParam().bits);
    EXPECT_EQ(f->size, GetParam().sized ? 5u : 0u);
    EXPECT_EQ(f->dev, &vfs_device);
    vfs_close(f);
}

// Here neither case nor order of the letters matters, unlike in stdio_mode_access, where "rw" and
// "wr" differ.
INSTANTIATE_TEST_SUITE_P(Letters, VfsModeBits,
                         ::testing::Values(mode_bits_case{"rb", VFS_READ, true},
                                           mode_bits_case{"RB", VFS_READ, true},
                                           mode_bits_case{"rw", VFS_READ | VFS_WRITE, true},
                                           mode_bits_case{"wr", VFS_READ | VFS_WRITE, true},
                                           mode_bits_case{"b", 0, false},
                                           mode_bits_case{"wb", VFS_WRITE, false},
                                           mode_bits_case{nullptr, 0, true}));

TEST_F(Vfs, FileKeepsTheDeviceItWasOpenedOn) {
    std::string p = put("a.bin", "abc");
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Changing the current device affects later opens only. The seek below tells the two apart: a
    // host stream answers 1 for success, the memory device 0.
    device_select(&vfs_device, 2);
    EXPECT_EQ(vfs_getc(f), 'a');
    EXPECT_EQ(vfs_seek(f, 0, 0), 1) << "still the host-stream answer";
    EXPECT_EQ(vfs_close(f), 1);
}

TEST_F(Vfs, LoadGivesTheWholeFile) {
    std::string p = put("a.bin", "whole file");
    // Starts at a value no load can give, so the 10 below must have been written by the call.
    int size = -1;
    auto* b = static_cast<char*>(vfs_load(p.c_str(), &size));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::string(b, 10), "whole file");
    mem_free(b);
    EXPECT_EQ(vfs_load(path("missing").c_str(), &size), nullptr);
    std::string e = put("empty", "");
    void* empty = vfs_load(e.c_str(), &size);
    // An empty file still yields a buffer that the caller must free, which keeps null as the sign
    // of failure alone.
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(size, 0);
    mem_free(empty);
}

// Why an open or a load failed, for the message that names the file: the
// system's words for a host file, and the name as it was asked for.
struct host_failure_case {
    // Label printed for the case when a test fails.
    const char* what;
    const char* name; // under the test's folder, where a.bin is a plain file
    const char* reason;
};

std::ostream& operator<<(std::ostream& o, const host_failure_case& c) {
    return o << c.what;
}

class VfsHostFailure : public Vfs, public ::testing::WithParamInterface<host_failure_case> {};

TEST_P(VfsHostFailure, NamesTheFileAndTheSystemsReason) {
    put("a.bin", "abc");
    const std::string p = path(GetParam().name);
    // Drops whatever an earlier test left, so the text checked below comes from this open.
    vfs_last_failure();
    EXPECT_EQ(vfs_open(p.c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(vfs_last_failure()), p + ": " + GetParam().reason);
    EXPECT_STREQ(vfs_last_failure(), "") << "reading it clears it";
    EXPECT_EQ(vfs_load(p.c_str(), nullptr), nullptr);
    EXPECT_EQ(std::string(vfs_last_failure()), p + ": " + GetParam().reason) << "through a load";
    // The memory device reads the same host file, and says the same.
    device_select(&vfs_device, 2);
    EXPECT_EQ(vfs_open(p.c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(vfs_last_failure()), p + ": " + GetParam().reason) << "memory device";
}

// The second case uses a plain file as a folder, which the system reports differently from a name
// that is not there.
INSTANTIATE_TEST_SUITE_P(
    Cases, VfsHostFailure,
    ::testing::Values(host_failure_case{"missing", "missing", "No such file or directory"},
                      host_failure_case{"through a file", "a.bin/x", "Not a directory"}));

TEST_F(Vfs, TheLastFailureWinsAndASuccessLeavesIt) {
    vfs_last_failure();
    vfs_note_failure("data/a.gif", "first");
    // Noted without a read in between, so it replaces the first text. The successful open and
    // close that follow must not clear it.
    vfs_note_failure("data/b.gif", "not a GIF picture");
    const std::string p = put("a.bin", "abc");
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    vfs_close(f);
    const char* first = vfs_last_failure();
    EXPECT_STREQ(first, "data/b.gif: not a GIF picture");
    EXPECT_STREQ(vfs_last_failure(), "");
}

// A device that promises ten bytes and gives four, or refuses without a word.
namespace short_device {
// Shared switch for open; a test sets it before opening.
int refuse = 0;
int open(const char*, const char*, int) {
    // Refuses without calling vfs_note_failure, so any text found afterwards was supplied by the
    // caller.
    return refuse ? -1 : 1;
}
int close(int) {
    return 1;
}
int read(int, void* dst, int count) {
    // At most 4 bytes per call, but never an end: repeated calls would fill the promised ten as 4,
    // 4 and 2. The "4 of 10" expected below therefore shows that vfs_load gives up at the first
    // short read.
    const int n = count < 4 ? count : 4;
    std::memset(dst, 'x', static_cast<size_t>(n));
    return n;
}
int write(int, const void*, int) {
    return -1;
}
int control(int, int32_t code) {
    // Only the size question gets a real answer; every other code, seeks included, gets 0.
    return code == VFS_CTL_SIZE ? 10 : 0;
}
int spare() {
    return 1;
}
int init(void*) {
    return 1;
}
// Initialised by position, so the order must follow the members of device. Inside this namespace
// open, close, read and write mean the functions above, not the system calls of the same names.
device record = {"short", "",    "",      "",    DEVICE_SLOTS, open, close,
                 read,    write, control, spare, init,         spare};
} // namespace short_device

TEST_F(Vfs, ALoadCutShortFailsAndSaysSo) {
    device_select(&short_device::record, 2);
    short_device::refuse = 0;
    vfs_last_failure();
    int size = -1;
    // No partial buffer is handed out: the four bytes that did arrive are lost to the caller.
    EXPECT_EQ(vfs_load("data/cut.bin", &size), nullptr);
    EXPECT_STREQ(vfs_last_failure(), "data/cut.bin: short read (4 of 10 bytes)");
}

TEST_F(Vfs, ADeviceThatRefusesSilentlyStillLeavesTheName) {
    device_select(&short_device::record, 2);
    short_device::refuse = 1;
    vfs_last_failure();
    EXPECT_EQ(vfs_open("data/any.bin", "rb"), nullptr);
    // With nothing noted by the device, the API adds a general reason so that the message still
    // names the file.
    EXPECT_STREQ(vfs_last_failure(), "data/any.bin: refused by the device");
    short_device::refuse = 0;
}

struct access_case {
    const char* mode;
    int access;
    bool binary;
};

std::ostream& operator<<(std::ostream& o, const access_case& c) {
    return o << (c.mode ? c.mode : "null");
}

class StdioAccess : public ::testing::TestWithParam<access_case> {};

TEST_P(StdioAccess, MapsModeLetters) {
    stdio_access a = stdio_mode_access(GetParam().mode);
    EXPECT_EQ(a.access, GetParam().access);
    EXPECT_EQ(a.binary, GetParam().binary);
    EXPECT_TRUE(stdio_open_flags(GetParam().mode) & O_CREAT);
    // O_RDONLY is 0 on this platform and cannot be tested as a bit, so the access part is masked
    // out and compared whole. O_CREAT is expected for every mode, reading included.
    EXPECT_EQ(stdio_open_flags(GetParam().mode) & O_ACCMODE, GetParam().access);
}

// Position counts: "rb" is binary but "br" is not, and "wr" gives both directions while "rw" gives
// writing only. A null mode means read-write, an empty one read-only.
INSTANTIATE_TEST_SUITE_P(
    Letters, StdioAccess,
    ::testing::Values(access_case{nullptr, O_RDWR, false}, access_case{"rb", O_RDONLY, true},
                      access_case{"wb", O_WRONLY, true}, access_case{"wr", O_RDWR, false},
                      access_case{"rw", O_WRONLY, false}, access_case{"br", O_RDONLY, false},
                      access_case{"WB", O_WRONLY, true}, access_case{"", O_RDONLY, false},
                      access_case{"rr", O_RDONLY, false}, access_case{"t+", O_RDONLY, false}));

TEST_F(Vfs, StdioOpenCreatesOwnerReadWrite) {
    std::string p = path("new");
    // The slot returns a real descriptor, which is why the system's write can use it directly.
    int fd = stdio_device.open(p.c_str(), nullptr, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), 1) << "a null mode opens read-write";
    EXPECT_EQ(stdio_device.close(fd), 1);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask strips the file type bits. A umask can only clear permissions, and the usual ones
    // leave the owner's alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Creating covers the file itself, not the folders leading to it.
    EXPECT_LT(stdio_device.open(path("no/such/dir").c_str(), "rb", 0), 0);
}

// The memory device.

int md_open(const std::string& p, const char* mode) {
    // Bypasses vfs_open, so tests see the device's own answers: a handle from 1 up, or -1.
    return vfs_device.open(p.c_str(), mode, 0);
}

TEST_F(Vfs, MemoryDeviceWritesBackOnClose) {
    std::string p = path("out.bin");
    int h = md_open(p, "wb");
    ASSERT_GE(h, 1);
    std::vector<uint8_t> src(5000);
    // The pattern repeats only every 256 bytes, so a block lost or misplaced by any other distance
    // shows in the comparison.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13);
    EXPECT_EQ(vfs_device.write(h, src.data(), 5000), 5000);
    EXPECT_FALSE(fs::exists(p)) << "the host copy changes only at close";
    char c;
    EXPECT_EQ(vfs_device.read(h, &c, 1), 0) << "at the end";
    EXPECT_EQ(vfs_device.close(h), 1);
    EXPECT_EQ(get(p), std::string(src.begin(), src.end()));
}

TEST_F(Vfs, MemoryDeviceLeavesUnwrittenFilesAlone) {
    std::string p = path("untouched");
    int h = md_open(p, "w");
    ASSERT_GE(h, 1) << "nothing is loaded for writing";
    // Closing writes back only what was written to; an open for writing alone creates no host
    // file.
    EXPECT_EQ(vfs_device.close(h), 1);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(md_open(p, "r"), -1) << "reading needs the file";
    // The first close gave the handle up and the failed open did not take it over, so a second
    // close finds nothing and answers 0.
    EXPECT_EQ(vfs_device.close(h), 0);
}

TEST_F(Vfs, MemoryDeviceKeepsLoadedBytesAroundWrites) {
    std::string p = put("rw.bin", "0123456789");
    int h = md_open(p, "rwb");
    ASSERT_GE(h, 1);
    // Overwrite in the middle: the size stays.
    vfs_device.control(h, VFS_CTL_SEEK_SET);
    // A seek takes two control calls: the first names the origin, the second passes the offset in
    // place of a code. Any call between them would be taken for the offset.
    vfs_device.control(h, 4);
    EXPECT_EQ(vfs_device.write(h, "abc", 3), 3);
    EXPECT_EQ(vfs_device.control(h, VFS_CTL_SIZE), 10);
    EXPECT_EQ(vfs_device.control(h, VFS_CTL_TELL), 7);
    // Across the end: the size grows by what lies past it.
    std::string tail(3000, 't');
    EXPECT_EQ(vfs_device.write(h, tail.data(), 3000), 3000);
    // Writing 3000 bytes from position 7 ends at 3007, so the size grows by 2997; the old bytes 7
    // to 9 are overwritten.
    EXPECT_EQ(vfs_device.control(h, VFS_CTL_SIZE), 3007);
    vfs_device.control(h, VFS_CTL_SEEK_SET);
    vfs_device.control(h, 0);
    char head[8] = {};
    EXPECT_EQ(vfs_device.read(h, head, 8), 8);
    // Four loaded bytes, the three from the first write, then the first of the tail.
    EXPECT_EQ(std::string(head, 8), "0123abct");
    EXPECT_EQ(vfs_device.close(h), 1);
    EXPECT_EQ(get(p), "0123abc" + tail);
}

TEST_F(Vfs, MemoryDeviceWriteIntoAnEmptyLoadedFile) {
    std::string p = put("empty", "");
    int h = md_open(p, "rw");
    ASSERT_GE(h, 1);
    EXPECT_EQ(vfs_device.write(h, "xyz", 3), 3);
    EXPECT_EQ(vfs_device.close(h), 1);
    EXPECT_EQ(get(p), "xyz");
}

TEST_F(Vfs, MemoryDeviceWriteTooLargeChangesNothing) {
    std::string p = put("big", "keep");
    int h = md_open(p, "rw");
    ASSERT_GE(h, 1);
    vfs_device.control(h, VFS_CTL_SEEK_SET);
    // From position 2, adding INT_MAX passes the range of int, so a plain sum of position and
    // count would wrap.
    vfs_device.control(h, 2);
    // Refused before a byte of the source is touched.
    EXPECT_EQ(vfs_device.write(h, "", INT_MAX), -3);
    EXPECT_EQ(vfs_device.control(h, VFS_CTL_SIZE), 4);
    EXPECT_EQ(vfs_device.control(h, VFS_CTL_TELL), 2);
    EXPECT_EQ(vfs_device.close(h), 1);
    EXPECT_EQ(get(p), "keep");
}

struct md_mode_case {
    const char* mode;
    int read;  // answer to a 1-byte read at the start of a loaded 3-byte file
    int write; // answer to a 1-byte write
};

std::ostream& operator<<(std::ostream& o, const md_mode_case& c) {
    return o << (c.mode ? c.mode : "null");
}

class MemoryDeviceMode : public Vfs, public ::testing::WithParamInterface<md_mode_case> {};

TEST_P(MemoryDeviceMode, LettersDecideWhatIsAllowed) {
    std::string p = put("m", "abc");
    int h = md_open(p, GetParam().mode);
    ASSERT_GE(h, 1);
    char c;
    // A mode that loaded nothing is not refused a read; it gets 0, as at the end of a file.
    // Writing without the letter is refused with -2.
    EXPECT_EQ(vfs_device.read(h, &c, 1), GetParam().read);
    EXPECT_EQ(vfs_device.write(h, "z", 1), GetParam().write);
    vfs_device.close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, MemoryDeviceMode,
    ::testing::Values(md_mode_case{"rb", 1, -2}, md_mode_case{"br", 1, -2},
                      md_mode_case{"rwb", 1, 1}, md_mode_case{"wr", 1, 1},
                      md_mode_case{nullptr, 1, 1}, md_mode_case{"wb", 0, 1},
                      // Nothing loaded and no write letter: reads find the end.
                      md_mode_case{"bt", 0, -2}));

struct md_seek_case {
    // Position set from the start of the 100-byte file before the seek under test.
    int start;
    // 0 counts from the start, 1 from the current position, 2 back from the end.
    int origin;
    int offset;
    int expect;
};

std::ostream& operator<<(std::ostream& o, const md_seek_case& c) {
    return o << "at " << c.start << " origin " << c.origin << " by " << c.offset;
}

class MemoryDeviceSeek : public Vfs, public ::testing::WithParamInterface<md_seek_case> {};

TEST_P(MemoryDeviceSeek, EndOffsetCountsBack) {
    std::string p = put("h", std::string(100, 'h'));
    device_select(&vfs_device, 2);
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const md_seek_case& c = GetParam();
    vfs_seek(f, c.start, 0);
    // The answer is 0 even when the target was out of range, so only vfs_tell shows where the seek
    // landed.
    EXPECT_EQ(vfs_seek(f, c.offset, c.origin), 0);
    EXPECT_EQ(vfs_tell(f), c.expect);
    vfs_close(f);
}

// Results are held within 0 to 100. From the end, 3 gives 97, -3 would give 103 and stops at 100,
// and 101 would give -1 and stops at 0. INT_MIN has no positive counterpart in int, so it checks
// that the subtraction does not wrap.
INSTANTIATE_TEST_SUITE_P(Positions, MemoryDeviceSeek,
                         ::testing::Values(md_seek_case{0, 2, 3, 97}, md_seek_case{0, 2, -3, 100},
                                           md_seek_case{0, 2, 101, 0}, md_seek_case{5, 1, -1, 4},
                                           md_seek_case{5, 1, -6, 0}, md_seek_case{0, 0, 150, 100},
                                           md_seek_case{0, 2, INT_MIN, 100}));

TEST_F(Vfs, MemoryDeviceReadsAcrossTheEnd) {
    std::string p = put("h", std::string(100, 'h'));
    device_select(&vfs_device, 2);
    vfs_file* f = vfs_open(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[100];
    vfs_seek(f, 10, 2); // 10 back from the end
    // From position 90 only 10 of the 100 bytes asked for exist; further reads give 0 rather than
    // an error.
    EXPECT_EQ(vfs_read(buf, 1, 100, f), 10);
    EXPECT_EQ(vfs_read(buf, 1, 100, f), 0);
    EXPECT_EQ(vfs_read_u32(f), 0u);
    vfs_close(f);
}

} // namespace
