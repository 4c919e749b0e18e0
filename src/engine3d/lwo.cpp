/*
 * Loads a LightWave LWOB object into a mesh hung on a scene_object. lwo_load checks the header,
 * walks the chunks and gives each known one to a reader with a cursor that ends where the chunk
 * does; a reader returns false only when a block is too large or cannot be allocated, which ends
 * the load. Surface descriptions are matched by name against the surface list, so that list has to
 * come before them in the file. Texture mappings gather in one table shared by all loads and
 * indexed like the mesh's surfaces, which lwo_load resets first and may hand to texmap_mesh last.
 */
#include "engine3d/lwo.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/mem.h"
#include "engine3d/texmap.h"
#include "image/picture.h"
#include "vfs/vfs.h"

int lwo_verbose = 0;

namespace {

std::array<surface_mapping, LWO_MAX_SURFACES> mappings;
// File offsets of the polygons that the first pass of read_polygons keeps, for its second pass to
// go back to.
std::array<int32_t, LWO_MAX_POLYGONS> polygon_starts;

// The do-while makes the macro a single statement, so it can stand after an unbraced if or else,
// as in lwo_load. The arguments are not evaluated while tracing is off.
#define VERBOSE(...)                                                                               \
    do {                                                                                           \
        if (lwo_verbose) std::printf(__VA_ARGS__);                                                 \
    } while (0)

// The file with the end of the region being read. Every read first checks
// that its bytes lie before the end, so a damaged length can neither run the
// reader past the file nor past the chunk it belongs to.
struct cursor {
    vfs_file* f;
    // The cursor's own count of the file position. Cursors on the same file do not see each
    // other's reads, so whoever hands out a sub-cursor has to seek its own before reading on.
    int64_t pos;
    int64_t end;

