/*
 * Gives callers one file API over interchangeable devices. vfs_open binds each file to the device
 * current at that moment; later calls go to a host stream or to that device's functions, depending
 * on its DEVICE_HOST_STREAM flag. Typed reads and whole-file loading are built on vfs_read.
 * Failures are noted as text in one shared buffer that is cleared when read. The slot helpers at
 * the end do the reading and seeking for the devices that keep files in memory.
 */
#include "vfs/vfs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "vfs/slot.h"

// Last failures; kept for a debugger, nothing reads them.
enum : int32_t { VFS_ERR_REFUSED = 1, VFS_ERR_NO_MEMORY = 10 };
enum : int32_t { DEVICE_ERR_NULL_COUNT = 1 };
static int32_t vfs_error;
static int32_t device_error;

// The last failure noted, and the copy handed out when it is read.
static char failure[512];
// A separate copy lets the original be cleared while the caller still holds the text, which stays
// valid until the next vfs_last_failure.
static char failure_read[512];
// Compared before and after a device's open, to learn whether the device gave a reason of its own.
static unsigned failures_noted;

// A new note replaces the one before it. Null arguments become empty text, and anything beyond 511
// characters is cut off.
void vfs_note_failure(const char* name, const char* why) {
    std::snprintf(failure, sizeof failure, "%s: %s", name ? name : "", why ? why : "");
    ++failures_noted;
}

const char* vfs_last_failure() {
    std::memcpy(failure_read, failure, sizeof failure);
    failure[0] = 0;
    return failure_read;
}

static device* registry[] = {&stdio_device, &vfs_device, &pfs_device, nullptr};
static device* current = &stdio_device;

// The count leaves out the closing null, so a caller may walk the list by either.
device** device_list(int* count) {
    if (!count) {
        device_error = DEVICE_ERR_NULL_COUNT;
        return nullptr;
    }
    *count = static_cast<int>(sizeof registry / sizeof registry[0]) - 1;
    return registry;
}

device* device_current() {
    return current;
}

// Affects later opens only: a file already open keeps its own device.
int device_select(device* dev, int) {
    if (!dev) return 0;
    current = dev;
    return 1;
}

int device_init(device* dev, void* arg) {
    if (!dev || !dev->init) return 0;
    return dev->init(arg);
}

static bool host_stream(const vfs_file* f) {
    return (f->dev->flags & DEVICE_HOST_STREAM) != 0;
}

vfs_file* vfs_open(const char* name, const char* mode) {
    if (!name) return nullptr;
    device* dev = current;
    vfs_file* f;
    if (dev->flags & DEVICE_HOST_STREAM) {
        // The host streams need a mode; there is none to guess.
        if (!mode) {
            vfs_error = VFS_ERR_REFUSED;
            vfs_note_failure(name, "no mode to open it with");
            return nullptr;
        }
        f = static_cast<vfs_file*>(mem_alloc(sizeof(vfs_file)));
        if (!f) {
            vfs_error = VFS_ERR_NO_MEMORY;
            vfs_note_failure(name, std::strerror(ENOMEM));
            return nullptr;
        }
        f->stream = std::fopen(name, mode);
        if (!f->stream) {
            vfs_note_failure(name, std::strerror(errno));
            mem_free(f);
            return nullptr;
        }
    } else {
        // Taken before the call, so that a device's own, more precise reason is not overwritten by
        // the general one below.
        const unsigned noted = failures_noted;
        int handle = dev->open(name, mode, 0);
        if (handle < 0) {
            vfs_error = VFS_ERR_REFUSED;
            // A device that said nothing of its own still leaves the name.
            if (failures_noted == noted) vfs_note_failure(name, "refused by the device");
            return nullptr;
        }
        f = static_cast<vfs_file*>(mem_alloc(sizeof(vfs_file)));
        if (!f) {
            vfs_error = VFS_ERR_NO_MEMORY;
            vfs_note_failure(name, std::strerror(ENOMEM));
            // The device has already opened the file, so its handle must be given back or the slot
            // would stay taken.
            dev->close(handle);
            return nullptr;
        }
        f->handle = handle;
    }
    f->dev = dev;
    f->mode = 0;
    if (!mode) {
        f->size = vfs_size(f);
        return f;
    }
    for (const char* m = mode; *m; ++m) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*m)));
        if (c == 'r') f->mode |= VFS_READ;
        if (c == 'w') f->mode |= VFS_WRITE;
    }
    // A snapshot from the time of opening; vfs_size asks afresh on each call.
    if (f->mode & VFS_READ) f->size = vfs_size(f);
    return f;
}

