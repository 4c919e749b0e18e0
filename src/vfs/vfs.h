// The device registry and the file API over the current device. Every asset
// is read through here; at start-up the shell makes the pack device current.
#pragma once

#include <cstdint>
#include <cstdio>

// A device is one place files come from, as a record of operations: the host's
// files, the memory device or the pack. The file API below calls only these.
struct device {
    // How the device is found in the list: the shell looks for "pfs_device".
    const char* name;
    // Who made the device and which release it is; kept as declared, nothing reads them.
    const char* author;
    const char* version;
    // The device's own setting, read by init: the pack device's host path of its pack file.
    const char* parameter;
    // How the file API serves it (DEVICE_HOST_STREAM or DEVICE_SLOTS) and whether init has run.
    int32_t flags;
    // Opens a file by name and mode; a handle, or -1. The third argument is unused.
    int (*open)(const char* name, const char* mode, int unused);
    // Frees the handle for the next open.
    int (*close)(int handle);
    // Copies up to count bytes from the file's position; the bytes copied.
    int (*read)(int handle, void* dst, int count);
    // Writes count bytes at the file's position (the memory device; the pack refuses, -1).
    int (*write)(int handle, const void* src, int count);
    // Size, position and seek in one slot, with a VFS_CTL_ code; a seek sends its
    // offset in a second call.
    int (*control)(int handle, int32_t code);
    // Room left in the record for later operations, so devices keep its layout; 1.
    int (*spare0)();
    // Makes the device ready before its first open (the pack reads its directory); 1 or 0.
    int (*init)(void* arg);
    int (*spare1)(); // as spare0
};

enum : int32_t {
    DEVICE_HOST_STREAM = 1, // served through the host's buffered streams
    DEVICE_SLOTS = 2,
    DEVICE_INITIALISED = 4,
};

enum : int32_t {
    VFS_CTL_EOF = 4097,
    VFS_CTL_TELL = 4098,
    VFS_CTL_SET = 4099,
    VFS_CTL_SIZE = 4100,
    VFS_CTL_SEEK_SET = 4101,
    VFS_CTL_SEEK_CUR = 4102,
    VFS_CTL_SEEK_END = 4103,
};

enum : int32_t { VFS_READ = 1, VFS_WRITE = 2 };

struct vfs_file {
    int handle;
    FILE* stream;
    uint32_t size;
    int32_t mode;
    device* dev;
};

extern device stdio_device;
extern device vfs_device;
extern device pfs_device;

device** device_list(int* count);
device* device_current();
int device_select(device* dev, int unused);
int device_init(device* dev, void* arg);

vfs_file* vfs_open(const char* name, const char* mode);
int vfs_close(vfs_file* f);
int vfs_read(void* dst, int size, int count, vfs_file* f);
float vfs_read_float(vfs_file* f);
char vfs_getc(vfs_file* f);
uint32_t vfs_read_u8(vfs_file* f);
uint32_t vfs_read_u16(vfs_file* f);
uint32_t vfs_read_u32(vfs_file* f);
uint32_t vfs_size(vfs_file* f);
int vfs_tell(vfs_file* f);
int vfs_seek(vfs_file* f, int offset, int origin);
// Whole file in a new mem_alloc block; its size in *size when size is non-null.
void* vfs_load(const char* name, int* size);

// The last failure of an open or a load asked for, or of a file a reader
// refused: "name: why", or "" when there is none since the last call. Reading
// it clears it; the text stays valid until the next call.
const char* vfs_last_failure();
// Records why name could not be served; a reader calls it for a damaged file.
void vfs_note_failure(const char* name, const char* why);