    // The sum is in 64 bits, so a 32-bit length from the file cannot wrap it.
    bool has(int64_t n) const { return n >= 0 && pos + n <= end; }
    void seek(int64_t to) {
        pos = to;
        vfs_seek(f, static_cast<int>(to), 0);
    }
    // None of the number readers checks the end itself; callers ask has first or count within a
    // size already cut to the chunk.
    uint32_t u8() {
        ++pos;
        return static_cast<uint8_t>(vfs_getc(f));
    }
    uint32_t u16() {
        pos += 2;
        return lwo_read_u16(f);
    }
    uint32_t u32() {
        pos += 4;
        return lwo_read_u32(f);
    }
    float real() {
        pos += 4;
        return lwo_read_float(f);
    }
    // A NUL-terminated string: at most size - 1 characters are kept, the
    // rest up to the NUL is read and dropped. Returns the bytes read, NUL
    // included; a string cut off by the end ends there.
    int64_t string(char* out, size_t size) {
        size_t kept = 0;
        int64_t read = 0;
        while (has(1)) {
            const char c = static_cast<char>(u8());
            ++read;
            if (!c) break;
            if (kept + 1 < size) out[kept++] = c;
        }
        out[kept] = 0;
        return read;
    }
};

void reset_mappings() {
    for (surface_mapping& m : mappings)
        m = {.kind = MAP_NONE, .axis = 1, .size = {}, .centre = {}, .spare = {1.0f, 1.0f}};
}

void free_surfaces(mesh* m) {
    for (int32_t i = 0; i < m->surface_count && m->surfaces; ++i) {
        mem_free(m->surfaces[i].texture);
        mem_free(m->surfaces[i].reflection);
    }
    mem_free(m->surfaces);
    // Cleared so that a new list can be put in place and a later mesh_free finds nothing to free
    // twice.
    m->surfaces = nullptr;
    m->surface_count = 0;
}

bool read_points(mesh* m, cursor& c, int64_t n) {
    VERBOSE("[#] Found points chunk, position %d, size %d\n", int(c.pos), int(n));
    VERBOSE("[-] Found %d vertices\n", int(n / 12));
    const int64_t count = n / 12;
    mem_free(m->points);
    m->points = nullptr;
    for (vec3*& w : m->point_work) w = nullptr;
    m->point_count = 0;
    if (count == 0) return true;
    // mem_alloc is given an int32_t, so the size is checked before the cast could cut it.
    if (count > INT32_MAX / int64_t(5 * sizeof(vec3))) return false;
    // points and the four work arrays in one zero-filled block
    vec3* block = static_cast<vec3*>(mem_alloc(static_cast<int32_t>(count * 5 * sizeof(vec3))));
    if (!block) return false;
    m->points = block;
    // For 100 points the work arrays start at block + 100, 200, 300 and 400; freeing points frees
    // them all.
    for (int i = 0; i < 4; ++i) m->point_work[i] = block + count * (i + 1);
    m->point_count = static_cast<int32_t>(count);
    for (int64_t i = 0; i < count; ++i) {
        block[i].x = c.real();
        block[i].y = c.real();
        block[i].z = c.real();
    }
    VERBOSE("[#] Done\n");
    return true;
}

bool read_surface_names(mesh* m, cursor& c, int64_t n) {
    VERBOSE("[#] Found surfaces name chunk, position %d, size %d\n", int(c.pos), int(n));
    const int64_t start = c.pos;
    int64_t names = 0;
    uint32_t previous = 0;
    // A name ends at a zero that follows a nonzero byte, so padding zeros do not count: "Blue",
    // two zeros, "Red" and a zero make two names. The count has to be known before the array is
    // allocated, hence the two passes.
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t b = c.u8();
        if (!b && previous) ++names;
        previous = b;
    }
    if (!names) {
        std::printf("[&] Empty surface chunk, skipping!\n");
        return true;
    }
    // The mapping table has one entry per surface: the rest are dropped.
    if (names > LWO_MAX_SURFACES) {
        std::printf("[&] More than %d surfaces, keeping the first %d!\n", LWO_MAX_SURFACES,
                    LWO_MAX_SURFACES);
        names = LWO_MAX_SURFACES;
    }
    // An earlier list goes only now; a chunk without names returned above and left it in place.
    free_surfaces(m);
    m->surfaces =
        static_cast<mesh_surface*>(mem_alloc(static_cast<int32_t>(names * sizeof(mesh_surface))));
    if (!m->surfaces) return false;
    m->surface_count = static_cast<int32_t>(names);
    c.seek(start);
    int64_t index = 0;
    size_t length = 0;
    for (int64_t i = 0; i < n && index < names; ++i) {
        const char b = static_cast<char>(c.u8());
        if (b) {
            // names longer than the field are cut, still NUL-terminated
            if (length + 1 < sizeof m->surfaces[index].name) m->surfaces[index].name[length] = b;
            ++length;
        } else if (length) {
            ++index;
            length = 0;
        }
    }
    std::printf("[-] Found %d surfaces(materials)\n", m->surface_count);
    for (int32_t i = 0; i < m->surface_count; ++i) {
        mesh_surface& s = m->surfaces[i];
        // Values for a surface that has no description, or whose description sets no colour or
        // flags.
        s.flags = MESH_SURFACE_DEFAULT;
        s.colour[0] = s.colour[1] = s.colour[2] = 200;
    }
    VERBOSE("[#] Done\n");
    return true;
}

