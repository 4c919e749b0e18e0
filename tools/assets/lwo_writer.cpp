/*
 * Serialises an object into one byte vector. lwo_encode checks the whole object first, then fills
 * a scratch chunk for each section and appends it to the body. The FORM header goes on last,
 * because it needs the finished body's size.
 */
#include "lwo_writer.h"

#include <cstring>

namespace {

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

// id must have at least four characters; exactly four are copied, without the zero.
void put_id(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

void put_float(std::vector<uint8_t>& out, float f) {
    // Copies the float's bit pattern, so that it goes out big-endian like the integers.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

// A name with its zero, padded to an even length.
void put_name(std::vector<uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    // "ab" takes three bytes with its zero and gets a fourth; "abc" already fills four.
    if ((s.size() + 1) % 2) out.push_back(0);
}

// Adds no pad byte, so bodies must have an even length. Those built below do: floats, 16-bit
// values, padded names and a ten-byte colour block.
void put_chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    put_id(out, id);
    put_u32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<uint8_t> lwo_encode(const lwo_object& obj) {
    // Vertex indices are 16 bits wide, so 65536 points are the most they can reach.
    if (obj.points.size() > 65536 || obj.surfaces.empty() || obj.surfaces.size() > 32767) return {};
    for (const lwo_polygon& p : obj.polygons) {
        if (p.vertex.empty() || p.vertex.size() > 1023 || p.surface < 1 ||
            p.surface > int(obj.surfaces.size()))
            return {};
        for (uint16_t v : p.vertex)
            if (v >= obj.points.size()) return {};
    }
    for (const lwo_surface& s : obj.surfaces)
        if (s.name.empty() || s.name.size() > 63 || s.name.find('\0') != std::string::npos)
            return {};

    std::vector<uint8_t> body;
    put_id(body, "LWOB");

    std::vector<uint8_t> chunk;
    for (const auto& p : obj.points)
        for (float f : p) put_float(chunk, f);
    put_chunk(body, "PNTS", chunk);

    chunk.clear();
    for (const lwo_surface& s : obj.surfaces) put_name(chunk, s.name);
    put_chunk(body, "SRFS", chunk);

    chunk.clear();
    for (const lwo_polygon& p : obj.polygons) {
        put_u16(chunk, uint32_t(p.vertex.size()));
        for (uint16_t v : p.vertex) put_u16(chunk, v);
        put_u16(chunk, uint32_t(p.surface));
    }
    put_chunk(body, "POLS", chunk);

    for (const lwo_surface& s : obj.surfaces) {
        chunk.clear();
        put_name(chunk, s.name);
        put_id(chunk, "COLR");
        // Length of the colour data: three channels and a zero byte.
        put_u16(chunk, 4);
        chunk.insert(chunk.end(), {s.r, s.g, s.b, 0});
        put_chunk(body, "SURF", chunk);
    }

    std::vector<uint8_t> out;
    put_id(out, "FORM");
    // Counts the LWOB tag and the chunks, but not these eight header bytes.
    put_u32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
