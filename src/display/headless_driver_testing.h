// What tests that share one process reach past the headless driver's
// interface for. No production file includes this but the driver's own.
#pragma once

#include "display/headless_driver.h"

// Back to the state before the first probe: closed, unprobed, no frame, no
// keys, Caps Lock off.
void headless_reset();
