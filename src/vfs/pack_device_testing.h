// What the tests of the pack device reach past the device record for. No
// production file includes this but the device's own.
#pragma once

// Closes every open file, drops the directory and clears the initialised
// flag, so the next init reads the pack named by the parameter again.
void pfs_device_reset();