// Works in two passes: the first checks each polygon against the chunk's end, counts the kinds and
// notes where the kept ones start; the second builds the records in an array of exactly the size
// counted.
bool read_polygons(mesh* m, cursor& c, int64_t n) {
    VERBOSE("[#] Found polygon chunk, position %d, size %d\n", int(c.pos), int(n));
    int32_t dots = 0, lines = 0, triangles = 0, quads = 0, unsupported = 0;
    int32_t detailed = 0, detail_polygons = 0, detail_left = 0, kept = 0;
    bool full = false;
    while (c.has(2)) {
        const int64_t start = c.pos;
        const uint32_t count = c.u16();
        // A polygon cut off by the end of the chunk is not one.
        if (!c.has(2 * int64_t(count) + 2)) break;
        c.seek(c.pos + 2 * int64_t(count));
        const int16_t surface = static_cast<int16_t>(c.u16());
        if (detail_left > 0) {
            --detail_left;
            continue;
        }
        // A negative surface number means that a count of detail polygons follows. The polygon is
        // not kept, and the next d are skipped by the test above.
        if (surface < 0) {
            if (!c.has(2)) break;
            const int32_t d = static_cast<int32_t>(c.u16());
            ++detailed;
            detail_polygons += d;
            detail_left = d;
            VERBOSE("[#] Detail description encountered, with %d polygons.\n", d);
            continue;
        }
        if (count < 1 || count > 4) {
            ++unsupported;
            continue;
        }
        // The flag is set by the first polygon too many, so a file with exactly LWO_MAX_POLYGONS
        // gets no warning. The walk goes on for the other counts.
        if (kept == LWO_MAX_POLYGONS) {
            full = true;
            continue;
        }
        polygon_starts[kept++] = static_cast<int32_t>(start);
        if (count == 1) ++dots;
        if (count == 2) ++lines;
        if (count == 3) ++triangles;
        if (count == 4) ++quads;
    }
    std::printf("[-] Object consists of:\n");
    if (dots) std::printf("    %4d dots\n", dots);
    if (lines) std::printf("    %4d lines\n", lines);
    if (triangles) std::printf("    %4d triangular polygons\n", triangles);
    if (quads) std::printf("    %4d 4-sided polygons = 2 x triangular polygons\n", quads);
    if (unsupported) std::printf("    %4d unsupported polygons\n", unsupported);
    if (detailed) {
        std::printf("    %4d detailed surfaces\n", detailed);
        std::printf("    %4d detail polygons\n", detail_polygons);
    }
    if (full)
        std::printf("[&] More than %d polygons, keeping the first %d!\n", LWO_MAX_POLYGONS,
                    LWO_MAX_POLYGONS);
    // A quad takes two records: 10 triangles and 5 quads make 20.
    const int32_t total = dots + lines + triangles + 2 * quads;
    if (!total) {
        std::printf("[&] No supported polygons, skipping!\n");
        return true;
    }
    mem_free(m->polygons);
    m->polygon_count = 0;
    m->polygons =
        static_cast<mesh_polygon*>(mem_alloc(static_cast<int32_t>(total * sizeof(mesh_polygon))));
    if (!m->polygons) return false;
    m->polygon_count = total;
    mesh_polygon* out = m->polygons;
    for (int32_t i = 0; i < kept; ++i) {
        // The first pass has checked these bytes and held count to 1 to 4, so the reads need no
        // has and v cannot overflow.
        c.seek(polygon_starts[i]);
        const uint32_t count = c.u16();
        int32_t v[4] = {};
        for (uint32_t k = 0; k < count; ++k) v[k] = static_cast<int32_t>(c.u16());
        // Surface numbers in the file start at 1; here 1 becomes index 0.
        const int32_t surface = static_cast<int32_t>(c.u16()) - 1;
        // the arrays came zero-filled: only the fields read are written
        auto put = [&](int32_t kind, int32_t a, int32_t b, int32_t d) {
            out->surface = surface;
            out->kind = kind;
            out->vertex[0] = a;
            out->vertex[1] = b;
            out->vertex[2] = d;
            ++out;
        };
        if (count == 4) {
            // The quad is cut along the diagonal from corner 0 to corner 2, and both halves keep
            // its winding.
            put(MESH_TRIANGLE, v[0], v[1], v[2]);
            put(MESH_TRIANGLE, v[0], v[2], v[3]);
        } else {
            // A dot or a line stores its corner count, 1 or 2, as its kind; the unused corners
            // stay 0.
            put(count == 3 ? MESH_TRIANGLE : static_cast<int32_t>(count), v[0], v[1], v[2]);
        }
    }
    VERBOSE("[#] Done\n");
    return true;
}

