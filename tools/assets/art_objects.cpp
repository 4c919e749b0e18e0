// The point morph's two objects. Both stay within 100 units of the origin, so
// at z + 280 before a 160-pixel view with eye distance 400 they fit the box
// however they turn (400 * 100 / (680 - 100) is about 69 pixels).
#include <cmath>

#include "art.h"

namespace {
constexpr double PI = 3.14159265358979;
}

// Walks 18 steps round the ring and 8 round the tube, for 144 points and 144 quads. The farthest
// points lie R + r = 98 from the origin, so a change to either radius must keep the sum within
// 100.
lwo_object object_torus() {
    constexpr int around = 18, tube = 8;
    constexpr double R = 68, r = 30;
    lwo_object o;
    o.surfaces.push_back({"Torus", 220, 220, 255});
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = i * 2 * PI / around, v = j * 2 * PI / tube;
            const double ring = R + r * std::cos(v);
            o.points.push_back(
                {float(ring * std::cos(u)), float(r * std::sin(v)), float(ring * std::sin(u))});
        }
    // Matches the push order above. Both indices wrap to close the surface: at(18, 0) is 0 and
    // at(17, 8) is 136.
    auto at = [](int i, int j) { return uint16_t((i % around) * tube + (j % tube)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            o.polygons.push_back({{at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, 1});
    return o;
}

// The base rim lies farthest out, at sqrt(70 * 70 + 70 * 70), about 99, so there is hardly room to
// grow.
lwo_object object_cone() {
    constexpr int segments = 16, rings = 3;
    constexpr double height = 140, base_r = 70;
    lwo_object o;
    o.surfaces.push_back({"Cone", 255, 230, 200});
    o.points.push_back({0, float(height / 2), 0}); // apex
    for (int k = 1; k <= rings; ++k) {
        const double t = double(k) / rings;
        for (int i = 0; i < segments; ++i) {
            const double a = i * 2 * PI / segments;
            o.points.push_back({float(base_r * t * std::cos(a)), float(height / 2 - height * t),
                                float(base_r * t * std::sin(a))});
        }
    }
    // Read before the push, so it is the index the centre is about to get: 1 + 3 * 16 = 49.
    const uint16_t centre = uint16_t(o.points.size());
    o.points.push_back({0, float(-height / 2), 0});
    // Rings count from 1 because point 0 is the apex: at(1, 0) is 1 and at(3, 15) is 48.
    auto at = [](int k, int i) { return uint16_t(1 + (k - 1) * segments + i % segments); };
    for (int i = 0; i < segments; ++i) o.polygons.push_back({{0, at(1, i + 1), at(1, i)}, 1});
    for (int k = 1; k < rings; ++k)
        for (int i = 0; i < segments; ++i) {
            o.polygons.push_back({{at(k, i), at(k, i + 1), at(k + 1, i + 1)}, 1});
            o.polygons.push_back({{at(k, i), at(k + 1, i + 1), at(k + 1, i)}, 1});
        }
    // The rim runs the other way round than in the apex fan, so the base faces outwards too.
    for (int i = 0; i < segments; ++i)
        o.polygons.push_back({{centre, at(rings, i), at(rings, i + 1)}, 1});
    return o;
}
