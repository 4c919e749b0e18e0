// Texture coordinates from the image-map parameters of a surface. The
// expected values are worked out from the mapping formulas, not taken from a
// run: a stored value is (u + 1) * 128, u in -1..1 (0..1 for the cubic kind).
#include "engine3d/texmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "vfs/vfs.h"

namespace {

constexpr float tolerance = 1e-3f;

surface_mapping mapping(int32_t kind, int32_t axis, vec3 size, vec3 centre = {}) {
    return {.kind = kind, .axis = axis, .size = size, .centre = centre, .spare = {1.0f, 1.0f}};
}

// A mesh over arrays the test owns.
struct test_mesh {
    std::vector<vec3> points;
    std::vector<mesh_polygon> polygons;
    std::vector<mesh_surface> surfaces;
    mesh m{};

    mesh* get() {
        m.point_count = int32_t(points.size());
        m.polygon_count = int32_t(polygons.size());
        m.surface_count = int32_t(surfaces.size());
        m.points = points.data();
        m.polygons = polygons.data();
        m.surfaces = surfaces.data();
        return &m;
    }
};

mesh_polygon polygon(int32_t kind, int32_t surface, int32_t a, int32_t b = 0, int32_t c = 0) {
    mesh_polygon p{};
    p.kind = kind;
    p.surface = surface;
    p.vertex[0] = a;
    p.vertex[1] = b;
    p.vertex[2] = c;
    return p;
}

struct corner_case {
    const char* what;
    surface_mapping map;
    vec3 point;
    float u, v; // stored values
};

class TexmapCorner : public testing::TestWithParam<corner_case> {};

// One triangle whose three corners sit on the case's point: each corner gets
// the same stored pair.
TEST_P(TexmapCorner, StoresTheMappedPair) {
    const corner_case& c = GetParam();
    test_mesh t;
    t.points = {c.point};
    t.polygons = {polygon(MESH_TRIANGLE, 0, 0, 0, 0)};
    t.surfaces.resize(1);
    const surface_mapping maps[] = {c.map};
    texmap_mesh(t.get(), maps);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(t.polygons[0].uv[2 * k], c.u, tolerance) << "corner " << k;
        EXPECT_NEAR(t.polygons[0].uv[2 * k + 1], c.v, tolerance) << "corner " << k;
    }
}

const vec3 twos = {2, 2, 2};

