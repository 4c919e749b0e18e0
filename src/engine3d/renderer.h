// The engine's camera: one renderer per target pixmap. It lights, clips,
// projects and culls one triangle per call and hands each screen-space fan
// triangle to the polygon record's hook or to the selected polygon drawer.
// It keeps no objects: effects own their points and triangle lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine3d/math3d.h"
#include "image/pixmap.h"

enum : uint32_t {
    POLY_SOLID = 0x1,         // plain fill; what happens when nothing else is chosen
    POLY_TEXTURE = 0x4,       // texture-mapped from textures[0]
    POLY_REFLECT = 0x10,      // reflection-mapped: drawn like POLY_TEXTURE
    POLY_WIRE = 0x100,        // the edges chosen by the three edge bits
    POLY_FLAT_SHADE = 0x200,  // one light intensity for the face, into shade
    POLY_GOURAUD = 0x400,     // one intensity per corner, into shade0..shade2
    POLY_EDGE01 = 0x800,      // wireframe edge corner 0 to corner 1
    POLY_EDGE12 = 0x1000,     // wireframe edge corner 1 to corner 2
    POLY_EDGE20 = 0x2000,     // wireframe edge corner 2 to corner 0
    POLY_POINT = 0x10000,     // vert0 as a single pixel
    POLY_TWO_SIDED = 0x20000, // no back-face culling
    POLY_HOOK = 0x40000,      // hand the triangle to hook instead of the drawer

    // The two shading bits: lighting computes whichever one is set alone.
    POLY_SHADING = POLY_FLAT_SHADE | POLY_GOURAUD,
    // What picks the filler: the shading bits and bits 2..7 (texture,
    // reflection and four unused ones, so a stray bit there means a flat fill).
    POLY_FILL_KIND = POLY_SHADING | 0xFC,
};

enum : int32_t { RENDERER_OK = 0, RENDERER_ERR_NO_MEMORY = 1 };

struct poly;
using poly_hook = void (*)(poly* p, pixmap* target);

// One triangle with its drawing attributes. Callers fill vert0..vert2 in
// camera space; the renderer's scratch copy holds screen x, y in pixels.
struct poly {
    uint32_t flags;
    uint32_t colour; // pixel word: byte 0 red, 1 green, 2 blue, 3 alpha
    uint32_t reserved0;
    int32_t shade;                  // POLY_FLAT_SHADE result, 0..255
    int32_t shade0, shade1, shade2; // POLY_GOURAUD results per corner
    uint32_t reserved1;
    vec3 vert0, vert1, vert2;
    vec3 norm0, norm1, norm2; // unit corner normals (POLY_GOURAUD)
    vec3 normal;              // unit face normal (POLY_FLAT_SHADE)
    int32_t vertex_floats;    // floats per clipped corner: 3 + 2 per texture layer
    poly_hook hook;
    int32_t uv_select; // first of the six uv elements the textured fillers read
    int32_t uv_spare[5];
    int32_t uv_floats; // texture coordinates in uv, six per layer, at most 36
    float uv[36];      // per layer: (u, v) of corners 0, 1, 2, in texels
    pixmap* textures[6];
};

// Kinds (low four bits): 1, 2 a point light seen by direction only; 4 ambient;
// 9, 10 falling off with the squared distance; 12 with the distance; others
// give no light.
struct light {
    int32_t kind;
    vec3 position;
    float spare[3];
    float intensity; // on the 0..255 scale
    float falloff;
};

// A drawer is a table of operations; the renderer calls the four triangle
// slots, each drawer's draw_wire calls its own draw_line.
struct poly_drawer {
    // Which drawer this is, as its authors named it (SAFE or FAST-CORRECT).
    const char* name;
    // One line in one colour: draw_wire's edges, drawn by the drawer's own rules.
    void (*draw_line)(pixmap* pm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    // A triangle in its one colour: every kind the other slots do not take.
    void (*fill_flat)(poly* p, pixmap* pm);
    // The triangle's three edges, for POLY_WIRE.
    void (*draw_wire)(poly* p, pixmap* pm);
    // A textured triangle, mapped or reflected (POLY_TEXTURE, POLY_REFLECT).
    void (*fill_texture)(poly* p, pixmap* pm);
    // A textured triangle lit flat or per corner; null where the drawer has none,
    // and fill_texture draws it unshaded.
    void (*fill_texture_shaded)(poly* p, pixmap* pm);
};

struct renderer {
    int32_t tag; // the creator's first argument; nothing reads it
    pixmap* target;
    vec3 clip_left, clip_right, clip_top, clip_bottom; // side planes through the eye
    float eye_distance;
    float scale_x, scale_y;
    float centre_x, centre_y;
    float view_width, view_height;
    float depth_min, depth_max; // kept for the record; nothing reads them
    poly* scratch;              // reused for every fan triangle
    light** lights;
    int32_t light_capacity;
    int32_t light_count;
};

enum : int32_t { RENDERER_MAX_LIGHTS = 32 };

renderer* renderer_create(int32_t tag, pixmap* target, float view_width, float view_height,
                          float eye_distance);
// The message for the last error; reading it resets the code to 0.
const char* renderer_error_text();
poly* poly_create();
void renderer_draw_poly(renderer* r, poly* p);
void poly_dispatch(poly* p, pixmap* target);
void renderer_project(const renderer* r, vec3* v);
float light_intensity(const light* l, const vec3* point, const vec3* normal);
// Appends a light to the list; 0 when the list is full.
int renderer_add_light(renderer* r, light* l);
// Always 1: kind 2 selects FAST-CORRECT, anything else SAFE.
int poly_drawer_select(int32_t kind);
const poly_drawer* poly_drawer_current();

// The allocator behind renderer_create and poly_create (calloc). Tests swap it
// to play out an exhausted heap.
extern void* (*renderer_alloc)(size_t size);
