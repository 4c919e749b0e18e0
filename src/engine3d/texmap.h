// Texture coordinates for the corners of a loaded mesh, from the image-map
// parameters each surface declared (planar, cylindrical, spherical, cubic),
// in the 0..256 space of a 256x256 texture.
#pragma once

#include <span>

#include "engine3d/lwo.h"

// Every polygon whose surface has a mapping gets (u + 1) * 128, (v + 1) * 128
// at each corner; polygons whose surface or corners lie outside the tables
// are left alone.
void texmap_mesh(mesh* m, std::span<const surface_mapping> mappings);
// One corner: u and v in -1..1 (the cubic kind 0..1). A reflection image or
// an unknown kind writes nothing.
void texmap_corner(const surface_mapping* map, const vec3* point, float* u, float* v);
// The angle about the vertical of the direction (a, c), in (-pi/2, 3 pi/2).
double texmap_heading(double a, double c);
// The heading of (a, c) and the pitch of b above that plane.
void texmap_heading_pitch(double a, double b, double c, double* heading, double* pitch);
