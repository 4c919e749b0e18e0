// zlib's uncompress over stb_image's zlib decoder, for the browser build.
#include "vfs/web/zlib.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_ZLIB
#define STBI_SUPPORT_ZLIB
#define STBI_NO_STDIO
#include <stb_image.h>

int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len) {
    if (!dest || !dest_len || !source || *dest_len > INT_MAX || source_len > INT_MAX)
        return Z_BUF_ERROR;
    const int n = stbi_zlib_decode_buffer(reinterpret_cast<char*>(dest), int(*dest_len),
                                          reinterpret_cast<const char*>(source), int(source_len));
    if (n < 0) return Z_DATA_ERROR;
    *dest_len = uLongf(n);
    return Z_OK;
}
