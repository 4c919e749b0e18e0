// PNG output for the tools: 8-bit RGB, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixmap.h"

// The pixmap as 8-bit RGB rows, top to bottom; its fourth byte carries no
// meaning and is dropped.
void pixmap_to_rgb(const pixmap* pm, std::vector<uint8_t>* rgb);

// One RGB picture as a PNG. False on failure, with the file and the reason
// in error. Without sync the file still takes its name only once whole, but
// it is not synced first: a caller writing many syncs them all at the end
// with png_sync_folder.
bool png_write(const std::string& file, const uint8_t* rgb, int32_t width, int32_t height,
               std::string* error, bool sync = true);
// Syncs what was written in dir (the working folder when empty) to its disk.
bool png_sync_folder(const std::string& dir, std::string* error);
