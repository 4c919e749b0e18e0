/*
 * Checks the 3x3 matrix and vector routines against results got by another route: rotation entries
 * against double-precision row-major products, and moved points against positions worked out by
 * hand. The matrix tests build their input with mat3_rotation and observe it either through the
 * nine stored floats or through apply, which sends one point through mat3_transform. Two
 * conventions run through the tests: entries are stored by column, and the left operand of
 * mat3_multiply acts on a point first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "engine3d/math3d.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Row-major 3x3 helpers, independent of the storage order under test.
using rows3 = std::array<std::array<double, 3>, 3>;

// Sums row i of a times column j of b into entries that r{} has set to zero. For a column vector
// this means b acts first and a second, the reverse of the operand order in mat3_multiply.
rows3 product(const rows3& a, const rows3& b) {
    rows3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

rows3 rx(double a) {
    return {{{1, 0, 0}, {0, cos(a), -sin(a)}, {0, sin(a), cos(a)}}};
}
rows3 ry(double b) {
    return {{{cos(b), 0, sin(b)}, {0, 1, 0}, {-sin(b), 0, cos(b)}}};
}
rows3 rz(double c) {
    return {{{cos(c), -sin(c), 0}, {sin(c), cos(c), 0}, {0, 0, 1}}};
}

vec3 apply(const mat3& m, vec3 p) {
    vec3 out;
    mat3_transform(&out, &p, 1, &m);
    return out;
}

// The tolerance is absolute and covers float angles: kPi / 2 is not exactly a quarter turn, so its
// cosine comes out near -4e-8 instead of 0.
void expect_near(vec3 got, vec3 want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(Math3d, ZeroRotationIsIdentity) {
    mat3 m;
    EXPECT_EQ(mat3_rotation(&m, 0, 0, 0), &m);
    // Indices 0, 4 and 8 are the diagonal in either storage order, so this says nothing about rows
    // against columns; RotationStoresColumnsOfRxRyRz settles that.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
}

// Rz(c) acts first, then Ry(b), then Rx(a).
struct rotation_case {
    float a, b, c;
    vec3 in, out;
};

class Rotation : public testing::TestWithParam<rotation_case> {};

TEST_P(Rotation, TurnsThePoint) {
    const rotation_case& t = GetParam();
    mat3 m;
    mat3_rotation(&m, t.a, t.b, t.c);
    expect_near(apply(m, t.in), t.out);
}

INSTANTIATE_TEST_SUITE_P(Math3d, Rotation,
                         testing::Values(rotation_case{kPi / 2, 0, 0, {0, 1, 0}, {0, 0, 1}},
                                         rotation_case{0, kPi / 2, 0, {1, 0, 0}, {0, 0, -1}},
                                         rotation_case{0, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
                                         // z first, then x: (1,0,0) -> (0,1,0) -> (0,0,1); the
                                         // other order would give (0,1,0).
                                         rotation_case{kPi / 2, 0, kPi / 2, {1, 0, 0}, {0, 0, 1}},
                                         // z first, then y: (1,0,0) -> (0,1,0) -> (0,1,0).
                                         rotation_case{0, kPi / 2, kPi / 2, {1, 0, 0}, {0, 1, 0}}));

TEST(Math3d, RotationStoresColumnsOfRxRyRz) {
    const float a = 0.3f, b = -1.1f, c = 2.4f;
    mat3 m;
    mat3_rotation(&m, a, b, c);
    const rows3 want = product(product(rx(a), ry(b)), rz(c));
    // Row r, column col sits at index 3 * col + r. Row 0, column 2 of the product is sin(b), about
    // -0.891 here, and so belongs in m[6], not m[2].
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.m[3 * col + r], want[r][col], 1e-6);
}

TEST(Math3d, MultiplyComposesFirstThenSecond) {
    mat3 a, b, ab, ba;
    mat3_rotation(&a, 0.7f, 0.2f, -0.4f);
    mat3_rotation(&b, -1.3f, 0.9f, 0.5f);
    EXPECT_EQ(mat3_multiply(&ab, &a, &b), &ab);
    mat3_multiply(&ba, &b, &a);
    const vec3 p = {1.5f, -2.0f, 0.25f};
    expect_near(apply(ab, p), apply(b, apply(a, p)));
    expect_near(apply(ba, p), apply(a, apply(b, p)));
    // The two rotations do not commute, so the order is really tested.
    EXPECT_GT(std::fabs(apply(ab, p).x - apply(ba, p).x), 1e-2f);
}

TEST(Math3d, MultiplyWithIdentity) {
    mat3 a, id, out;
    mat3_rotation(&a, 0.7f, 0.2f, -0.4f);
    mat3_rotation(&id, 0, 0, 0);
    mat3_multiply(&out, &a, &id);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(out.m[i], a.m[i]);
    mat3_multiply(&out, &id, &a);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(out.m[i], a.m[i]);
}

TEST(Math3d, MultiplyIntoAnOperandKeepsTheProduct) {
    mat3 a, b, want;
    mat3_rotation(&a, 0.7f, 0.2f, -0.4f);
    mat3_rotation(&b, -1.3f, 0.9f, 0.5f);
    // want has to be computed before the next call overwrites a.
    mat3_multiply(&want, &a, &b);
    mat3_multiply(&a, &a, &b);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(a.m[i], want.m[i]);
}

TEST(Math3d, TransformArraysAndCountZero) {
    mat3 m;
    mat3_rotation(&m, 0, 0, kPi / 2);
    vec3 in[2] = {{1, 0, 0}, {0, 2, 3}};
    vec3 out[3] = {{9, 9, 9}, {9, 9, 9}, {7, 7, 7}};
    EXPECT_EQ(mat3_transform(out, in, 0, &m), out);
    EXPECT_EQ(out[0].x, 9.0f);
    // A quarter turn about z maps (x, y, z) to (-y, x, z), so (0, 2, 3) becomes (-2, 0, 3).
    mat3_transform(out, in, 2, &m);
    expect_near(out[0], {0, 1, 0});
    expect_near(out[1], {-2, 0, 3});
    EXPECT_EQ(out[2].x, 7.0f); // nothing past count
    // In place gives the same result.
    mat3_transform(in, in, 2, &m);
    expect_near(in[1], {-2, 0, 3});
}

TEST(Math3d, VectorOperations) {
    vec3 a = {3, 4, 0}, b = {1, -2, 5}, out;
    EXPECT_FLOAT_EQ(vec3_dot(&a, &b), -5.0f);
    EXPECT_FLOAT_EQ(vec3_length(&a), 5.0f);
    EXPECT_EQ(vec3_add(&out, &a, &b), &out);
    expect_near(out, {4, 2, 5});
    vec3_sub(&a, &a, &b); // output may be an input
    expect_near(a, {2, 6, -5});
    vec3_scale(&a, -2.0f, &a);
    expect_near(a, {-4, -12, 10});
    vec3 n = {3, 4, 0};
    vec3_normalize(&n, &n);
    expect_near(n, {0.6f, 0.8f, 0});
}

TEST(Math3d, NormalizeOfZeroIsNotANumber) {
    const vec3 zero = {0, 0, 0};
    vec3 n;
    vec3_normalize(&n, &zero);
    // Length 0 makes each component 0 / 0, which is NaN, so a caller that may hold a zero vector
    // has to test for it before normalizing.
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
}

} // namespace
