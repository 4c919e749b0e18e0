// A picture file read with whichever of the demo's readers its bytes call for.
#pragma once

#include "image/pixmap.h"

// Opens the named file through the current device and reads it with the PCX
// reader when its first byte is PCX's manufacturer mark (10), with the GIF
// reader when it begins "GIF". Null when the file is missing, is neither, or
// its reader fails; the readers print their own diagnostics.
pixmap* picture_load(const char* name);
