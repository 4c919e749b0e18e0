// The device registry and the file API over the current device. Every asset
// is read through here; at start-up the shell makes the pack device current.
#pragma once

#include <cstdint>
#include <cstdio>

struct device {
    const char* name;
    const char* author;
    const char* version;
    const char* parameter; // the pack device: host path of its pack file
    int32_t flags;
    int (*open)(const char* name, const char* mode, int unused);
    int (*close)(int handle);
    int (*read)(int handle, void* dst, int count);
    int (*write)(int handle, const void* src, int count);
    int (*control)(int handle, int32_t code);
    int (*spare0)();
    int (*init)(void* arg);
    int (*spare1)();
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