INSTANTIATE_TEST_SUITE_P(
    Kinds, TexmapCorner,
    testing::Values(
        // planar: u = frac(s + 0.5), v = frac(0.5 - t); frac keeps the sign
        corner_case{"planar_centre", mapping(MAP_PLANAR, 2, twos), {0, 0, 0}, 192, 192},
        // s = -1.5 / 2 = -0.75, u = frac(-0.25) = -0.25
        corner_case{"planar_negative", mapping(MAP_PLANAR, 2, twos), {-1.5f, 0, 0}, 96, 192},
        // s = 4.5 / 2 = 2.25, u = frac(2.75) = 0.75; t = -1.75, v = frac(2.25) = 0.25
        corner_case{"planar_repeats", mapping(MAP_PLANAR, 2, twos), {4.5f, -3.5f, 0}, 224, 160},
        // axis X: s from Z; from centre (1, 1, 1): Z = 2, s = 2 / 8 = 0.25, u = 0.75;
        // t = Y / size.y = 1 / 2, v = frac(0) = 0
        corner_case{"planar_x", mapping(MAP_PLANAR, 0, {4, 2, 8}, {1, 1, 1}), {3, 2, 3}, 224, 128},
        // axis Y: t from Z = -6 / 8 = -0.75, v = frac(1.25) = 0.25; s = 1 / 4, u = 0.75
        corner_case{"planar_y", mapping(MAP_PLANAR, 1, {4, 2, 8}), {1, 5, -6}, 224, 160},

        // cylindrical: u = frac(1 - h * 2 / pi), v = frac(0.5 - t)
        // on the axis: heading 0, u = frac(1) = 0; t = 1 / 4, v = 0.25
        corner_case{
            "cylinder_on_axis", mapping(MAP_CYLINDRICAL, 1, {1, 4, 1}), {0, 1, 0}, 128, 160},
        // axis Y: h = heading(-X, Z) = heading(1, 1) = -atan(1) = -pi/4, u = frac(1.5) = 0.5.
        // A scale of 1 / (2 pi) would give 0.125: the image goes round four times.
        corner_case{"cylinder_y", mapping(MAP_CYLINDRICAL, 1, {1, 2, 1}), {-1, 0, 1}, 192, 192},
        // axis Y, c < 0: h = heading(-1, -1) = -atan(1) + pi = 3 pi / 4, u = frac(-0.5)
        corner_case{"cylinder_behind", mapping(MAP_CYLINDRICAL, 1, {1, 2, 1}), {1, 0, -1}, 64, 192},
        // axis X: h = heading(Z, -Y) = heading(1, 2) = -atan(0.5) = -0.4636476,
        // u = frac(1 + 0.4636476 * 0.6366198) = 0.2951672 -> 165.7814; t = 1 / 4
        corner_case{
            "cylinder_x", mapping(MAP_CYLINDRICAL, 0, {4, 1, 1}), {1, -2, 1}, 165.7814f, 160},
        // axis Z, from centre (1, 0, 0): h = heading(-X, -Y) = heading(-1, -2)
        // = -atan(0.5) + pi = 2.6779450, u = frac(1 - 1.7048328) = -0.7048328 -> 37.7814;
        // t = -1 / 2, v = frac(1) = 0
        corner_case{"cylinder_z",
                    mapping(MAP_CYLINDRICAL, 2, {1, 1, 2}, {1, 0, 0}),
                    {2, 2, -1},
                    37.7814f,
                    128},

        // spherical: u as the cylinder's, v = frac(0.5 - p / pi)
        // axis Y: (h, p) from (-X, Y, Z) = (1, 1, 1): h = -pi/4, u = 0.5;
        // p = atan(1 / sqrt 2) = 0.6154797, v = 0.5 - 0.1959133 = 0.3040867 -> 166.9231
        corner_case{"sphere_y", mapping(MAP_SPHERICAL, 1, twos), {-1, 1, 1}, 192, 166.9231f},
        // the centre: h = 0 and p = 0
        corner_case{"sphere_centre", mapping(MAP_SPHERICAL, 1, twos), {0, 0, 0}, 128, 192},
        // a pole: h = 0, p = -pi/2, v = frac(1) = 0
        corner_case{"sphere_pole", mapping(MAP_SPHERICAL, 1, twos), {0, -2, 0}, 128, 128},
        // axis X: (Z, X, -Y) = (4, 3, 4): h = -pi/4, u = 0.5; r = sqrt 32,
        // p = atan(3 / 5.6568542) = 0.4876162, v = 0.5 - 0.1552131 = 0.3447869 -> 172.1327
        corner_case{"sphere_x", mapping(MAP_SPHERICAL, 0, twos), {3, -4, 4}, 192, 172.1327f},
        // axis Z: (-X, Z, -Y) = (1, 0, -1): h = -atan(-1) + pi = 5 pi / 4,
        // u = frac(1 - 2.5) = -0.5; p = 0
        corner_case{"sphere_z", mapping(MAP_SPHERICAL, 2, twos), {-1, 1, 0}, 64, 192},

        // cubic: (atan2(X, Z) + pi) / (2 pi), the same with Y; no frac, axis and
        // size unused (a zero size here would spoil any other kind)
        corner_case{"cubic_centre", mapping(MAP_CUBIC, 0, {}), {0, 0, 0}, 192, 192},
        // atan2(1, 1) = pi/4: (5/4) / 2 = 0.625; atan2(-1, 1) = -pi/4: 0.375
        corner_case{"cubic_front", mapping(MAP_CUBIC, 0, {}), {1, -1, 1}, 208, 176},
        // atan2(0, -1) = pi: u = 1, the top of the range; atan2(1, -1) = 3 pi / 4: 0.875
        corner_case{"cubic_behind", mapping(MAP_CUBIC, 2, {}), {0, 1, -1}, 256, 240},

        // a reflection image, or a kind the pass does not know, writes
        // nothing: the corner stays at u = v = 0
        corner_case{"reflection", mapping(MAP_REFLECTION, 1, twos), {1, 2, 3}, 128, 128},
        corner_case{"unknown_kind", mapping(9, 1, twos), {1, 2, 3}, 128, 128},
        // a zero size has no mapping: the corner is put at the centre
        corner_case{"planar_zero_size", mapping(MAP_PLANAR, 2, {0, 2, 2}), {1, 1, 1}, 128, 128},
        corner_case{
            "cylinder_zero_size", mapping(MAP_CYLINDRICAL, 1, {1, 0, 1}), {1, 1, 1}, 128, 128}),
    [](const testing::TestParamInfo<corner_case>& info) { return std::string(info.param.what); });

