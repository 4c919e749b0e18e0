// What tests that share one process reach past the fullscreen driver's
// interface for. No production file includes this but the driver's own.
#pragma once

#include "display/fullscreen_driver.h"

// Closed and unprobed again (the mode table is freed), no keys, no pointer
// motion, no error.
void fullscreen_driver_reset();
