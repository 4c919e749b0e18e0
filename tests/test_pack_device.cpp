// The pack device over small packs written here with zlib.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

namespace {

// compressBound gives the largest size the stream can need. compress2 takes that capacity in n and
// hands back the real length through it, so the resize must follow the call.
bytes deflate(const std::string& s) {
    uLongf n = compressBound(s.size());
    bytes out(n);
    compress2(out.data(), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 9);
    out.resize(n);
    return out;
}

void put32(bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The two defaulted members let a case make the directory disagree with its data. Because
// unpacked_size is 64 bits wide, a claim of 0xffffffff stays distinct from the -1 that means no
// claim.
struct entry {
    std::string name;
    std::string content;
    bytes packed = {};          // the zlib stream; deflate(content) when empty
    int64_t unpacked_size = -1; // the directory's claim; content.size() when negative
};

// Entry data first, then the directory, then the trailer.
bytes make_pack(const std::vector<entry>& entries) {
    bytes pack, dir;
    for (const entry& e : entries) {
        bytes z = e.packed.empty() ? deflate(e.content) : e.packed;
        // pack.size() is read before the stream is appended, so it is the stream's own start. A
        // record is four 32-bit fields (data offset, unpacked size, packed size, zero) followed by
        // the name and its zero byte: "dup.txt" takes 16 + 7 + 1 = 24 bytes.
        put32(dir, static_cast<uint32_t>(pack.size()));
        put32(dir, static_cast<uint32_t>(e.unpacked_size < 0 ? e.content.size() : e.unpacked_size));
        put32(dir, static_cast<uint32_t>(z.size()));
        put32(dir, 0);
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        dir.push_back(0);
        pack.insert(pack.end(), z.begin(), z.end());
    }
    // Read before the directory is appended, since this is where it will begin. The trailer after
    // it is 12 bytes: a zero, the record count and this offset.
    uint32_t dir_offset = static_cast<uint32_t>(pack.size());
    pack.insert(pack.end(), dir.begin(), dir.end());
    put32(pack, 0);
    put32(pack, static_cast<uint32_t>(entries.size()));
    put32(pack, dir_offset);
    return pack;
}

// Runs each test in a folder of its own with the pack device selected, because pfs_device and the
// device selection are global. A test writes a pack, has device_init read its directory, then
// reads through vfs_open or straight through pfs_device. An init attempt is remembered, so a test
// that changes the pack afterwards must call pfs_device_reset before the next init.
class PackDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vellumine-pack-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Names of parameterised tests contain a slash, as in InitFails/0, so the path can be more
        // than one level deep.
        fs::create_directories(dir);
        fs::current_path(dir);
        pfs_device_reset();
        pfs_device.parameter = "test.dat";
        device_select(&pfs_device, 2);
    }
    void TearDown() override {
        pfs_device_reset();
        pfs_device.parameter = "data.dat";
        device_select(&stdio_device, 2);
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    void write(const bytes& b, const char* name = "test.dat") {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the device opens it.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    int init(const bytes& b) {
        write(b);
        return device_init(&pfs_device, nullptr);
    }
    // Failures come back as marker strings, so a caller can compare the result in one EXPECT_EQ
    // and see in its output which step failed.
    std::string read_all(const char* name) {
        vfs_file* f = vfs_open(name, "rb");
        if (!f) return "<no file>";
        std::string s(vfs_size(f), '?');
        int n = vfs_read(s.data(), 1, static_cast<int>(s.size()), f);
        vfs_close(f);
        return n == static_cast<int>(s.size()) ? s : "<short read>";
    }
    fs::path dir;
};

const std::vector<entry> demo_entries = {
    {.name = "intro/logo.gif", .content = "GIF89a logo"},
    {.name = "dup.txt", .content = "first"},
    {.name = "DUP.TXT", .content = "second"},
    {.name = "oldstyle.pcx", .content = std::string(300, 'p')},
};

struct lookup_case {
    const char* open_as;
    const char* expect; // null: the open fails
};

std::ostream& operator<<(std::ostream& o, const lookup_case& c) {
    return o << c.open_as;
}

class PackLookup : public PackDevice, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(PackLookup, FindsEntriesByTheRestOfThePath) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    const lookup_case& c = GetParam();
    vfs_file* f = vfs_open(c.open_as, "rb");
    if (!c.expect) {
        EXPECT_EQ(f, nullptr);
        return;
    }
    vfs_close(f);
    EXPECT_EQ(read_all(c.open_as), c.expect);
}

// The path loses everything up to its first separator, slash or backslash, and what is left must
// match a whole stored name, case aside. "/intro/logo.gif" loses an empty component and matches;
// "data//intro/logo.gif" leaves "/intro/logo.gif" and does not.
INSTANTIATE_TEST_SUITE_P(Names, PackLookup,
                         ::testing::Values(lookup_case{"data/intro/logo.gif", "GIF89a logo"},
                                           lookup_case{"DATA/INTRO/LOGO.GIF", "GIF89a logo"},
                                           lookup_case{"anything/intro/logo.gif", "GIF89a logo"},
                                           lookup_case{"data\\intro\\logo.gif", "GIF89a logo"},
                                           lookup_case{"data\\Intro/Logo.Gif", "GIF89a logo"},
                                           lookup_case{"/intro/logo.gif", "GIF89a logo"},
                                           // The earlier of two names differing only in case wins.
                                           lookup_case{"data/DUP.txt", "first"},
                                           // Without a separator there is nothing left to look up.
                                           lookup_case{"oldstyle.pcx", nullptr},
                                           // The first component is dropped whatever it is.
                                           lookup_case{"intro/logo.gif", nullptr},
                                           lookup_case{"data//intro/logo.gif", nullptr},
                                           lookup_case{"data/./intro/logo.gif", nullptr},
                                           lookup_case{"data/intro/logo.gi", nullptr},
                                           lookup_case{"data/intro/logo.gif2", nullptr},
                                           lookup_case{"data/", nullptr}));

TEST_F(PackDevice, LongContentSurvivesTheRoundTrip) {
    std::string big;
    // Steps of 7 run through all 256 byte values, and i / 251 shifts the run by one every 251
    // bytes, so a block that is repeated or misplaced is likely to show up.
    for (int i = 0; i < 100000; ++i) big.push_back(static_cast<char>(i * 7 + i / 251));
    ASSERT_EQ(init(make_pack({{.name = "big.bin", .content = big}})), 1);
    EXPECT_EQ(read_all("data/big.bin"), big);
}

TEST_F(PackDevice, EachOpenHasItsOwnCopyAndPosition) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    vfs_file* a = vfs_open("data/intro/logo.gif", "rb");
    vfs_file* b = vfs_open("data/intro/logo.gif", "rb");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->handle, b->handle);
    char buf[6] = {};
    EXPECT_EQ(vfs_read(buf, 1, 6, a), 6);
    EXPECT_EQ(vfs_tell(a), 6);
    EXPECT_EQ(vfs_tell(b), 0);
    EXPECT_EQ(vfs_getc(b), 'G');
    vfs_close(a);
    vfs_close(b);
}