// The base name of a stored image name, and the image loaded from the
// texture directory when its extension names a picture.
void load_image(texture_ref* ref, const char* stored, const char* texture_dir) {
    // Either slash separates directories, so "Images\wood.pcx" leaves "wood.pcx".
    const char* base = stored;
    for (const char* p = stored; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::snprintf(ref->file_name, sizeof ref->file_name, "%s", base);
    const char* dot = std::strrchr(base, '.');
    const char* extension = dot ? dot + 1 : base;
    const size_t dir_length = std::strlen(texture_dir);
    char path[512];
    std::snprintf(path, sizeof path,
                  dir_length && texture_dir[dir_length - 1] == '/' ? "%s%s" : "%s/%s", texture_dir,
                  base);
    // Only the names the object format loads: the extension, not the bytes,
    // says whether a texture is a picture at all.
    pixmap* image = nullptr;
    if (!strcasecmp(extension, "PCX") || !strcasecmp(extension, "GIF")) image = picture_load(path);
    // A null image does not fail the load: the surface keeps the file name alone.
    ref->image = image;
    if (!image) VERBOSE("Unable to load texture: %s\n", path);
    VERBOSE("Filename: %s\n", ref->file_name);
}

// Compares four bytes, as an id read from the file has no terminating NUL.
bool id_is(const char id[4], const char* name) {
    return std::memcmp(id, name, 4) == 0;
}

// A surface as its sub-chunks fill it in: the texture that the T* sub-chunks
// describe is the one the last CTEX made, and none after a texture that is
// not kept.
struct surface_reader {
    mesh_surface& s;
    surface_mapping& map;
    const char* texture_dir;
    texture_ref* current = nullptr;
};

// One sub-chunk's reader, given the sub-chunk's own bytes; false only when
// memory runs out.
using sub_chunk_fn = bool (*)(surface_reader& r, cursor& sub);

bool read_colour(surface_reader& r, cursor& sub) {
    VERBOSE("[#] Color subchunk found.\n");
    // A short sub-chunk leaves the default colour. The fourth byte is read but not used.
    if (sub.has(4)) {
        for (int k = 0; k < 3; ++k) r.s.colour[k] = static_cast<uint8_t>(sub.u8());
        sub.u8();
    }
    return true;
}

bool read_flags(surface_reader& r, cursor& sub) {
    VERBOSE("[#] Flags subchunk found.\n");
    if (sub.has(2)) {
        const uint32_t f = sub.u16();
        if (f & LWO_FLAG_DOUBLE_SIDED) r.s.flags |= POLY_TWO_SIDED;
        if (f & LWO_FLAG_SMOOTHING) r.s.flags = POLY_GOURAUD;
    }
    return true;
}

bool read_colour_texture(surface_reader& r, cursor& sub) {
    if (r.s.flags & POLY_TEXTURE) {
        std::printf("[&] Multiple textures not supported!\n");
        // The first texture wins. With current null, the sub-chunks that describe the second are
        // skipped instead of overwriting the first one's image and mapping.
        r.current = nullptr;
        return true;
    }
    r.s.flags = (r.s.flags & ~POLY_SOLID) | POLY_TEXTURE;
    // A texture can be held here although the flag is clear, as read_flags and read_reflection may
    // replace the flags as a whole.
    mem_free(r.s.texture);
    r.s.texture = static_cast<texture_ref*>(mem_alloc(sizeof(texture_ref)));
    if (!r.s.texture) return false;
    r.current = r.s.texture;
    VERBOSE("[#] Texture subchunk found.\n");
    char type[256];
    sub.string(type, sizeof type);
    // The type names are compared without regard to case; an unknown one leaves the mapping kind
    // unchanged.
    if (!strcasecmp(type, "Spherical Image Map")) r.map.kind = MAP_SPHERICAL;
    if (!strcasecmp(type, "Planar Image Map")) r.map.kind = MAP_PLANAR;
    if (!strcasecmp(type, "Cylindrical Image Map")) r.map.kind = MAP_CYLINDRICAL;
    if (!strcasecmp(type, "Cubic Image Map")) r.map.kind = MAP_CUBIC;
    return true;
}

bool read_texture_image(surface_reader& r, cursor& sub) {
    if (!r.current) return true;
    VERBOSE("[#] Texture image filename subchunk found.\n");
    char stored[256];
    sub.string(stored, sizeof stored);
    load_image(r.current, stored, r.texture_dir);
    return true;
}

bool read_texture_flags(surface_reader& r, cursor& sub) {
    if (!r.current || !sub.has(2)) return true;
    VERBOSE("[#] Texture flags subchunk found.\n");
    const uint32_t f = sub.u16() & LWO_TEXTURE_AXES;
    // The comparison is with the whole masked value, so no axis bit, or two at once, leaves the
    // axis as it was.
    if (f == LWO_TEXTURE_X) r.map.axis = 0;
    if (f == LWO_TEXTURE_Y) r.map.axis = 1;
    if (f == LWO_TEXTURE_Z) r.map.axis = 2;
    return true;
}

// TSIZ and TCTR: three floats into the mapping's size or centre.
bool read_texture_vector(surface_reader& r, cursor& sub, vec3& v, const char* what) {
    if (!r.current || !sub.has(12)) return true;
    VERBOSE("[#] Texture %s subchunk found.\n", what);
    v.x = sub.real();
    v.y = sub.real();
    v.z = sub.real();
    VERBOSE("Texture %s: %f,%f,%f\n", what, v.x, v.y, v.z);
    return true;
}
bool read_texture_size(surface_reader& r, cursor& sub) {
    return read_texture_vector(r, sub, r.map.size, "size");
}
bool read_texture_centre(surface_reader& r, cursor& sub) {
    return read_texture_vector(r, sub, r.map.centre, "center");
}

bool read_reflection(surface_reader& r, cursor& sub) {
    VERBOSE("[#] Reflection image subchunk found, Creating texture map!!\n");
    if (r.s.flags & POLY_REFLECT) {
        std::printf("[&] Multiple envmaps not supported!\n");
        r.current = nullptr;
        return true;
    }
    r.s.flags = POLY_REFLECT;
    mem_free(r.s.reflection);
    r.s.reflection = static_cast<texture_ref*>(mem_alloc(sizeof(texture_ref)));
    if (!r.s.reflection) return false;
    char stored[256] = "";
    if (sub.has(1)) {
        sub.u8();
        sub.string(stored, sizeof stored);
    }
    load_image(r.s.reflection, stored, r.texture_dir);
    // Takes the place of a kind set by an earlier CTEX, as a surface has one mapping.
    r.map.kind = MAP_REFLECTION;
    return true;
}

// The bump, diffuse, reflection, specular and transparency textures are not
// drawn: what follows them is not ours either.
bool skip_texture(surface_reader& r, cursor&) {
    VERBOSE("[#] Unsupported texture type found, ignoring.\n");
    r.current = nullptr;
    return true;
}

struct sub_chunk_handler {
    char id[5];
    sub_chunk_fn read;
};
constexpr sub_chunk_handler SUB_CHUNK_HANDLERS[] = {
    {"COLR", read_colour},         {"FLAG", read_flags},         {"CTEX", read_colour_texture},
    {"TIMG", read_texture_image},  {"TFLG", read_texture_flags}, {"TSIZ", read_texture_size},
    {"TCTR", read_texture_centre}, {"RIMG", read_reflection},    {"BTEX", skip_texture},
    {"DTEX", skip_texture},        {"RTEX", skip_texture},       {"STEX", skip_texture},
    {"TTEX", skip_texture},
};

// The index of the surface of that name in the SRFS list, or -1.
int32_t find_surface(const mesh* m, const char* name) {
    for (int32_t i = 0; i < m->surface_count; ++i)
        if (!std::strcmp(m->surfaces[i].name, name)) return i;
    return -1;
}

bool read_surface(mesh* m, cursor& c, int64_t n, const char* texture_dir) {
    VERBOSE("[#] Found surfaces description chunk, position %d, size %d\n", int(c.pos), int(n));
    char name[256];
    const int64_t read = c.string(name, sizeof name);
    VERBOSE("[#] Surface name '%s'\n", name);
    // Strings are padded to an even length: "Wood" and its NUL are 5 bytes, so a sixth follows. If
    // it is not zero it is taken as the start of the first sub-chunk and given back.
    if (read % 2 && c.has(1) && c.u8() != 0) {
        std::printf("[&] Warning, expecting alignment byte (0)\n");
        c.seek(c.pos - 1);
    }
    const int32_t index = find_surface(m, name);
    if (index < 0) {
        std::printf("[!] Error, Surface not found in index!\n");
        return true;
    }
    VERBOSE("Found matching surface name '%s' - >'%s'\n", name, m->surfaces[index].name);
    VERBOSE("    [%d]: %s\n", index, m->surfaces[index].name);
    // The same index picks the surface and its mapping, which keeps the two tables parallel.
    surface_reader r{m->surfaces[index], mappings[static_cast<size_t>(index)], texture_dir};

    while (c.has(6)) {
        char id[4];
        for (char& b : id) b = static_cast<char>(c.u8());
        const int64_t length = c.u16();
        const int64_t q = c.pos;
        // A sub-chunk is read only within its own bytes and the chunk's.
        cursor sub{c.f, q, std::min(q + length, c.end)};
        const auto handler =
            std::find_if(std::begin(SUB_CHUNK_HANDLERS), std::end(SUB_CHUNK_HANDLERS),
                         [&](const sub_chunk_handler& h) { return id_is(id, h.id); });
        if (handler == std::end(SUB_CHUNK_HANDLERS)) {
            VERBOSE("[!] Unknown subchunk '%c%c%c%c', length %d bytes\n", id[0], id[1], id[2],
                    id[3], int(length));
        } else if (!handler->read(r, sub)) {
            return false;
        }
        // The reader moved only sub, so c still stands at q; the step is by the stated length,
        // however much was read.
        c.seek(q + length);
    }
    VERBOSE("[#] Done\n");
    return true;
}

// The chunks come in any order, so the corners are checked once the whole
// object is read: a polygon naming a point the object lacks is dropped here,
// and no user of the mesh has to check again.
void drop_stray_polygons(mesh* m) {
    int32_t kept = 0;
    for (int32_t i = 0; i < m->polygon_count; ++i) {
        const mesh_polygon& p = m->polygons[i];
        const int32_t corners = p.kind == MESH_TRIANGLE ? 3 : p.kind == MESH_LINE ? 2 : 1;
        bool inside = true;
        for (int32_t k = 0; k < corners; ++k)
            inside = inside && p.vertex[k] >= 0 && p.vertex[k] < m->point_count;
        // The kept polygons move up in place and in order; kept never passes i, so no unread one
        // is overwritten.
        if (inside) m->polygons[kept++] = p;
    }
    if (kept < m->polygon_count)
        std::printf("[&] %d polygons use points beyond the %d read, skipping them!\n",
                    m->polygon_count - kept, m->point_count);
    m->polygon_count = kept;
}

} // namespace

