#include "vfs/memory_device.h"
#include "vfs/memory_device_testing.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/mem.h"
#include "vfs/slot.h"

enum : int32_t { MD_READ = 1, MD_WRITE = 2, MD_BINARY = 4, MD_TEXT = 8, MD_DIRTY = 0x20 };

// One open file. The block always holds capacity bytes and size never
// exceeds it, so the write-back and the reads stay inside the block; a file
// loaded for reading starts with capacity = its size.
struct md_slot {
    int in_use;
    char* name;
    uint32_t size;
    int32_t capacity;
    int32_t mode;
    uint32_t position;
    uint8_t* data;
};

static md_slot slots[VFS_DEVICE_SLOTS];
static int32_t pending_seek;

static int md_init(void*) {
    if (vfs_device.flags & DEVICE_INITIALISED) return 1;
    vfs_device.flags |= DEVICE_INITIALISED;
    for (int h = 1; h < VFS_DEVICE_SLOTS; ++h) slots[h].in_use = 0;
    return 1;
}

static md_slot* open_slot(int handle) {
    if (handle < 1 || handle >= VFS_DEVICE_SLOTS || !slots[handle].in_use) return nullptr;
    return &slots[handle];
}

// The whole host file in a new block; false when it cannot be read.
static bool load(md_slot* s) {
    FILE* f = std::fopen(s->name, "rb");
    if (!f) {
        vfs_note_failure(s->name, std::strerror(errno));
        return false;
    }
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    bool ok = n >= 0 && n < INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // At least one byte, so an empty file still has a block to own.
        s->data = static_cast<uint8_t*>(mem_alloc(n ? static_cast<int32_t>(n) : 1));
        ok = s->data && std::fread(s->data, 1, static_cast<size_t>(n), f) == size_t(n);
        if (ok) {
            s->size = static_cast<uint32_t>(n);
            s->capacity = static_cast<int32_t>(n);
        } else if (s->data) {
            mem_free(s->data);
            s->data = nullptr;
        }
    }
    std::fclose(f);
    return ok;
}

static int md_open(const char* name, const char* mode, int) {
    if (!(vfs_device.flags & DEVICE_INITIALISED)) md_init(&vfs_device.parameter);
    if (!name) return -1;
    int h = 1;
    while (h < VFS_DEVICE_SLOTS && slots[h].in_use) ++h;
    if (h == VFS_DEVICE_SLOTS) {
        vfs_note_failure(name, "too many files open");
        return -1;
    }
    md_slot* s = &slots[h];
    *s = {};
    s->mode = MD_READ | MD_WRITE;
    if (mode) {
        s->mode = 0;
        for (const char* c = mode; *c; ++c) {
            switch (std::tolower(static_cast<unsigned char>(*c))) {
            case 'b':
                s->mode |= MD_BINARY;
                break;
            case 'r':
                s->mode = (s->mode & MD_WRITE) | MD_READ;
                break;
            case 't':
                s->mode |= MD_TEXT;
                break;
            case 'w':
                s->mode = (s->mode & MD_READ) | MD_WRITE;
                break;
            default:
                break;
            }
        }
    }
    size_t len = std::strlen(name);
    s->name = static_cast<char*>(mem_alloc(static_cast<int32_t>(len + 1)));
    if (!s->name) return -1;
    std::memcpy(s->name, name, len);
    if ((s->mode & MD_READ) && !load(s)) {
        mem_free(s->name);
        *s = {};
        return -1;
    }
    s->in_use = 1;
    return h;
}

static int md_close(int handle) {
    md_slot* s = open_slot(handle);
    if (!s) return 0;
    if (s->mode & MD_DIRTY) {
        if (FILE* f = std::fopen(s->name, "wb")) {
            if (s->size) std::fwrite(s->data, 1, s->size, f);
            std::fclose(f);
        }
    }
    if (s->data) mem_free(s->data);
    mem_free(s->name);
    *s = {};
    return 1;
}

static slot_cursor cursor(md_slot* s) {
    return {.position = &s->position, .size = s->size, .data = s->data, .mode = s->mode};
}

static int md_read(int handle, void* dst, int count) {
    md_slot* s = open_slot(handle);
    if (!s) return -1;
    return slot_read(cursor(s), dst, count);
}

static int md_write(int handle, const void* src, int count) {
    md_slot* s = open_slot(handle);
    if (!s) return -1;
    if (!(s->mode & MD_WRITE)) return -2;
    if (count <= 0 || !src) return 0;
    // Grow in whole steps to what the write needs before copying anything, so
    // a write that cannot be held leaves the file as it was.
    int64_t end = int64_t{s->position} + count;
    int64_t capacity = s->capacity ? s->capacity : VFS_DEVICE_STEP;
    while (capacity < end) capacity += VFS_DEVICE_STEP;
    if (capacity > INT32_MAX) return -3;
    if (!s->data || capacity != s->capacity) {
        void* grown = s->data ? mem_realloc(s->data, static_cast<int32_t>(capacity))
                              : mem_alloc(static_cast<int32_t>(capacity));
        if (!grown) return -3;
        s->data = static_cast<uint8_t*>(grown);
        // Keep the block zero-filled beyond the bytes written.
        std::memset(s->data + s->capacity, 0, static_cast<size_t>(capacity - s->capacity));
        s->capacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(s->data + s->position, src, static_cast<size_t>(count));
    s->position = static_cast<uint32_t>(end);
    // Writing before the end overwrites; only bytes past the end add to the size.
    if (end > s->size) s->size = static_cast<uint32_t>(end);
    s->mode |= MD_DIRTY;
    return count;
}

static int md_control(int handle, int32_t v) {
    md_slot* s = open_slot(handle);
    if (!s) return -1;
    return slot_control(&pending_seek, cursor(s), v, SLOT_END_MINUS);
}

static int md_spare() {
    return 1;
}

void vfs_device_reset() {
    for (int h = 1; h < VFS_DEVICE_SLOTS; ++h) md_close(h);
    pending_seek = 0;
    vfs_device.flags &= ~DEVICE_INITIALISED;
}

device vfs_device = {
    .name = "vfs_device",
    .author = "Tordo of Quorb",
    .version = "Version 0.01b",
    .parameter = nullptr,
    .flags = DEVICE_SLOTS,
    .open = md_open,
    .close = md_close,
    .read = md_read,
    .write = md_write,
    .control = md_control,
    .spare0 = md_spare,
    .init = md_init,
    .spare1 = md_spare,
};