struct mode_case {
    const char* mode;
    int first_read; // the device's answer to a 4-byte read at the start
};

std::ostream& operator<<(std::ostream& o, const mode_case& c) {
    return o << (c.mode ? c.mode : "null");
}

class PackMode : public PackDevice, public ::testing::WithParamInterface<mode_case> {};

// Calls the device directly, since the distinction is in its return codes: read gives -2 on an
// open handle whose mode has no read letter, while write gives -1 in each mode.
TEST_P(PackMode, OnlyTheReadLetterAllowsReading) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    int h = pfs_device.open("data/oldstyle.pcx", GetParam().mode, 0);
    ASSERT_GE(h, 1) << "every mode opens";
    char buf[4];
    EXPECT_EQ(pfs_device.read(h, buf, 4), GetParam().first_read);
    EXPECT_EQ(pfs_device.write(h, buf, 4), -1) << "the device is read-only";
    EXPECT_EQ(pfs_device.close(h), 1);
    EXPECT_EQ(pfs_device.close(h), 0) << "a second close finds nothing open";
}

// The letter r counts wherever it stands and in either case, so "br" and "wr" both read. A null
// mode reads too.
INSTANTIATE_TEST_SUITE_P(Letters, PackMode,
                         ::testing::Values(mode_case{"rb", 4}, mode_case{"br", 4},
                                           mode_case{"RB", 4}, mode_case{nullptr, 4},
                                           mode_case{"wb", -2}, mode_case{"w", -2},
                                           mode_case{"b", -2}, mode_case{"wr", 4}));

