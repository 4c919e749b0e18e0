// What the tests of the memory device reach past the device record for. No
// production file includes this but the device's own.
#pragma once

// Closes every open file (writing back what was written) and clears the
// initialised flag.
void vfs_device_reset();
