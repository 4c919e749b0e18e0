// What the two slot devices (pack and memory) share: the read of an in-memory
// file and the control protocol with its pending seek.
#pragma once

#include <cstdint>

// The position and size of one open in-memory file, as the shared helpers
// see it. The position never leaves 0..size.
struct slot_cursor {
    uint32_t* position;
    uint32_t size;
    const uint8_t* data;
    int32_t mode; // VFS_READ tells whether reads are allowed
};

// Copies up to count bytes from the cursor's position: the bytes copied, 0 at
// or past the end (and for count <= 0), -2 when the file was not opened for
// reading.
int slot_read(slot_cursor c, void* dst, int count);

// How a pending seek from the end counts its offset.
enum slot_end_rule { SLOT_END_PLUS, SLOT_END_MINUS };

// One control call on an open file. pending is the device's pending-seek code
// (0 when none), shared by all of its files: while a seek is pending, v is the
// offset, the position moves (clamped into 0..size) and -2 comes back.
int slot_control(int32_t* pending, slot_cursor c, int32_t v, slot_end_rule end);