TEST_F(PackDevice, ReadsStopAtTheEnd) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    vfs_file* f = vfs_open("data/oldstyle.pcx", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_size(f), 300u);
    char buf[100];
    vfs_seek(f, 290, 0);
    EXPECT_EQ(pfs_device.read(f->handle, buf, 100), 10);
    EXPECT_EQ(pfs_device.read(f->handle, buf, 100), 0);
    // Whole items only: 10 bytes left give two 4-byte items.
    vfs_seek(f, 290, 0);
    EXPECT_EQ(vfs_read(buf, 4, 3, f), 2);
    // Two items are 8 bytes, yet the position is 300 and not 298: the 2 bytes of the unfinished
    // item are used up as well.
    EXPECT_EQ(vfs_tell(f), 300);
    vfs_close(f);
}

TEST_F(PackDevice, SingleValuesPastTheEndReadAsZero) {
    ASSERT_EQ(init(make_pack({{.name = "v.bin", .content = "\xff\xff\xff\xff\xff\xff\xff"}})), 1);
    vfs_file* f = vfs_open("data/v.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_read_u32(f), 0xffffffffu);
    EXPECT_EQ(vfs_read_u32(f), 0u) << "3 bytes left: no whole value";
    vfs_seek(f, -1, 2);
    EXPECT_EQ(vfs_read_u16(f), 0u) << "1 byte left";
    // The 2-byte read used up the last byte although it returned 0; had it left the position at 6,
    // this would read 0xff.
    EXPECT_EQ(vfs_read_u8(f), 0u);
    EXPECT_EQ(vfs_getc(f), 0);
    EXPECT_EQ(vfs_read_float(f), 0.0f);
    vfs_close(f);
}

// origin 0 counts from the start, 1 from the current position and 2 from the end. expect is the
// position told after the seek, which is made from start.
struct seek_case {
    int start;
    int origin;
    int offset;
    int expect;
};

std::ostream& operator<<(std::ostream& o, const seek_case& c) {
    return o << "at " << c.start << " origin " << c.origin << " by " << c.offset;
}

class PackSeek : public PackDevice, public ::testing::WithParamInterface<seek_case> {};

TEST_P(PackSeek, ClampsIntoTheFile) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1); // oldstyle.pcx: 300 bytes
    vfs_file* f = vfs_open("data/oldstyle.pcx", "rb");
    ASSERT_NE(f, nullptr);
    const seek_case& c = GetParam();
    vfs_seek(f, c.start, 0);
    EXPECT_EQ(vfs_seek(f, c.offset, c.origin), 0);
    EXPECT_EQ(vfs_tell(f), c.expect);
    vfs_close(f);
}

// The size is 300: at 5, a step of -10 aims at -5 and gives 0, and 3 past the end gives 300. From
// 299 a step of INT_MAX does not fit in 32 bits, so a plain int sum would overflow before it could
// be clamped.
INSTANTIATE_TEST_SUITE_P(
    Positions, PackSeek,
    ::testing::Values(seek_case{5, 1, -1, 4}, seek_case{5, 1, -10, 0}, seek_case{5, 1, 300, 300},
                      seek_case{0, 0, 307, 300}, seek_case{9, 0, -1, 0}, seek_case{0, 2, -3, 297},
                      seek_case{0, 2, 3, 300}, seek_case{0, 2, INT_MIN, 0},
                      seek_case{299, 1, INT_MAX, 300},
                      seek_case{0, 7, 12, 12} /* unknown origin: from the start */));

TEST_F(PackDevice, PendingSeekBelongsToItsDevice) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    int h = pfs_device.open("data/oldstyle.pcx", "rb", 0);
    // A seek through control takes two calls: this code, then a call whose code argument is the
    // offset. That is why 42 below is a position and not a code.
    EXPECT_EQ(pfs_device.control(h, VFS_CTL_SET), 1);
    // Another device's control call does not take this device's offset.
    EXPECT_EQ(vfs_device.control(1, 5), -1);
    EXPECT_EQ(pfs_device.control(h, 42), -2);
    EXPECT_EQ(pfs_device.control(h, VFS_CTL_TELL), 42);
    EXPECT_EQ(pfs_device.control(h, VFS_CTL_EOF), 0);
    EXPECT_EQ(pfs_device.control(h, VFS_CTL_SEEK_END), -2);
    EXPECT_EQ(pfs_device.control(h, 0), -2);
    EXPECT_EQ(pfs_device.control(h, VFS_CTL_EOF), 1);
    // Unknown codes get the same -2 as a finished seek, so a caller cannot tell the two apart by
    // the result.
    EXPECT_EQ(pfs_device.control(h, 12345), -2) << "unknown code";
    EXPECT_EQ(pfs_device.control(h + 1, VFS_CTL_TELL), -1) << "handle not open";
    pfs_device.close(h);
}

