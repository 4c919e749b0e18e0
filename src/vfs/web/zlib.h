// The one zlib call the pack device makes, for the browser build, where zlib
// itself is not to be had: found as <zlib.h> ahead of the system's, so the
// device compiles as it is. The inflating is stb_image's zlib decoder, which
// emscripten ships.
#pragma once

using Bytef = unsigned char;
using uLong = unsigned long;
using uLongf = unsigned long;

enum { Z_OK = 0, Z_MEM_ERROR = -4, Z_BUF_ERROR = -5, Z_DATA_ERROR = -3 };

// Inflates a zlib stream of source_len bytes into dest, which has room for
// *dest_len bytes; *dest_len becomes the bytes written. Z_DATA_ERROR for a
// damaged stream or one that does not fit. Unlike zlib's, the stream's
// checksum is not checked.
int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len);
