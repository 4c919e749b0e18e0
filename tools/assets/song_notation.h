// The song's text notation, turned into XM patterns and an order list.
//
// A song is a set of text files read as one. A word starting with '#' starts
// a comment. A line
// whose first word is a directive starts a block; any other line continues
// the block above it (a track's cells or a pattern's channel assignments).
//
//   song Vellumine                 module name
//   speed 4 / bpm 125 / rows 64    ticks per row, tempo, rows per pattern
//   channels kick hat bass ...     channel names, left to right
//   instrument lead voice=lead vol=40 pan=150
//                                  numbered 1, 2, ... in order of appearance
//   hit K C-4 kick                 a drum symbol: note and instrument
//   track bassA ins=bass [width=3] cells, one per row (see below)
//   pattern main like=intro bass=bassA-12 lead=leadA>3 pad=-
//                                  a track per channel (a track of width w
//                                  fills w channels from the one named); +n/-n
//                                  transposes its notes, >n delays it n rows;
//                                  like= starts from another pattern, =-
//                                  leaves the channel empty; @name plays its
//                                  notes on another instrument. A track
//                                  shorter than the pattern repeats.
//   order intro intro*2 main ...   the order list; name*n repeats
//   restart 36                     order index the song loops back to
//
// Cells: '.' empty; '^' key off; C-4, C#4 a note (with the track's instrument,
// or @name for another); K a hit; then optionally v0..v64 (volume column) and
// :Exx (effect letter or digit, two hex digits), e.g. "A-4v40:304", "v20",
// ":A04". A cell of a wide track joins its channels' cells with '+'
// ("A-3+C-4+E-4"); a lone '.' or '^' stands for all of them. "x*n" repeats a
// cell, "( ... )*n" a group; '|' is only for the eye.
#pragma once

#include <string>
#include <vector>

#include "xm_writer.h"

struct song_source_file {
    std::string name; // for messages
    std::string text;
};

struct song_instrument_def {
    std::string name;
    std::string voice;
    int volume = 64; // 0..64
    int panning = 128;
};

struct song_score {
    xm_module module; // patterns, orders and timing; instruments left empty
    std::vector<song_instrument_def> instruments;
};

// Parses the files as one song. 1 on success; 0 with "file:line: reason" in
// error.
int song_parse(const std::vector<song_source_file>& files, song_score& out, std::string& error);

// Reads every *.song file of dir (in name order), parses them and gives each
// instrument its synthesised voice. 1 or 0 with a reason in error.
int song_compile(const char* dir, xm_module& out, std::string& error);