TEST_F(PackDevice, All511SlotsThenNoMore) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    std::vector<int> handles;
    // Handles run from 1 to 511, so 0 and 512 are outside the table. One open more gets -1 from
    // the device and null from vfs_open.
    for (int i = 0; i < 511; ++i) handles.push_back(pfs_device.open("d/dup.txt", "rb", 0));
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 511);
    EXPECT_EQ(pfs_device.open("d/dup.txt", "rb", 0), -1);
    EXPECT_EQ(vfs_open("d/dup.txt", "rb"), nullptr);
    // A closed slot is the lowest free one again.
    EXPECT_EQ(pfs_device.close(200), 1);
    EXPECT_EQ(pfs_device.open("d/dup.txt", "rb", 0), 200);
    for (int h : handles) EXPECT_EQ(pfs_device.close(h), 1);
    EXPECT_EQ(pfs_device.close(0), 0);
    EXPECT_EQ(pfs_device.close(512), 0);
    EXPECT_EQ(pfs_device.read(-3, nullptr, 1), -1);
}

TEST_F(PackDevice, StreamLongerThanItsEntryDoesNotOpen) {
    // The stream holds 10 bytes and the directory claims 9. Extra output fails the open instead of
    // being cut off, and the next entry is not affected.
    ASSERT_EQ(init(make_pack({{.name = "long", .content = "0123456789", .unpacked_size = 9},
                              {.name = "ok", .content = "x"}})),
              1);
    EXPECT_EQ(vfs_open("d/long", "rb"), nullptr);
    EXPECT_EQ(read_all("d/ok"), "x");
}

TEST_F(PackDevice, StreamShorterThanItsEntryEndsInZeros) {
    ASSERT_EQ(init(make_pack({{.name = "short", .content = "abc", .unpacked_size = 8}})), 1);
    // The size is the directory's 8, and the 5 bytes the stream does not supply read as zeros. The
    // explicit length keeps std::string from stopping at the first zero.
    EXPECT_EQ(read_all("d/short"), std::string("abc\0\0\0\0\0", 8));
}

TEST_F(PackDevice, EmptyEntryOpensEmpty) {
    ASSERT_EQ(init(make_pack({{.name = "empty", .content = ""}})), 1);
    vfs_file* f = vfs_open("d/empty", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_size(f), 0u);
    EXPECT_EQ(vfs_read_u8(f), 0u);
    vfs_close(f);
}

struct bad_entry_case {
    const char* what;
    entry e;
};

std::ostream& operator<<(std::ostream& o, const bad_entry_case& c) {
    return o << c.what;
}

class PackBadEntry : public PackDevice, public ::testing::WithParamInterface<bad_entry_case> {};

// Damage inside an entry does not fail init; it surfaces when that entry is opened. The sound
// entry behind it shows that the directory walk got past the bad record.
TEST_P(PackBadEntry, FailsItsOpenOnly) {
    std::vector<entry> entries = {GetParam().e, {.name = "good", .content = "fine"}};
    ASSERT_EQ(init(make_pack(entries)), 1);
    EXPECT_EQ(pfs_device.open("d/bad", "rb", 0), -1) << GetParam().what;
    EXPECT_EQ(read_all("d/good"), "fine");
}

bytes corrupt(bytes z) {
    z[z.size() / 2] ^= 0x55;
    z.back() ^= 1; // the Adler-32 check catches what the inflate does not
    return z;
}

bytes truncated(bytes z) {
    // A zlib stream ends in a 4-byte checksum. Dropping 3 bytes leaves the compressed data whole
    // but the check incomplete, and that alone must fail the open.
    z.resize(z.size() - 3);
    return z;
}

// 0x7fff0000 still fits a signed 32-bit size, but deflate expands by little more than 1000 to 1,
// so the few bytes that hold "a" cannot reach it. 0xffffffff would be -1 as a signed 32-bit
// number.
INSTANTIATE_TEST_SUITE_P(
    Entries, PackBadEntry,
    ::testing::Values(bad_entry_case{"corrupt stream",
                                     {.name = "bad",
                                      .content = std::string(500, 'z'),
                                      .packed = corrupt(deflate(std::string(500, 'z')))}},
                      bad_entry_case{"raw bytes, not zlib",
                                     {.name = "bad", .content = "abc", .packed = {1, 2, 3}}},
                      bad_entry_case{"truncated stream",
                                     {.name = "bad",
                                      .content = "hello hello hello",
                                      .packed = truncated(deflate("hello hello hello"))}},
                      bad_entry_case{"size no stream of its length reaches",
                                     {.name = "bad", .content = "a", .unpacked_size = 0x7fff0000}},
                      bad_entry_case{
                          "size beyond 2 GiB",
                          {.name = "bad", .content = "a", .unpacked_size = 0xffffffff}}));

