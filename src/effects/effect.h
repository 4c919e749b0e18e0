// The contract every scene follows, and the two shell flags the effects move.
#pragma once

#include <cstdint>

// Non-zero: the shell steps the scroller and lays its strip over the frame.
// Set by the intro when its first sub-scene ends; never cleared.
inline int32_t scroller_enabled = 0;
// The frame row of the strip's first row; the intro and the shrink move it
// and keep it within 0..220.
inline int32_t scroller_row = 116;