// Every corner is mapped from its own point; a dot's and a line's unused
// corners have vertex 0 and so take point 0's pair.
TEST(Texmap, EachCornerFromItsPoint) {
    test_mesh t;
    // planar on Z, size 2: u = frac(x / 2 + 0.5), v = frac(0.5 - y / 2)
    t.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.5f, -0.5f, 0}};
    t.polygons = {polygon(MESH_TRIANGLE, 0, 1, 2, 3), polygon(MESH_LINE, 0, 3, 1),
                  polygon(MESH_DOT, 0, 2)};
    t.surfaces.resize(1);
    const surface_mapping maps[] = {mapping(MAP_PLANAR, 2, twos)};
    texmap_mesh(t.get(), maps);
    // point 0: (0.5, 0.5) -> 192; point 1: u = frac(1) = 0 -> 128;
    // point 2: v = frac(0) = 0 -> 128; point 3: (0.25, 0.75) -> (160, 224)
    const float want[3][6] = {{128, 192, 192, 128, 160, 224},
                              {160, 224, 128, 192, 192, 192},
                              {192, 128, 192, 192, 192, 192}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(t.polygons[size_t(i)].uv[k], want[i][k], tolerance)
                << "polygon " << i << " value " << k;
}

// Polygons the tables cannot map are left as they were: a surface without a
// map, a surface index outside the mesh's surfaces or the mapping table, and
// a corner whose vertex lies outside the points.
TEST(Texmap, LeavesUnmappablePolygonsAlone) {
    test_mesh t;
    t.points = {{1, 1, 1}, {2, 2, 2}};
    t.surfaces.resize(3);
    t.polygons = {polygon(MESH_TRIANGLE, 1, 0, 1, 0), polygon(MESH_TRIANGLE, -1, 0, 1, 0),
                  polygon(MESH_TRIANGLE, 3, 0, 1, 0), polygon(MESH_TRIANGLE, 2, 0, 1, 0),
                  polygon(MESH_TRIANGLE, 0, 0, 1, 2), polygon(MESH_TRIANGLE, 0, -1, 0, 1),
                  polygon(MESH_TRIANGLE, 0, 1, 0, 1)};
    for (mesh_polygon& p : t.polygons)
        for (float& uv : p.uv) uv = 7.0f;
    // surface 1 has no map; surface 2 is a surface of the mesh but lies past
    // the two-entry table given
    const surface_mapping maps[] = {mapping(MAP_CUBIC, 1, twos), mapping(MAP_NONE, 1, twos)};
    texmap_mesh(t.get(), maps);
    for (size_t i = 0; i + 1 < t.polygons.size(); ++i)
        for (float uv : t.polygons[i].uv) EXPECT_EQ(uv, 7.0f) << "polygon " << i;
    // the last one is mappable, so the pass did run: its corner 0 is point 1,
    // (2, 2, 2), and atan2(2, 2) = pi/4 gives (5/4) / 2 = 0.625 -> 208
    EXPECT_NEAR(t.polygons.back().uv[0], 208, tolerance);
}

// The reader runs the pass only when the object asks for it.
TEST(Texmap, LoadRunsThePassWhenAsked) {
    // FORM of one triangle on surface "A" with a planar map on Z, size 2
    std::vector<uint8_t> b;
    auto u16 = [&](uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    };
    auto u32 = [&](uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    auto text = [&](const char* s, size_t n) { b.insert(b.end(), s, s + n); };
    auto real = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    text("FORM", 4);
    u32(0); // patched below
    text("LWOB", 4);
    text("PNTS", 4);
    u32(36);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f}) real(f);
    text("SRFS", 4);
    u32(2);
    text("A", 2);
    text("POLS", 4);
    u32(10);
    for (uint32_t v : {3, 0, 1, 2, 1}) u16(v);
    text("SURF", 4);
    u32(2 + 6 + 18 + 6 + 2 + 6 + 12);
    text("A", 2);
    text("CTEX", 4);
    u16(18);
    text("Planar Image Map\0", 18); // with its NUL and the pad byte
    text("TFLG", 4);
    u16(2);
    u16(4);
    text("TSIZ", 4);
    u16(12);
    for (float f : {2.0f, 2.0f, 2.0f}) real(f);
    const uint32_t length = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(length >> (24 - 8 * i));

    const std::string path = testing::TempDir() + "texmap_" + std::to_string(getpid()) + ".lwo";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    device_select(&stdio_device, 2);

    for (bool asked : {false, true}) {
        scene_object* obj = scene_object_create();
        if (asked) obj->flags |= SCENE_OBJECT_TEXMAP;
        testing::internal::CaptureStdout();
        ASSERT_EQ(lwo_load(path.c_str(), "tex/", obj), obj);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(obj->mesh->polygon_count, 1);
        ASSERT_EQ(lwo_mappings()[0].kind, MAP_PLANAR);
        const float* uv = obj->mesh->polygons[0].uv;
        // corners at (0.5, 0.5), (0, 0.5) and (0.25, 0.75), as above
        const float want[6] = {192, 192, 128, 192, 160, 224};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(uv[k], asked ? want[k] : 0.0f, tolerance) << k;
        mesh_free(obj->mesh);
        mem_free(obj);
    }
    std::remove(path.c_str());
}

} // namespace