TEST_F(PackDevice, EntryDataOutsideThePackDoesNotOpen) {
    bytes p = make_pack({{.name = "bad", .content = "hello"}, {.name = "good", .content = "fine"}});
    // First record: data offset far out, then a packed size that runs past the end.
    uint32_t dir = p[p.size() - 4] | p[p.size() - 3] << 8;
    // Byte 3 is the top byte of the data offset: 0x40 there makes it 0x40000000, 1 GiB into a pack
    // of under a hundred bytes.
    p[dir + 3] = 0x40;
    ASSERT_EQ(init(p), 1);
    EXPECT_EQ(pfs_device.open("d/bad", "rb", 0), -1);
    // The bad entry comes first, so its true offset is 0 and this restores it. Bytes 8 and 9 are
    // the low half of the packed size, which becomes 65535.
    p[dir + 3] = 0;
    p[dir + 8] = 0xff;
    p[dir + 9] = 0xff;
    pfs_device_reset();
    ASSERT_EQ(init(p), 1);
    EXPECT_EQ(pfs_device.open("d/bad", "rb", 0), -1);
    p[dir + 8] = p[dir + 9] = 0;
    pfs_device_reset();
    ASSERT_EQ(init(p), 1);
    EXPECT_EQ(pfs_device.open("d/bad", "rb", 0), -1) << "no compressed data";
    EXPECT_EQ(read_all("d/good"), "fine");
}

// A damaged directory fails the whole init and leaves the device empty.
struct damage_case {
    const char* what;
    bytes (*make)();
};

bytes trailer(uint32_t count, uint32_t offset, bytes before = {}) {
    put32(before, 0);
    put32(before, count);
    put32(before, offset);
    return before;
}

// One record at offset 0 whose four fields are all zero, so the cases built from it differ in the
// name alone.
bytes with_name(const std::string& name, bool terminated) {
    bytes b(16, 0);
    b.insert(b.end(), name.begin(), name.end());
    if (terminated) b.push_back(0);
    return trailer(1, 0, b);
}

std::ostream& operator<<(std::ostream& o, const damage_case& c) {
    return o << c.what;
}

class PackDamage : public PackDevice, public ::testing::WithParamInterface<damage_case> {};

TEST_P(PackDamage, InitFails) {
    EXPECT_EQ(init(GetParam().make()), 0) << GetParam().what;
    EXPECT_EQ(pfs_directory(), nullptr);
    EXPECT_EQ(vfs_open("data/a", "rb"), nullptr);
    // A failed init is not tried again, even once the pack is sound.
    write(make_pack({{.name = "a", .content = "a"}}));
    // The 1 says that init has been attempted before, not that a pack is loaded: the open below
    // still fails.
    EXPECT_EQ(device_init(&pfs_device, nullptr), 1);
    EXPECT_EQ(vfs_open("data/a", "rb"), nullptr);
}

// 11 bytes is one short of a trailer, and offset 13 lies past a 12-byte file. In 32 bits, offset
// 0xfffffff0 plus a 16-byte record wraps to 0, so a bounds check built on that sum would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Directories, PackDamage,
    ::testing::Values(
        damage_case{"empty file", [] { return bytes{}; }},
        damage_case{"shorter than the trailer", [] { return bytes(11, 0); }},
        damage_case{"directory offset past the end", [] { return trailer(0, 13); }},
        damage_case{"directory offset far out", [] { return trailer(1, 0xfffffff0); }},
        damage_case{"more records than bytes", [] { return trailer(0xffffffff, 0); }},
        damage_case{"records run into the trailer",
                    [] {
                        bytes p = make_pack({{.name = "a", .content = "a"}});
                        // The low byte of the record count, now 2 for a single record, so the
                        // second would start where the trailer begins.
                        p[p.size() - 8] = 2;
                        return p;
                    }},
        damage_case{"name without its zero byte", [] { return with_name("abc", false); }},
        damage_case{"name of 256 bytes", [] { return with_name(std::string(256, 'n'), true); }},
        damage_case{"name longer than what is left",
                    [] { return with_name(std::string(300, 'n'), false); }}));