// The object file has its numbers high byte first, the reverse of what vfs_read_u32 returns.
uint32_t lwo_read_u32(vfs_file* f) {
    return __builtin_bswap32(vfs_read_u32(f));
}

uint32_t lwo_read_u16(vfs_file* f) {
    return __builtin_bswap16(static_cast<uint16_t>(vfs_read_u16(f)));
}

float lwo_read_float(vfs_file* f) {
    // The bytes are swapped while they are still an integer; memcpy then moves the bits into the
    // float without breaking the aliasing rules.
    const uint32_t bits = __builtin_bswap32(vfs_read_u32(f));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

scene_object* scene_object_create() {
    auto* obj = static_cast<scene_object*>(mem_alloc(sizeof(scene_object)));
    if (obj) obj->flags = SCENE_OBJECT_DEFAULT;
    return obj;
}

// The mesh starts zero-filled, which the chunk readers need: they free the old arrays before
// storing new ones.
mesh* mesh_create() {
    return static_cast<mesh*>(mem_alloc(sizeof(mesh)));
}

// Accepts null. The point work arrays need no call of their own, being part of the points block.
void mesh_free(mesh* m) {
    if (!m) return;
    free_surfaces(m);
    mem_free(m->polygons);
    mem_free(m->points);
    mem_free(m);
}

// A view of the shared table: the next lwo_load changes what it shows.
std::span<const surface_mapping, LWO_MAX_SURFACES> lwo_mappings() {
    return mappings;
}

// Fills obj and returns it, or returns null on failure. obj must exist already; it is left
// untouched when the file cannot be opened or has the wrong header.
scene_object* lwo_load(const char* name, const char* texture_dir, scene_object* obj) {
    reset_mappings();
    vfs_file* f = vfs_open(name, "rb");
    if (!f) return nullptr;
    cursor c{f, 0, vfs_size(f)};
    char form[4] = {}, type[4] = {};
    uint32_t length = 0;
    // A file under 12 bytes leaves form and type zeroed and fails the test below.
    if (c.has(12)) {
        for (char& b : form) b = static_cast<char>(c.u8());
        length = c.u32();
        for (char& b : type) b = static_cast<char>(c.u8());
    }
    if (!id_is(form, "FORM") || !id_is(type, "LWOB")) {
        vfs_close(f);
        vfs_note_failure(name, "not a LightWave object (no FORM LWOB header)");
        return nullptr;
    }
    mesh* m = mesh_create();
    if (!m) {
        vfs_close(f);
        vfs_note_failure(name, "out of memory");
        return nullptr;
    }
    // From here the mesh belongs to obj: when a chunk fails, null is returned but obj keeps what
    // was read so far.
    obj->mesh = m;
    // The walk ends at the form's end or the file's, whichever comes first,
    // and no chunk reaches past either.
    const int64_t form_end = std::min<int64_t>(int64_t(length) + 8, c.end);
    bool ok = true;
    while (ok && c.pos + 8 <= form_end) {
        char id[4];
        for (char& b : id) b = static_cast<char>(c.u8());
        const int64_t n = c.u32();
        const int64_t p = c.pos;
        cursor chunk{f, p, std::min(p + n, form_end)};
        const int64_t size = chunk.end - p;
        if (id_is(id, "PNTS"))
            ok = read_points(m, chunk, size);
        else if (id_is(id, "SRFS"))
            ok = read_surface_names(m, chunk, size);
        else if (id_is(id, "POLS"))
            ok = read_polygons(m, chunk, size);
        else if (id_is(id, "SURF"))
            ok = read_surface(m, chunk, size, texture_dir);
        else
            VERBOSE("[?] Ignoring chunk '%c%c%c%c', length %d bytes\n", id[0], id[1], id[2], id[3],
                    int(n));
        // Past this test p + n is less than the file's size, so the seek stays inside the file.
        if (p + n >= form_end) break;
        c.seek(p + n);
    }
    vfs_close(f);
    if (!ok) {
        std::printf("[!] Error, out of memory reading '%s'!\n", name);
        vfs_note_failure(name, "out of memory, or a chunk too large to hold");
        return nullptr;
    }
    // Done before the mapping step, so texmap_mesh gets only polygons whose corners exist.
    drop_stray_polygons(m);
    if (obj->flags & SCENE_OBJECT_TEXMAP) texmap_mesh(m, mappings);
    return obj;
}
