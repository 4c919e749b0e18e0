/*
 * Projects each corner of a mesh polygon onto a texture, using the mapping that the polygon's
 * surface declares. texmap_mesh picks the polygons it can map and passes their corners to
 * texmap_corner, which measures from the mapping's centre and turns position into u and v. The
 * round kinds go through the two heading functions to get angles. Nothing is kept between calls;
 * the only lasting result is the uv array of each polygon.
 */
#include "engine3d/texmap.h"

#include <cmath>

namespace {

constexpr double HALF_PI = 1.570796327;
constexpr double PI = 3.141592654;
constexpr double TWO_OVER_PI = 0.6366197722844561;
constexpr double ONE_OVER_PI = 0.31830988614222805;
constexpr double ONE_OVER_TWO_PI = 0.15915494307111402;

// Keeps the sign: the fraction of -0.25 is -0.25.
double frac(double a) {
    return a - std::trunc(a);
}

} // namespace

double texmap_heading(double a, double c) {
    // A zero direction has no angle; answering 0 here also keeps 0/0 out of the divisions below.
    if (a == 0.0 && c == 0.0) return 0.0;
    if (c == 0.0) return a < 0.0 ? HALF_PI : -HALF_PI;
    // atan covers only half a turn, so directions with negative c are moved on by PI: (1, -1)
    // gives pi/4 + pi = 5 pi/4.
    if (c < 0.0) return -std::atan(a / c) + PI;
    return -std::atan(a / c);
}

void texmap_heading_pitch(double a, double b, double c, double* heading, double* pitch) {
    // On the vertical itself the heading is undefined and set to 0, and the pitch depends on the
    // sign of b alone.
    if (a == 0.0 && c == 0.0) {
        *heading = 0.0;
        *pitch = b == 0.0 ? 0.0 : b < 0.0 ? -HALF_PI : HALF_PI;
        return;
    }
    *heading = texmap_heading(a, c);
    // Tiny nonzero a and c can have squares that underflow to 0, so r is tested again before the
    // division.
    const double r = std::sqrt(a * a + c * c);
    *pitch = r == 0.0 ? (b < 0.0 ? -HALF_PI : HALF_PI) : std::atan(b / r);
}

void texmap_corner(const surface_mapping* map, const vec3* point, float* u, float* v) {
    const double x = point->x - map->centre.x;
    const double y = point->y - map->centre.y;
    const double z = point->z - map->centre.z;
    const vec3& size = map->size;
    switch (map->kind) {
    case MAP_PLANAR: {
        // The two coordinates off the axis are used, as parts of the size. The centre lands on
        // 0.5; t is subtracted, so y / size.y = 0.25 gives v = 0.25.
        const double s = map->axis == 0 ? z / size.z : x / size.x;
        const double t = map->axis == 1 ? z / size.z : y / size.y;
        *u = static_cast<float>(frac(s + 0.5));
        *v = static_cast<float>(frac(0.5 - t));
        break;
    }
    // The angle round the axis gives u and the distance along it gives v. A quarter turn spans one
    // unit of u: h = pi/4 gives 0.5, h = 3 pi/4 gives -0.5.
    case MAP_CYLINDRICAL: {
        double h, t;
        if (map->axis == 0) {
            h = texmap_heading(z, -y);
            t = x / size.x;
        } else if (map->axis == 1) {
            h = texmap_heading(-x, z);
            t = y / size.y;
        } else {
            h = texmap_heading(-x, -y);
            t = z / size.z;
        }
        *u = static_cast<float>(frac(1.0 - h * TWO_OVER_PI));
        *v = static_cast<float>(frac(0.5 - t));
        break;
    }
    // u is found as for the cylinder. Pitch runs from -pi/2 to pi/2, so a level point (p = 0) gets
    // v = 0.5.
    case MAP_SPHERICAL: {
        double h, p;
        if (map->axis == 0)
            texmap_heading_pitch(z, x, -y, &h, &p);
        else if (map->axis == 1)
            texmap_heading_pitch(-x, y, z, &h, &p);
        else
            texmap_heading_pitch(-x, z, -y, &h, &p);
        *u = static_cast<float>(frac(1.0 - h * TWO_OVER_PI));
        *v = static_cast<float>(frac(0.5 - p * ONE_OVER_PI));
        break;
    }
    case MAP_CUBIC:
        *u = static_cast<float>((std::atan2(x, z) + PI) * ONE_OVER_TWO_PI);
        *v = static_cast<float>((std::atan2(y, z) + PI) * ONE_OVER_TWO_PI);
        break;
    default:
        break; // a reflection image is mapped when drawn
    }
}

void texmap_mesh(mesh* m, std::span<const surface_mapping> mappings) {
    for (int32_t i = 0; i < m->polygon_count; ++i) {
        mesh_polygon& p = m->polygons[i];
        // The index must fit both the mesh's surfaces and the span, whose lengths may differ; the
        // sign is tested before the cast to size_t.
        if (p.surface < 0 || p.surface >= m->surface_count ||
            static_cast<size_t>(p.surface) >= mappings.size())
            continue;
        const surface_mapping& map = mappings[static_cast<size_t>(p.surface)];
        if (map.kind == MAP_NONE) continue;
        // All three indices are checked before any uv is written, so a polygon is never half
        // mapped.
        bool inside = true;
        for (int32_t k : p.vertex) inside = inside && k >= 0 && k < m->point_count;
        if (!inside) continue;
        for (int k = 0; k < 3; ++k) {
            // Kinds for which texmap_corner writes nothing keep these zeros and end up at 128,
            // 128.
            float u = 0.0f, v = 0.0f;
            texmap_corner(&map, &m->points[p.vertex[k]], &u, &v);
            // a zero size has no mapping: the corner stays at the centre
            if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0.0f;
            p.uv[2 * k] = (u - -1.0f) * 128.0f;
            p.uv[2 * k + 1] = (v - -1.0f) * 128.0f;
        }
    }
}
