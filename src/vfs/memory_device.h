// The memory file device: host files served from memory. Opening for reading
// loads the whole file; writes collect in a growing block that goes back to
// the host file on close.
#pragma once

#include "vfs/vfs.h"

enum : int { VFS_DEVICE_SLOTS = 256, VFS_DEVICE_STEP = 2048 };
