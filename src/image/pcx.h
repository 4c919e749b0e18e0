// PCX pictures (version 5: 8-bit paletted and 24-bit three-plane) into pixmaps.
#pragma once

#include "image/pixmap.h"

// Reads a PCX file through the file API; null (with a "[PCX] " line) on failure.
pixmap* pcx_load(const char* name);
