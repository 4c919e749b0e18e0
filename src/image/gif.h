// GIF pictures (first image, LZW) into pixmaps.
#pragma once

#include "image/pixmap.h"

// Reads a GIF file through the file API; null (with a "[GIF] " line) on failure.
pixmap* gif_load(const char* name);