TEST_F(PackDevice, NameOf255BytesIsAccepted) {
    // 255 is the longest name taken; with its zero byte it fills 256.
    std::string name(255, 'n');
    ASSERT_EQ(init(make_pack({{.name = name, .content = "long name"}})), 1);
    EXPECT_EQ(read_all(("d/" + name).c_str()), "long name");
}

TEST_F(PackDevice, EmptyDirectoryOpensNothing) {
    // No records at offset 0 is a valid, empty pack, so init succeeds and the lookup is what
    // fails.
    EXPECT_EQ(init(trailer(0, 0)), 1);
    EXPECT_EQ(vfs_open("data/a", "rb"), nullptr);
}

TEST_F(PackDevice, MissingPackFailsInit) {
    EXPECT_EQ(device_init(&pfs_device, nullptr), 0);
}

// A failed init says why, in the system's words where it has them; a FIFO in
// the pack's place is refused at once rather than waited on.
struct init_failure_case {
    // Also used as the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    void (*make)(const fs::path& pack);
    const char* reason;
};

class PackInitFailure : public PackDevice,
                        public ::testing::WithParamInterface<init_failure_case> {};

TEST_P(PackInitFailure, SaysWhy) {
    // Goes around the fixture's init, which would write a pack to the path that make has just
    // prepared.
    GetParam().make(dir / "test.dat");
    EXPECT_EQ(device_init(&pfs_device, nullptr), 0);
    EXPECT_STREQ(pfs_init_failure(), GetParam().reason);
}

// The first reason is the system's text for a missing file, the others are the device's own.
// Opening a FIFO for reading normally blocks until a writer comes, so the file type has to be
// found without waiting. "not a pack" is 10 bytes, too short for the 12-byte trailer.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PackInitFailure,
    ::testing::Values(
        init_failure_case{"Missing", [](const fs::path&) {}, "No such file or directory"},
        init_failure_case{"Folder", [](const fs::path& p) { fs::create_directory(p); },
                          "not a regular file"},
        init_failure_case{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                          "not a regular file"},
        init_failure_case{"NotAPack", [](const fs::path& p) { std::ofstream(p) << "not a pack"; },
                          "not a pack, or a damaged one (its trailer or directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackDevice, InitThatWorksLeavesNoReason) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    EXPECT_STREQ(pfs_init_failure(), "");
}

TEST_F(PackDevice, FirstOpenInitialisesTheDevice) {
    write(make_pack(demo_entries));
    // No device_init call comes before this; the open inside read_all brings it about, and the
    // flag below records it.
    EXPECT_EQ(read_all("data/dup.txt"), "first");
    EXPECT_TRUE(pfs_device.flags & DEVICE_INITIALISED);
}

// A pack under a deep folder whose name has spaces and letters beyond ASCII:
// the host path is the system's business, not a buffer's.
TEST_F(PackDevice, PackUnderALongFolderPathOpens) {
    // Many short components add up to 300 bytes, since a single name of that length would pass the
    // usual 255-byte limit on file names.
    fs::path deep = dir;
    while (deep.string().size() < 300) deep /= "Mapp med ÅÄÖ och mellanslag";
    fs::create_directories(deep);
    const bytes pack = make_pack(demo_entries);
    std::ofstream(deep / "data.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
    const std::string path = (deep / "data.dat").string();
    ASSERT_GT(path.size(), 300u);
    pfs_device.parameter = path.c_str();
    ASSERT_EQ(device_init(&pfs_device, nullptr), 1);
    EXPECT_EQ(read_all("data/intro/logo.gif"), "GIF89a logo");
}

// Past what the system takes in one path, init fails as for a missing pack,
// without reading or copying beyond its buffer.
TEST_F(PackDevice, PathLongerThanTheSystemTakesFailsInit) {
    const std::string path = std::string(PATH_MAX + 10, 'a');
    pfs_device.parameter = path.c_str();
    EXPECT_EQ(device_init(&pfs_device, nullptr), 0);
    EXPECT_EQ(vfs_open("data/a", "rb"), nullptr);
}

TEST_F(PackDevice, DirectoryKeepsFileOrder) {
    ASSERT_EQ(init(make_pack(demo_entries)), 1);
    std::vector<std::string> names;
    // The list ends at a null next. It keeps both spellings of dup.txt in stored order, which fits
    // the rule that the earlier one wins a lookup.
    for (const pfs_entry* e = pfs_directory(); e; e = e->next) names.push_back(e->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"intro/logo.gif", "dup.txt", "DUP.TXT", "oldstyle.pcx"}));
}

} // namespace
