// The pack file device: read-only files out of one pack of zlib-compressed
// entries. The directory is read once; every open inflates its entry whole.
//
// Pack layout (all integers 32-bit little-endian): entry data anywhere, then
// directory records (data offset, unpacked size, packed size, reserved, name
// of at most 255 bytes with its zero byte), then a 12-byte trailer (reserved,
// entry count, directory offset).
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "vfs/vfs.h"

// Names inside the pack keep their own limit; the pack's host path is limited
// only by the system.
enum : int { PFS_SLOTS = 512, PFS_NAME_MAX = 255, PFS_PATH_MAX = PATH_MAX - 1 };

struct pfs_entry {
    uint32_t data_offset;
    uint32_t unpacked_size;
    uint32_t packed_size;
    uint32_t reserved;
    char* name;
    pfs_entry* prev;
    pfs_entry* next;
};

// Reads the whole directory of an open pack into a new list. A damaged pack
// (trailer, directory or entry data outside the file, a name without its zero
// byte or longer than PFS_NAME_MAX) gives 0 and no list.
int pfs_read_directory(FILE* pack, pfs_entry** head, pfs_entry** tail);
void pfs_free_directory(pfs_entry* head);

// Whether two entry names are the same: equal length, letters compared
// without case, '/' and '\\' interchangeable.
bool pfs_name_match(const char* a, const char* b);

// Inflates one entry of an open pack into a new zero-filled mem_alloc block of
// exactly its unpacked size (at least one byte). Null when the data cannot be
// read or inflates to more than the unpacked size.
uint8_t* pfs_inflate_entry(FILE* pack, const pfs_entry* e);

// Why the last init failed, in words: the system's reason for a pack that
// would not open ("Permission denied"), "not a regular file", or what is
// wrong inside it. Empty after an init that worked. The device prints
// nothing; the shell puts this under its own message.
const char* pfs_init_failure();

// The directory of the device once initialised (null before).
const pfs_entry* pfs_directory();
