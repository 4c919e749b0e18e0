/*
 * Does the vector and rotation arithmetic on records the caller owns, with no allocation and no
 * state kept between calls. The componentwise functions finish one component before reading the
 * next, so their output may be one of their inputs. Length and normalising rest on the dot
 * product, and matrices are read and written by column throughout.
 */
#include "engine3d/math3d.h"

#include <cmath>

vec3* vec3_scale(vec3* out, float factor, const vec3* in) {
    out->x = factor * in->x;
    out->y = factor * in->y;
    out->z = factor * in->z;
    return out;
}

vec3* vec3_add(vec3* out, const vec3* a, const vec3* b) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    return out;
}

vec3* vec3_sub(vec3* out, const vec3* a, const vec3* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    return out;
}

float vec3_dot(const vec3* a, const vec3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float vec3_length(const vec3* a) {
    return std::sqrt(vec3_dot(a, a));
}

vec3* vec3_normalize(vec3* out, const vec3* in) {
    // One reciprocal, three multiplications.
    return vec3_scale(out, 1.0f / vec3_length(in), in);
}

mat3* mat3_rotation(mat3* out, float a, float b, float c) {
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    float* m = out->m;
    // With a = b = 0 and c a quarter turn, the first column comes out as about (0, 1, 0), so the
    // point (1, 0, 0) turns to (0, 1, 0).
    m[0] = cb * cc;
    m[1] = sa * sb * cc + ca * sc;
    m[2] = sa * sc - ca * sb * cc;
    m[3] = -cb * sc;
    m[4] = ca * cc - sa * sb * sc;
    m[5] = sa * cc + ca * sb * sc;
    m[6] = sb;
    m[7] = -sa * cb;
    m[8] = ca * cb;
    return out;
}

mat3* mat3_multiply(mat3* out, const mat3* a, const mat3* b) {
    const float* A = a->m;
    const float* B = b->m;
    mat3 r;
    // Column i of the result is b applied to column i of a.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    *out = r;
    return out;
}

vec3* mat3_transform(vec3* out, const vec3* in, int32_t count, const mat3* mat) {
    const float* m = mat->m;
    for (int32_t i = 0; i < count; ++i) {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        out[i].x = m[0] * x + m[3] * y + m[6] * z;
        out[i].y = m[1] * x + m[4] * y + m[7] * z;
        out[i].z = m[2] * x + m[5] * y + m[8] * z;
    }
    return out;
}
