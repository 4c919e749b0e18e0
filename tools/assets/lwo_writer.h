// LightWave objects (FORM / LWOB): points, surface names, polygons and one
// surface description with its colour per surface. Big-endian throughout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct lwo_surface {
    std::string name;
    uint8_t r = 200, g = 200, b = 200;
};

struct lwo_polygon {
    std::vector<uint16_t> vertex; // indices into the points
    int surface = 1;              // 1-based, as the file stores it
};

struct lwo_object {
    std::vector<std::array<float, 3>> points;
    std::vector<lwo_polygon> polygons;
    std::vector<lwo_surface> surfaces;
};

// Empty when a polygon names a point or surface that does not exist, or the
// object exceeds what the format can count.
std::vector<uint8_t> lwo_encode(const lwo_object& obj);
