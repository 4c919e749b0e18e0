// Single-precision vectors and 3x3 rotation matrices. There is no 4x4 matrix
// and no translation: callers add their own offsets after rotating.
#pragma once

#include <cstdint>

struct vec3 {
    float x, y, z;
};

// Row r, column c lives at m[3 * c + r]: the columns follow one another.
struct mat3 {
    float m[9];
};

// Every operation writes to a record the caller supplies and returns it.
vec3* vec3_scale(vec3* out, float factor, const vec3* in);
vec3* vec3_add(vec3* out, const vec3* a, const vec3* b);
vec3* vec3_sub(vec3* out, const vec3* a, const vec3* b);
float vec3_dot(const vec3* a, const vec3* b);
float vec3_length(const vec3* a);
// No guard for the zero vector: its result is all NaN, which the lighting
// reads as "no light" because every comparison with it fails.
vec3* vec3_normalize(vec3* out, const vec3* in);

// Rx(a) * Ry(b) * Rz(c): turns a point about z by c, then y by b, then x by a.
mat3* mat3_rotation(mat3* out, float a, float b, float c);
// The composition "first a, then b" (the product b * a). The output may be a
// or b: the result is built aside and copied at the end.
mat3* mat3_multiply(mat3* out, const mat3* a, const mat3* b);
// out[i] = m * in[i]. out may be in itself (each point is read before it is
// written), but must not overlap it at an offset.
vec3* mat3_transform(vec3* out, const vec3* in, int32_t count, const mat3* m);
