/*
 * Serves read-only files out of one pack. Init checks the pack, reads its directory into a linked
 * list and closes it again. Each open then looks its name up in that list, reopens the pack and
 * inflates the entry into a block owned by a numbered slot. Reads and seeks work on that block
 * through the shared slot helpers and do not touch the pack. The first open runs init if nothing
 * has yet, and the text of a failed init is kept so that later opens can give it as their reason.
 */
#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "vfs/slot.h"

// Last inflate failure; kept for a debugger, nothing reads it.
enum : int32_t { PFS_ERR_INFLATE = 1, PFS_ERR_NO_MEMORY = 3, PFS_ERR_NO_DATA = 4 };
static int32_t pfs_error;

// The slot's mode reaches slot_read unchanged, and that tests VFS_READ, so PFS_READ has to be the
// same bit.
enum : int32_t { PFS_READ = 1, PFS_BINARY = 4 };

// Deflate never packs more than 1032 bytes into one: a directory that claims
// more is wrong, and believing it would only zero-fill a huge block.
static constexpr uint64_t INFLATE_RATIO_MAX = 1032;

// One open entry. The slot owns name and data, which pfs_close frees; entry is borrowed from the
// directory list. A zeroed slot is a free one.
struct pfs_slot {
    int in_use;
    char* name;
    uint32_t size;
    int32_t mode;
    uint32_t position;
    uint8_t* data;
    const pfs_entry* entry;
};

// Kept from init because each open needs the path again. A changed parameter takes effect only
// when init next runs in full.
static char pack_path[PFS_PATH_MAX + 1];
static pfs_entry* dir_head;
static pfs_entry* dir_tail;
static pfs_slot slots[PFS_SLOTS];
// A seek takes two control calls, and this carries its code from the first to the second. All
// slots share it, so a control call on another handle must not come between the two.
static int32_t pending_seek;
static char init_failure[128];

static int init_failed(const char* why) {
    std::snprintf(init_failure, sizeof init_failure, "%s", why);
    return 0;
}

