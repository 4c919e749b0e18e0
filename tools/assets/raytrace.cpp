/*
 * Renders a scene by following rays from the eye through each pixel. rt_render averages a grid of
 * rays per pixel, and shade colours each one from the nearest hit that trace_first finds, or from
 * the sky. shade calls trace_first again for shadows and itself for reflections, with depth
 * limiting the recursion. Ray directions are kept at unit length, so t is a distance throughout.
 */
#include "raytrace.h"

#include <algorithm>

namespace {

constexpr double EPS = 1e-6;
constexpr double FAR_AWAY = 1e30;

// The nearest hit so far. The hit functions overwrite it only when they find a smaller t, so
// objects can be tested in any order. A null mat means nothing was hit; otherwise it points into
// the scene, which must outlive it.
struct hit {
    double t = FAR_AWAY;
    vec3d normal;
    const material* mat = nullptr;
};

// Relies on d being a unit vector, which drops the quadratic's leading factor. From (0, 0, -5)
// along +z to a unit sphere at the origin, b = -5, c = 24 and disc = 1, so t = 4.
void hit_sphere(const rt_sphere& s, const vec3d& o, const vec3d& d, hit& h) {
    const vec3d oc = o - s.centre;
    const double b = oc.dot(d);
    const double c = oc.dot(oc) - s.radius * s.radius;
    const double disc = b * b - c;
    if (disc < 0) return;
    const double root = std::sqrt(disc);
    double t = -b - root;
    // The near side is behind the start, so try the far one, as when the ray starts inside.
    if (t < EPS) t = -b + root;
    if (t < EPS || t >= h.t) return;
    h.t = t;
    h.normal = ((o + d * t) - s.centre) * (1.0 / s.radius);
    h.mat = &s.mat;
}

void hit_plane(const rt_plane& p, const vec3d& o, const vec3d& d, hit& h) {
    const double den = p.normal.dot(d);
    if (std::fabs(den) < 1e-12) return;
    const double t = (p.offset - p.normal.dot(o)) / den;
    if (t < EPS || t >= h.t) return;
    h.t = t;
    // Turned to face the ray, so both sides of the plane can be lit.
    h.normal = den < 0 ? p.normal : p.normal * -1.0;
    h.mat = &p.mat;
}

void hit_cylinder(const rt_cylinder& c, const vec3d& o, const vec3d& d, hit& h) {
    const vec3d axis = c.b - c.a;
    const double len = axis.length();
    const vec3d u = axis * (1.0 / len);
    const vec3d oc = o - c.a;
    // Removing the part along the axis leaves a circle test in the plane across it. The ends a and
    // b must differ, or u divides by zero.
    const vec3d dp = d - u * d.dot(u);
    const vec3d op = oc - u * oc.dot(u);
    const double A = dp.dot(dp);
    if (A < 1e-12) return;
    const double B = 2 * dp.dot(op);
    const double C = op.dot(op) - c.radius * c.radius;
    const double disc = B * B - 4 * A * C;
    if (disc < 0) return;
    const double root = std::sqrt(disc);
    // The nearer root goes first; if it lies beyond the tube's ends, the farther one can still
    // show the inner wall.
    for (double t : {(-B - root) / (2 * A), (-B + root) / (2 * A)}) {
        if (t < EPS || t >= h.t) continue;
        const vec3d p = o + d * t;
        const double along = (p - c.a).dot(u);
        if (along < 0 || along > len) continue;
        h.t = t;
        const vec3d n = (p - c.a - u * along).unit();
        h.normal = n.dot(d) < 0 ? n : n * -1.0;
        h.mat = &c.mat;
        return;
    }
}

hit trace_first(const rt_scene& s, const vec3d& o, const vec3d& d) {
    hit h;
    for (const auto& sp : s.spheres) hit_sphere(sp, o, d, h);
    for (const auto& pl : s.planes) hit_plane(pl, o, d, h);
    for (const auto& cy : s.cylinders) hit_cylinder(cy, o, d, h);
    return h;
}

vec3d sky(const rt_scene& s, const vec3d& d) {
    const double up = std::clamp(d.y, 0.0, 1.0);
    const double k = std::pow(up, 0.6);
    vec3d c = s.horizon * (1 - k) + s.zenith * k;
    // A zero sun_dir means no sun, and unit() could not normalise it.
    if (s.sun_dir.length() > 0) {
        const double g = std::max(0.0, d.dot(s.sun_dir.unit()));
        c = c + s.sun_colour * (std::pow(g, s.sun_power) + 0.35 * std::pow(g, 8));
    }
    return c;
}

vec3d shade(const rt_scene& s, const vec3d& o, const vec3d& d, int depth) {
    const hit h = trace_first(s, o, d);
    if (!h.mat) return sky(s, d);
    const material& m = *h.mat;
    const vec3d p = o + d * h.t;
    vec3d base = m.colour;
    if (m.checker) {
        // floor keeps the squares even across zero: -0.5 goes to square -1, where truncation would
        // merge it with square 0.
        const long ix = long(std::floor(p.x / m.scale)), iz = long(std::floor(p.z / m.scale));
        if ((ix + iz) & 1) base = m.colour2;
    }
    vec3d c = base * s.ambient;
    const vec3d n = h.normal;
    for (const rt_light& l : s.lights) {
        const vec3d to_light = l.position - p;
        const double dist = to_light.length();
        const vec3d ld = to_light * (1.0 / dist);
        const double lambert = n.dot(ld);
        if (lambert <= 0) continue;
        // Starts slightly off the surface so that it does not shadow itself.
        const hit blocker = trace_first(s, p + n * 1e-4, ld);
        // Only objects nearer than the light cast a shadow.
        if (blocker.mat && blocker.t < dist) continue;
        c = c + base * l.colour * (m.diffuse * lambert);
        if (m.specular > 0) {
            // The light's mirrored direction, reversed to point into the surface, so it can be
            // compared with d directly.
            const vec3d r = ld - n * (2 * ld.dot(n));
            const double sp = std::max(0.0, r.dot(d));
            c = c + l.colour * (m.specular * std::pow(sp, m.shininess));
        }
    }
    if (m.reflect > 0 && depth > 0) {
        const vec3d r = d - n * (2 * d.dot(n));
        c = c * (1 - m.reflect) + shade(s, p + n * 1e-4, r.unit(), depth - 1) * m.reflect;
    }
    if (s.haze > 0) {
        // With haze 0.1, a hit at distance 10 is about 63% horizon colour.
        const double f = 1 - std::exp(-h.t * s.haze);
        c = c * (1 - f) + s.horizon * f;
    }
    return c;
}

} // namespace

