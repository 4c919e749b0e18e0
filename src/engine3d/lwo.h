// LightWave objects ("FORM" ... "LWOB") into meshes: points, dots, lines and
// triangles (four-sided polygons split in two), surfaces with colour, drawing
// flags and texture references. Texture images are loaded at once through the
// picture readers. Everything the reader makes lives until the program ends.
#pragma once

#include <cstdint>
#include <span>

#include "engine3d/math3d.h"
#include "engine3d/renderer.h"
#include "image/pixmap.h"

struct texture_ref {
    char file_name[64]; // base name of the image, without any directories
    pixmap* image;      // null when the image could not be loaded
};

struct mesh_surface {
    char name[64];
    uint32_t
        flags; // the polygon record's drawing flags; MESH_SURFACE_DEFAULT until SURF says otherwise
    uint8_t reserved0[8];
    uint8_t colour[4]; // red, green, blue, spare
    texture_ref* texture;
    texture_ref* reflection;
    uint8_t reserved1[16];
};

enum : uint32_t {
    MESH_SURFACE_DEFAULT = POLY_SOLID | POLY_FLAT_SHADE, // a surface's flags before its SURF chunk
    // Bits of a SURF chunk's FLAG sub-chunk, as LightWave writes them.
    LWO_FLAG_SMOOTHING = 0x4,
    LWO_FLAG_DOUBLE_SIDED = 0x100,
    // Bits of a TFLG sub-chunk: the axis the image map is laid along.
    LWO_TEXTURE_X = 0x1,
    LWO_TEXTURE_Y = 0x2,
    LWO_TEXTURE_Z = 0x4,
    LWO_TEXTURE_AXES = LWO_TEXTURE_X | LWO_TEXTURE_Y | LWO_TEXTURE_Z,
};

enum : int32_t { MESH_DOT = 1, MESH_LINE = 2, MESH_TRIANGLE = 4 };

struct mesh_polygon {
    int32_t surface; // 0-based; the file's 1-based index minus one
    int32_t kind;    // MESH_DOT, MESH_LINE or MESH_TRIANGLE
    int32_t vertex[3];
    int32_t work0[4];
    float uv[6]; // (u, v) of corners 0..2 in texture space 0..256
    int32_t work1[4];
};

struct mesh {
    int32_t reserved0;
    int32_t point_count;
    int32_t polygon_count; // a four-sided polygon counts twice
    int32_t surface_count;
    int32_t reserved1;
    mesh_surface* surfaces;
    mesh_polygon* polygons;
    vec3* points;
    vec3* point_work[4]; // in the same block as points; unused here
};

enum : uint32_t {
    SCENE_OBJECT_TEXMAP = 0x10, // run the texture-coordinate pass after the load
    SCENE_OBJECT_DEFAULT = 0x100,
};

using mesh_pointer = mesh*; // so the field below may be called mesh
struct scene_object {
    uint32_t flags;
    int32_t reserved[15];
    mesh_pointer mesh;
};

// The image-map parameters of one surface, as its SURF chunk declared them.
enum : int32_t {
    MAP_NONE = 0,
    MAP_PLANAR = 1,
    MAP_SPHERICAL = 2,
    MAP_CYLINDRICAL = 3,
    MAP_CUBIC = 4,
    MAP_REFLECTION = 5,
};
struct surface_mapping {
    int32_t kind;
    int32_t axis; // 0 X, 1 Y, 2 Z
    vec3 size;
    vec3 centre;
    float spare[2]; // 1.0, never changed
};

enum : int32_t {
    LWO_MAX_SURFACES = 256,   // the mapping table
    LWO_MAX_POLYGONS = 65536, // kept polygons in one POLS chunk
};

// Non-zero: the progress lines are printed too. Off in the demo.
extern int lwo_verbose;

scene_object* scene_object_create();
mesh* mesh_create();
// Reads the object into a new mesh stored in obj->mesh. Texture images are
// looked up in texture_dir. Returns obj; null when the file cannot be opened,
// is not an LWOB file, or memory runs out.
scene_object* lwo_load(const char* name, const char* texture_dir, scene_object* obj);
// The mapping table of the last load, indexed by surface.
std::span<const surface_mapping, LWO_MAX_SURFACES> lwo_mappings();
// Gives back a mesh and everything in it but the texture images (pixmaps are
// never freed). The demo keeps its meshes; tests and fuzzers do not.
void mesh_free(mesh* m);

struct vfs_file;
// Big-endian reads over the file API's little-endian ones.
uint32_t lwo_read_u32(vfs_file* f);
uint32_t lwo_read_u16(vfs_file* f);
float lwo_read_float(vfs_file* f);