// Assembled byte by byte, so neither host byte order nor alignment matters. The bytes 0x10, 0x27,
// 0, 0 give 0x2710, which is 10000.
static uint32_t le32(const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Leaves the stream at its end, so a caller must seek before it reads.
static int64_t file_size(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

static char* copy_name(const char* s, size_t n) {
    char* c = static_cast<char*>(mem_alloc(static_cast<int32_t>(n + 1)));
    // Only the n characters are copied. The closing zero is the extra byte, which relies on
    // mem_alloc handing out zero-filled blocks.
    if (c) std::memcpy(c, s, n);
    return c;
}

void pfs_free_directory(pfs_entry* head) {
    while (head) {
        pfs_entry* next = head->next;
        mem_free(head->name);
        mem_free(head);
        head = next;
    }
}

int pfs_read_directory(FILE* pack, pfs_entry** head, pfs_entry** tail) {
    *head = *tail = nullptr;
    int64_t size = file_size(pack);
    uint8_t word[16];
    if (size < 12 || std::fseek(pack, static_cast<long>(size - 12), SEEK_SET) != 0 ||
        std::fread(word, 1, 12, pack) != 12)
        return 0;
    uint32_t count = le32(word + 4);
    uint32_t offset = le32(word + 8);
    // The directory lies between its offset and the trailer; every record
    // takes at least 17 bytes, so the count is bounded before anything is read.
    if (offset > size - 12) return 0;
    // In a pack of 100 bytes with its directory at 40, left is 48: two records (34 bytes) may fit,
    // three (51) cannot. From here on left counts down, so that no record can run into the
    // trailer.
    int64_t left = size - 12 - offset;
    if (int64_t{count} * 17 > left || std::fseek(pack, offset, SEEK_SET) != 0) return 0;

    // Success returns from inside the loop, after the last record. A break means a damaged record
    // or no memory, and ends in the clean-up below.
    for (uint32_t i = 0; i < count; ++i) {
        char name[PFS_NAME_MAX + 1];
        size_t len = 0;
        bool ended = false;
        if (left < 16 || std::fread(word, 1, 16, pack) != 16) break;
        left -= 16;
        // A name of 255 bytes still gets one more turn to find its zero byte. A 256th character
        // fills the buffer and ends the loop with ended false, which rejects the whole directory.
        while (len <= PFS_NAME_MAX && left > 0) {
            int c = std::fgetc(pack);
            if (c == EOF) break;
            --left;
            if (c == 0) {
                ended = true;
                break;
            }
            name[len++] = static_cast<char>(c);
        }
        if (!ended) break;
        auto* e = static_cast<pfs_entry*>(mem_alloc(sizeof(pfs_entry)));
        char* copy = e ? copy_name(name, len) : nullptr;
        if (!copy) {
            if (e) mem_free(e);
            break;
        }
        *e = {.data_offset = le32(word),
              .unpacked_size = le32(word + 4),
              .packed_size = le32(word + 8),
              .reserved = le32(word + 12),
              .name = copy,
              .prev = *tail,
              .next = nullptr};
        // Appending keeps the order of the pack, so of two entries with the same name pfs_open
        // finds the earlier one.
        if (*tail)
            (*tail)->next = e;
        else
            *head = e;
        *tail = e;
        if (i + 1 == count) return 1;
    }
    if (count == 0) return 1;
    // A partly read list is dropped, so the caller gets either the full directory or none.
    pfs_free_directory(*head);
    *head = *tail = nullptr;
    return 0;
}

bool pfs_name_match(const char* a, const char* b) {
    // With equal lengths established first, one index is enough to walk both names.
    size_t n = std::strlen(a);
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        bool sep_a = a[i] == '/' || a[i] == '\\';
        bool sep_b = b[i] == '/' || b[i] == '\\';
        if (sep_a && sep_b) continue;
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

uint8_t* pfs_inflate_entry(FILE* pack, const pfs_entry* e) {
    if (e->packed_size == 0) {
        pfs_error = PFS_ERR_NO_DATA;
        return nullptr;
    }
    int64_t size = file_size(pack);
    // Added in 64 bits because the sum can pass 32: offset 4294967295 plus 2 would wrap to 1 and
    // look valid. By the ratio, 10 packed bytes may claim at most 10320. The INT32_MAX limits are
    // there because mem_alloc is given an int32_t.
    if (size < 0 || uint64_t{e->data_offset} + e->packed_size > uint64_t(size) ||
        e->unpacked_size > uint64_t{e->packed_size} * INFLATE_RATIO_MAX ||
        e->unpacked_size > INT32_MAX || e->packed_size > INT32_MAX)
        return nullptr;
    if (std::fseek(pack, static_cast<long>(e->data_offset), SEEK_SET) != 0) return nullptr;
    auto* packed = static_cast<uint8_t*>(mem_alloc(static_cast<int32_t>(e->packed_size)));
    if (!packed) return nullptr;
    if (std::fread(packed, 1, e->packed_size, pack) != e->packed_size) {
        mem_free(packed);
        return nullptr;
    }
    // At least one byte, so an empty entry still has a block to own.
    int32_t room = e->unpacked_size ? static_cast<int32_t>(e->unpacked_size) : 1;
    auto* out = static_cast<uint8_t*>(mem_alloc(room));
    if (!out) {
        pfs_error = PFS_ERR_NO_MEMORY;
        mem_free(packed);
        return nullptr;
    }
    uLongf len = e->unpacked_size;
    // len goes in as the room available, so a stream that holds more fails. One that holds less is
    // accepted: the tail of the block stays zero, and the file keeps the size the directory gives.
    int z = uncompress(out, &len, packed, e->packed_size);
    mem_free(packed);
    if (z != Z_OK) {
        pfs_error = PFS_ERR_INFLATE;
        mem_free(out);
        return nullptr;
    }
    return out;
}

const char* pfs_init_failure() {
    return init_failure;
}

const pfs_entry* pfs_directory() {
    return dir_head;
}

static int pfs_init(void*) {
    if (pfs_device.flags & DEVICE_INITIALISED) return 1;
    // Set first: a pack that cannot be read is not tried again.
    pfs_device.flags |= DEVICE_INITIALISED;
    pfs_free_directory(dir_head);
    dir_head = dir_tail = nullptr;
    init_failure[0] = 0;
    const char* param = pfs_device.parameter;
    if (!param) return init_failed("no pack named");
    if (std::strlen(param) > PFS_PATH_MAX) return init_failed(std::strerror(ENAMETOOLONG));
    // Fits with its zero byte, since the length was checked above and the buffer has one byte more
    // than PFS_PATH_MAX.
    std::strcpy(pack_path, param);
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    struct stat st;
    if (stat(pack_path, &st) != 0) return init_failed(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return init_failed("not a regular file");
    FILE* pack = std::fopen(pack_path, "rb");
    if (!pack) return init_failed(std::strerror(errno));
    int ok = pfs_read_directory(pack, &dir_head, &dir_tail);
    std::fclose(pack);
    if (!ok) return init_failed("not a pack, or a damaged one (its trailer or directory)");
    return 1;
}

static pfs_slot* open_slot(int handle) {
    if (handle < 1 || handle >= PFS_SLOTS || !slots[handle].in_use) return nullptr;
    return &slots[handle];
}

// Notes why name was refused, for the message that names it; always -1.
static int open_failed(const char* name, const char* why) {
    vfs_note_failure(name, why);
    return -1;
}

static int pfs_open(const char* name, const char* mode, int) {
    // The result is not checked here: a failed init leaves the directory empty, so the lookup
    // below fails and reports the init's reason.
    if (!(pfs_device.flags & DEVICE_INITIALISED)) pfs_init(&pfs_device.parameter);
    if (!name) return -1;
    // Handles start at 1; open_slot rejects 0.
    int h = 1;
    while (h < PFS_SLOTS && slots[h].in_use) ++h;
    if (h == PFS_SLOTS) return open_failed(name, "too many files open in the pack");

    // No mode at all means reading. A mode without 'r', such as "w", still opens the entry, but
    // slot_read then answers -2 while there are bytes left.
    int32_t m = PFS_READ;
    if (mode) {
        m = 0;
        for (const char* c = mode; *c; ++c) {
            int l = std::tolower(static_cast<unsigned char>(*c));
            if (l == 'b') m |= PFS_BINARY;
            if (l == 'r') m = PFS_READ;
        }
    }
    // The first path component names the pack itself ("data/..."): drop it.
    const char* rest = std::strpbrk(name, "/\\");
    if (!rest) return open_failed(name, "no such entry in the pack");
    // So "data/gfx/a.bin" is looked up as "gfx/a.bin", whatever the first component says.
    ++rest;

    const pfs_entry* e = dir_head;
    while (e && !pfs_name_match(e->name, rest)) e = e->next;
    if (!e) {
        // A pack that never opened has no entries: its own reason says more.
        if (!dir_head && init_failure[0]) return open_failed(name, init_failure);
        return open_failed(name, "no such entry in the pack");
    }
    char* copy = copy_name(rest, std::strlen(rest));
    if (!copy) return open_failed(name, std::strerror(ENOMEM));
    FILE* pack = std::fopen(pack_path, "rb");
    // Saved at once, because the calls that follow may change errno before the message is built.
    const int open_errno = errno;
    uint8_t* data = pack ? pfs_inflate_entry(pack, e) : nullptr;
    if (pack) std::fclose(pack);
    if (!data) {
        mem_free(copy);
        if (!pack) return open_failed(name, std::strerror(open_errno));
        return open_failed(name, "damaged entry in the pack (it does not unpack)");
    }
    // Filled only when nothing can fail any more, so a refused open leaves the slot free.
    slots[h] = {.in_use = 1,
                .name = copy,
                .size = e->unpacked_size,
                .mode = m,
                .position = 0,
                .data = data,
                .entry = e};
    return h;
}

static int pfs_close(int handle) {
    pfs_slot* s = open_slot(handle);
    if (!s) return 0;
    mem_free(s->data);
    mem_free(s->name);
    *s = {};
    return 1;
}

static slot_cursor cursor(pfs_slot* s) {
    return {.position = &s->position, .size = s->size, .data = s->data, .mode = s->mode};
}

static int pfs_read(int handle, void* dst, int count) {
    pfs_slot* s = open_slot(handle);
    if (!s) return -1;
    return slot_read(cursor(s), dst, count);
}

static int pfs_write(int, const void*, int) {
    return -1;
}

static int pfs_control(int handle, int32_t v) {
    pfs_slot* s = open_slot(handle);
    if (!s) return -1;
    // With SLOT_END_PLUS the offset is added to the size: in a file of 100 bytes, -10 from the end
    // gives position 90.
    return slot_control(&pending_seek, cursor(s), v, SLOT_END_PLUS);
}

static int pfs_spare() {
    return 1;
}

// Files are closed before the directory goes, because open slots point into it. Clearing
// pending_seek keeps a half-made seek from swallowing the first control call afterwards.
void pfs_device_reset() {
    for (int h = 1; h < PFS_SLOTS; ++h) pfs_close(h);
    pfs_free_directory(dir_head);
    dir_head = dir_tail = nullptr;
    pending_seek = 0;
    pfs_device.flags &= ~DEVICE_INITIALISED;
}

// The parameter is the pack's path. It is read during init, so another pack has to be named before
// the first open.
device pfs_device = {
    .name = "pfs_device",
    .author = "Tordo of Quorb",
    .version = "Version 0.01b READ only",
    .parameter = "data.dat",
    .flags = DEVICE_SLOTS,
    .open = pfs_open,
    .close = pfs_close,
    .read = pfs_read,
    .write = pfs_write,
    .control = pfs_control,
    .spare0 = pfs_spare,
    .init = pfs_init,
    .spare1 = pfs_spare,
};
