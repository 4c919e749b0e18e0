// A small Whitted ray tracer for the "old style" pictures: spheres, planes and
// cylinders, point lights with hard shadows, Phong highlights, mirror
// reflection, a checker pattern and a graded sky. Supersampled on a regular
// grid, so the same scene always gives the same pixels.
#pragma once

#include <cmath>
#include <vector>

#include "image.h"

struct vec3d {
    double x = 0, y = 0, z = 0;
    vec3d operator+(const vec3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
    vec3d operator-(const vec3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
    vec3d operator*(double s) const { return {x * s, y * s, z * s}; }
    vec3d operator*(const vec3d& o) const { return {x * o.x, y * o.y, z * o.z}; }
    double dot(const vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
    vec3d cross(const vec3d& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double length() const { return std::sqrt(dot(*this)); }
    vec3d unit() const { return *this * (1.0 / length()); }
};

struct material {
    vec3d colour{0.8, 0.8, 0.8};
    double diffuse = 0.8;
    double specular = 0.0; // Phong highlight strength
    double shininess = 40;
    double reflect = 0.0; // share of the mirrored ray
    int checker = 0;      // 1: alternate colour and colour2 in squares of size `scale`
    vec3d colour2{0.1, 0.1, 0.1};
    double scale = 1.0;
};

struct rt_sphere {
    vec3d centre;
    double radius;
    material mat;
};

struct rt_plane {
    vec3d normal;  // unit
    double offset; // points p with normal . p = offset
    material mat;
};

struct rt_cylinder {
    vec3d a, b; // axis ends; the tube is open
    double radius;
    material mat;
};

struct rt_light {
    vec3d position;
    vec3d colour{1, 1, 1};
};

struct rt_scene {
    std::vector<rt_sphere> spheres;
    std::vector<rt_plane> planes;
    std::vector<rt_cylinder> cylinders;
    std::vector<rt_light> lights;
    vec3d ambient{0.12, 0.12, 0.14};
    // Sky: horizon colour at the horizon, zenith colour straight up, and an
    // optional sun glow around sun_dir.
    vec3d horizon{0.9, 0.8, 0.7}, zenith{0.1, 0.2, 0.6};
    vec3d sun_dir{0, 0, 0};
    vec3d sun_colour{0, 0, 0};
    double sun_power = 200;
    // Distance haze towards the horizon colour on everything hit.
    double haze = 0.0;
    // Camera.
    vec3d eye{0, 1, -5}, look_at{0, 0, 0};
    double fov_deg = 50;
    int samples = 3; // per axis, per pixel
    int depth = 5;
};

rgb_image rt_render(const rt_scene& s, int width, int height);
