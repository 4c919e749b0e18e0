// The song's instruments, synthesised in code: drums from filtered noise and
// swept sines, tonal voices from band-limited additive waves whose loops hold
// whole cycles of every partial, so they loop without a click. Everything is
// deterministic (a fixed-seed LCG stands in for randomness).
#pragma once

#include <string>
#include <vector>

#include "xm_writer.h"

// Fills out with the named voice: its samples (tonal voices have one sample
// per octave, each band-limited for its range), envelope, vibrato and
// fadeout. 1 on success, 0 when no voice has that name.
int song_synth(const std::string& voice, xm_instrument& out);

// The voice names song_synth knows.
std::vector<std::string> song_synth_voices();