int vfs_close(vfs_file* f) {
    if (!f) return 0;
    if (host_stream(f))
        std::fclose(f->stream);
    else
        f->dev->close(f->handle);
    mem_free(f);
    return 1;
}

int vfs_read(void* dst, int size, int count, vfs_file* f) {
    // No item size means no items; this also keeps the division below sound.
    if (!f || !dst || size <= 0 || count <= 0) return 0;
    if (host_stream(f))
        return static_cast<int>(
            std::fread(dst, static_cast<size_t>(size), static_cast<size_t>(count), f->stream));
    // The device takes an int byte count: ask for no more whole items than fit.
    if (count > INT_MAX / size) count = INT_MAX / size;
    // Whole items only: 10 bytes read as items of 4 count as 2, though the position has moved by
    // 10. A device's -1 or -2 becomes 0 for larger items but stays negative when size is 1 or, for
    // -2, when size is 2.
    return f->dev->read(f->handle, dst, size * count) / size;
}

// One value of n bytes, little-endian. A value cut short by the end of the
// file reads as 0, so a reader that runs off its data sees zeros, not noise.
static uint32_t read_value(vfs_file* f, int n) {
    // n may be 1 to 4. Bytes not asked for stay zero, so a two-byte value of 0x34, 0x12 comes out
    // as 0x1234.
    uint8_t b[4] = {0, 0, 0, 0};
    if (vfs_read(b, n, 1, f) != 1) return 0;
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

float vfs_read_float(vfs_file* f) {
    uint32_t bits = read_value(f, 4);
    float v;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The end of the file gives 0, the same as a real zero byte, so callers cannot detect the end from
// the result.
char vfs_getc(vfs_file* f) {
    return static_cast<char>(read_value(f, 1));
}

uint32_t vfs_read_u8(vfs_file* f) {
    return read_value(f, 1);
}

uint32_t vfs_read_u16(vfs_file* f) {
    return read_value(f, 2);
}

uint32_t vfs_read_u32(vfs_file* f) {
    return read_value(f, 4);
}

uint32_t vfs_size(vfs_file* f) {
    if (!f) return 0;
    if (host_stream(f)) {
        long here = std::ftell(f->stream);
        if (here < 0 || std::fseek(f->stream, 0, SEEK_END) != 0) return 0;
        long end = std::ftell(f->stream);
        // Measuring moved the stream to its end; going back keeps vfs_size free of side effects
        // for the next read.
        std::fseek(f->stream, here, SEEK_SET);
        return end < 0 ? 0 : static_cast<uint32_t>(end);
    }
    // A device's -1 turns into 4294967295 here, which vfs_load rejects as too big.
    return static_cast<uint32_t>(f->dev->control(f->handle, VFS_CTL_SIZE));
}

int vfs_tell(vfs_file* f) {
    if (!f) return -1;
    if (host_stream(f)) return static_cast<int>(std::ftell(f->stream));
    return f->dev->control(f->handle, VFS_CTL_TELL);
}

// Origin 1 is the current position and 2 the end; any other value counts from the start.
int vfs_seek(vfs_file* f, int offset, int origin) {
    if (!f) return -1;
    if (host_stream(f)) {
        int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        return std::fseek(f->stream, offset, whence) == 0 ? 1 : 0;
    }
    int32_t code = origin == 1   ? VFS_CTL_SEEK_CUR
                   : origin == 2 ? VFS_CTL_SEEK_END
                                 : VFS_CTL_SEEK_SET;
    // The first call announces the kind of seek and the second is taken as its offset, so nothing
    // may call control on that device in between. The sign of an offset from the end depends on
    // the device.
    f->dev->control(f->handle, code);
    f->dev->control(f->handle, offset);
    return 0;
}

// The caller owns the returned block and releases it with mem_free. *size is set before the read,
// so it may hold a value even when null comes back.
void* vfs_load(const char* name, int* size) {
    vfs_file* f = vfs_open(name, "rb");
    if (!f) return nullptr;
    uint32_t n = vfs_size(f);
    if (n > INT32_MAX) {
        vfs_note_failure(name, std::strerror(EFBIG));
        vfs_close(f);
        return nullptr;
    }
    if (size) *size = static_cast<int>(n);
    // At least one byte, so an empty file still gives a block to own.
    void* buf = mem_alloc(n ? static_cast<int32_t>(n) : 1);
    if (!buf) {
        vfs_note_failure(name, std::strerror(ENOMEM));
        vfs_close(f);
        return nullptr;
    }
    // Fewer bytes than the size promised: the file changed, or the system
    // could not read it; either way what came is not the file.
    const int got = vfs_read(buf, 1, static_cast<int>(n), f);
    // An empty file passes: vfs_read returns 0 for a count of 0, which equals n.
    if (got != static_cast<int>(n)) {
        char why[96];
        std::snprintf(why, sizeof why, "short read (%d of %u bytes)", got < 0 ? 0 : got, n);
        vfs_note_failure(name, why);
        vfs_close(f);
        mem_free(buf);
        return nullptr;
    }
    vfs_close(f);
    return buf;
}

int slot_read(slot_cursor c, void* dst, int count) {
    uint32_t pos = *c.position;
    if (pos >= c.size) return 0;
    if (!(c.mode & VFS_READ)) return -2;
    if (count <= 0 || !dst) return 0;
    uint32_t left = c.size - pos;
    // At position 7 of 10, a request for 5 bytes is cut to 3.
    if (static_cast<uint32_t>(count) > left) count = static_cast<int>(left);
    mem_copy(dst, c.data + pos, static_cast<uint32_t>(count));
    *c.position = pos + static_cast<uint32_t>(count);
    return count;
}

int slot_control(int32_t* pending, slot_cursor c, int32_t v, slot_end_rule end) {
    // This comes before the switch on v because v is now an offset, and it could have the same
    // value as a control code.
    if (*pending) {
        int64_t to;
        switch (*pending) {
        case VFS_CTL_SEEK_CUR:
            to = int64_t{*c.position} + v;
            break;
        case VFS_CTL_SEEK_END:
            // To reach 90 in a file of 100 bytes, the PLUS rule needs -10 and the MINUS rule 10.
            // The 64-bit sum cannot overflow before it is clamped.
            to = end == SLOT_END_PLUS ? int64_t{c.size} + v : int64_t{c.size} - v;
            break;
        default:
            to = v;
            break; // absolute set, seek from start
        }
        if (to > c.size) to = c.size;
        if (to < 0) to = 0;
        *c.position = static_cast<uint32_t>(to);
        *pending = 0;
        return -2;
    }
    switch (v) {
    case VFS_CTL_EOF:
        // An empty file is at its end from the start.
        return *c.position >= c.size ? 1 : 0;
    case VFS_CTL_TELL:
        return static_cast<int>(*c.position);
    // Starts an absolute seek just as VFS_CTL_SEEK_SET does, but answers 1 instead of -2.
    case VFS_CTL_SET:
        *pending = v;
        return 1;
    case VFS_CTL_SIZE:
        return static_cast<int>(c.size);
    case VFS_CTL_SEEK_SET:
    case VFS_CTL_SEEK_CUR:
    case VFS_CTL_SEEK_END:
        *pending = v;
        return -2;
    // An unknown code changes nothing and gives the same -2 as an accepted seek, so the result
    // does not tell them apart.
    default:
        return -2;
    }
}