rgb_image rt_render(const rt_scene& s, int width, int height) {
    rgb_image out(width, height);
    const vec3d fwd = (s.look_at - s.eye).unit();
    // The view must not be straight up or down: the cross product would be zero and have no unit
    // vector.
    const vec3d right = fwd.cross(vec3d{0, 1, 0}).unit() * -1.0;
    const vec3d up = right.cross(fwd) * -1.0;
    // Dividing by 360 rather than 180 gives half the angle. fov_deg is the vertical field; aspect
    // widens the horizontal one.
    const double half = std::tan(s.fov_deg * 3.14159265358979 / 360.0);
    const double aspect = double(width) / height;
    const int n = std::max(1, s.samples);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            vec3d acc;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit at the centres of their cells: for n = 3, at 1/6, 1/2 and 5/6 of
                    // the pixel.
                    const double px = (x + (sx + 0.5) / n) / width * 2 - 1;
                    const double py = 1 - (y + (sy + 0.5) / n) / height * 2;
                    const vec3d d = (fwd + right * (px * half * aspect) + up * (py * half)).unit();
                    acc = acc + shade(s, s.eye, d, s.depth);
                }
            acc = acc * (1.0 / (n * n));
            out.at(x, y) = rgb_from_float(float(acc.x), float(acc.y), float(acc.z));
        }
    return out;
}
