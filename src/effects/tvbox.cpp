/*
 * Draws a turning wire cube with a moving picture on each of its six faces: flat logos, a drifting
 * star field and a projected pyramid. tvbox_load must succeed first, since it sets the clock,
 * target, renderer and three polys that every step uses. Each step clears the picture band, draws
 * the cube and then moves it, so a frame shows the place the step before left. Drawing an outline
 * also decides whether its face is turned to the viewer, and only such a face gets its picture.
 * The pictures share one point buffer, so each is built, transformed and drawn before the next
 * begins. The cube flies in, turns on the spot, then swings on an ellipse until the song passes
 * order 33.
 */
#include "effects/tvbox.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "effects/effect.h"

namespace {

// The logos are flat shapes in their own x-z plane, drawn from x and z only;
// every triangle turns anticlockwise (x right, z up), as the cube's faces do
// seen from outside.

// Logo A: two diamond gems side by side, the maker Quorb's orbs.
constexpr float LOGO_A_POINTS[][2] = {
    {0.7f, 0.0f},   {-30.0f, 56.3f}, {-60.7f, 0.0f}, {-30.0f, -56.3f},
    {-16.2f, 0.0f}, {-30.0f, 25.3f}, {-43.8f, 0.0f}, {-30.0f, -25.3f},
    {60.7f, 0.0f},  {30.0f, 56.3f},  {-0.7f, 0.0f},  {30.0f, -56.3f},
    {43.8f, 0.0f},  {30.0f, 25.3f},  {16.2f, 0.0f},  {30.0f, -25.3f},
};
// Each gem has four outer corners followed by four inner ones, and two triangles fill each side
// between them. Nothing covers the inner diamond, so the hole stays open.
constexpr int32_t LOGO_A_TRIANGLES[][3] = {
    {0, 1, 5},    {0, 5, 4},    {1, 2, 6},   {1, 6, 5},    {2, 3, 7},   {2, 7, 6},
    {3, 0, 4},    {3, 4, 7},    {8, 9, 13},  {8, 13, 12},  {9, 10, 14}, {9, 14, 13},
    {10, 11, 15}, {10, 15, 14}, {11, 8, 12}, {11, 12, 15},
};

// Logo B: the letters LUMI, from Vellumine.
constexpr float LOGO_B_POINTS[][2] = {
    {-57.4f, 16.9f}, {-57.4f, -16.9f}, {-35.4f, -16.9f}, {-35.4f, -9.9f}, {-50.4f, -9.9f},
    {-50.4f, 16.9f}, {-28.5f, 16.9f},  {-28.5f, -16.9f}, {-0.5f, -16.9f}, {-0.5f, 16.9f},
    {-7.5f, 16.9f},  {-7.5f, -9.9f},   {-21.5f, -9.9f},  {-21.5f, 16.9f}, {6.5f, -16.9f},
    {13.5f, -16.9f}, {13.5f, 5.9f},    {6.5f, 16.9f},    {24.5f, -6.1f},  {24.5f, 5.9f},
    {35.5f, 5.9f},   {42.5f, 16.9f},   {35.5f, -16.9f},  {42.5f, -16.9f}, {49.4f, 16.9f},
    {49.4f, -16.9f}, {57.4f, -16.9f},  {57.4f, 16.9f},
};
// Points 0 to 5 are the L, 6 to 13 the U, 14 to 23 the M and 24 to 27 the I. No triangle joins two
// letters, so one can be changed alone as long as the later indices still match.
constexpr int32_t LOGO_B_TRIANGLES[][3] = {
    {0, 1, 4},    {0, 4, 5},    {1, 2, 3},    {1, 3, 4},    {6, 7, 12},
    {6, 12, 13},  {7, 8, 11},   {7, 11, 12},  {11, 8, 9},   {11, 9, 10},
    {14, 15, 16}, {14, 16, 17}, {17, 16, 18}, {17, 18, 19}, {19, 18, 20},
    {19, 20, 21}, {21, 20, 22}, {21, 22, 23}, {24, 25, 26}, {24, 26, 27},
};

// Logo C: the letter H of Hurkan inside a ring (shown at 0.3 scale).
constexpr float LOGO_C_POINTS[][2] = {
    {196.5f, 0.0f},     {194.1f, 29.7f},    {186.9f, 58.6f},    {175.1f, 86.1f},
    {159.0f, 111.4f},   {138.9f, 134.1f},   {115.5f, 153.4f},   {89.2f, 168.9f},
    {60.7f, 180.3f},    {30.7f, 187.3f},    {0.0f, 189.6f},     {-30.7f, 187.3f},
    {-60.7f, 180.3f},   {-89.2f, 168.9f},   {-115.5f, 153.4f},  {-138.9f, 134.1f},
    {-159.0f, 111.4f},  {-175.1f, 86.1f},   {-186.9f, 58.6f},   {-194.1f, 29.7f},
    {-196.5f, 0.0f},    {-194.1f, -29.7f},  {-186.9f, -58.6f},  {-175.1f, -86.1f},
    {-159.0f, -111.4f}, {-138.9f, -134.1f}, {-115.5f, -153.4f}, {-89.2f, -168.9f},
    {-60.7f, -180.3f},  {-30.7f, -187.3f},  {0.0f, -189.6f},    {30.7f, -187.3f},
    {60.7f, -180.3f},   {89.2f, -168.9f},   {115.5f, -153.4f},  {138.9f, -134.1f},
    {159.0f, -111.4f},  {175.1f, -86.1f},   {186.9f, -58.6f},   {194.1f, -29.7f},
    {169.0f, 0.0f},     {166.9f, 25.5f},    {160.7f, 50.4f},    {150.6f, 74.0f},
    {136.7f, 95.8f},    {119.5f, 115.3f},   {99.3f, 131.9f},    {76.7f, 145.3f},
    {52.2f, 155.1f},    {26.4f, 161.0f},    {0.0f, 163.1f},     {-26.4f, 161.0f},
    {-52.2f, 155.1f},   {-76.7f, 145.3f},   {-99.3f, 131.9f},   {-119.5f, 115.3f},
    {-136.7f, 95.8f},   {-150.6f, 74.0f},   {-160.7f, 50.4f},   {-166.9f, 25.5f},
    {-169.0f, 0.0f},    {-166.9f, -25.5f},  {-160.7f, -50.4f},  {-150.6f, -74.0f},
    {-136.7f, -95.8f},  {-119.5f, -115.3f}, {-99.3f, -131.9f},  {-76.7f, -145.3f},
    {-52.2f, -155.1f},  {-26.4f, -161.0f},  {0.0f, -163.1f},    {26.4f, -161.0f},
    {52.2f, -155.1f},   {76.7f, -145.3f},   {99.3f, -131.9f},   {119.5f, -115.3f},
    {136.7f, -95.8f},   {150.6f, -74.0f},   {160.7f, -50.4f},   {166.9f, -25.5f},
    {-62.0f, 110.0f},   {-98.0f, 110.0f},   {-62.0f, 36.7f},    {-98.0f, 0.0f},
    {-62.0f, -36.7f},   {-98.0f, -110.0f},  {-62.0f, -110.0f},  {-62.0f, 17.0f},
    {-62.0f, -17.0f},   {-20.7f, 17.0f},    {0.0f, -17.0f},     {20.7f, 17.0f},
    {62.0f, -17.0f},    {62.0f, 17.0f},     {98.0f, 110.0f},    {62.0f, 110.0f},
    {98.0f, 36.7f},     {62.0f, 0.0f},      {98.0f, -36.7f},    {62.0f, -110.0f},
    {98.0f, -110.0f},
};
// The ring's outer points are 0 to 39 and each inner one is 40 further on: side i takes i, i + 1,
// i + 41 and i + 40, and the last wraps back to 0 and 40. Points 80 to 100 are three strips of
// seven for the left stem, the bar and the right stem.
constexpr int32_t LOGO_C_TRIANGLES[][3] = {
    {0, 1, 41},   {0, 41, 40},  {1, 2, 42},   {1, 42, 41},  {2, 3, 43},    {2, 43, 42},
    {3, 4, 44},   {3, 44, 43},  {4, 5, 45},   {4, 45, 44},  {5, 6, 46},    {5, 46, 45},
    {6, 7, 47},   {6, 47, 46},  {7, 8, 48},   {7, 48, 47},  {8, 9, 49},    {8, 49, 48},
    {9, 10, 50},  {9, 50, 49},  {10, 11, 51}, {10, 51, 50}, {11, 12, 52},  {11, 52, 51},
    {12, 13, 53}, {12, 53, 52}, {13, 14, 54}, {13, 54, 53}, {14, 15, 55},  {14, 55, 54},
    {15, 16, 56}, {15, 56, 55}, {16, 17, 57}, {16, 57, 56}, {17, 18, 58},  {17, 58, 57},
    {18, 19, 59}, {18, 59, 58}, {19, 20, 60}, {19, 60, 59}, {20, 21, 61},  {20, 61, 60},
    {21, 22, 62}, {21, 62, 61}, {22, 23, 63}, {22, 63, 62}, {23, 24, 64},  {23, 64, 63},
    {24, 25, 65}, {24, 65, 64}, {25, 26, 66}, {25, 66, 65}, {26, 27, 67},  {26, 67, 66},
    {27, 28, 68}, {27, 68, 67}, {28, 29, 69}, {28, 69, 68}, {29, 30, 70},  {29, 70, 69},
    {30, 31, 71}, {30, 71, 70}, {31, 32, 72}, {31, 72, 71}, {32, 33, 73},  {32, 73, 72},
    {33, 34, 74}, {33, 74, 73}, {34, 35, 75}, {34, 75, 74}, {35, 36, 76},  {35, 76, 75},
    {36, 37, 77}, {36, 77, 76}, {37, 38, 78}, {37, 78, 77}, {38, 39, 79},  {38, 79, 78},
    {39, 0, 40},  {39, 40, 79}, {80, 81, 82}, {81, 83, 82}, {82, 83, 84},  {83, 85, 84},
    {84, 85, 86}, {87, 88, 89}, {88, 90, 89}, {89, 90, 91}, {90, 92, 91},  {91, 92, 93},
    {94, 95, 96}, {95, 97, 96}, {96, 97, 98}, {97, 99, 98}, {98, 99, 100},
};

// Logo D: the letter Q of Quorb, a ring with its tail.
constexpr float LOGO_D_POINTS[][2] = {
    {58.2f, 0.0f},    {57.7f, 8.4f},    {56.2f, 16.6f},   {53.8f, 24.5f},   {50.4f, 32.0f},
    {46.2f, 39.0f},   {41.2f, 45.3f},   {35.4f, 50.9f},   {29.1f, 55.5f},   {22.3f, 59.2f},
    {15.1f, 61.9f},   {7.6f, 63.6f},    {0.0f, 64.1f},    {-7.6f, 63.6f},   {-15.1f, 61.9f},
    {-22.3f, 59.2f},  {-29.1f, 55.5f},  {-35.4f, 50.9f},  {-41.2f, 45.3f},  {-46.2f, 39.0f},
    {-50.4f, 32.0f},  {-53.8f, 24.5f},  {-56.2f, 16.6f},  {-57.7f, 8.4f},   {-58.2f, 0.0f},
    {-57.7f, -8.4f},  {-56.2f, -16.6f}, {-53.8f, -24.5f}, {-50.4f, -32.0f}, {-46.2f, -39.0f},
    {-41.2f, -45.3f}, {-35.4f, -50.9f}, {-29.1f, -55.5f}, {-22.3f, -59.2f}, {-15.1f, -61.9f},
    {-7.6f, -63.6f},  {0.0f, -64.1f},   {7.6f, -63.6f},   {15.1f, -61.9f},  {22.3f, -59.2f},
    {29.1f, -55.5f},  {35.4f, -50.9f},  {41.2f, -45.3f},  {46.2f, -39.0f},  {50.4f, -32.1f},
    {53.8f, -24.5f},  {56.2f, -16.6f},  {57.7f, -8.4f},   {41.9f, 0.0f},    {41.5f, 6.0f},
    {40.5f, 11.9f},   {38.7f, 17.7f},   {36.3f, 23.1f},   {33.2f, 28.1f},   {29.6f, 32.6f},
    {25.5f, 36.6f},   {21.0f, 40.0f},   {16.0f, 42.6f},   {10.8f, 44.6f},   {5.5f, 45.8f},
    {0.0f, 46.2f},    {-5.5f, 45.8f},   {-10.8f, 44.6f},  {-16.0f, 42.6f},  {-21.0f, 40.0f},
    {-25.5f, 36.6f},  {-29.6f, 32.6f},  {-33.2f, 28.1f},  {-36.3f, 23.1f},  {-38.7f, 17.7f},
    {-40.5f, 11.9f},  {-41.5f, 6.0f},   {-41.9f, 0.0f},   {-41.5f, -6.0f},  {-40.5f, -11.9f},
    {-38.7f, -17.7f}, {-36.3f, -23.1f}, {-33.2f, -28.1f}, {-29.6f, -32.6f}, {-25.5f, -36.6f},
    {-21.0f, -40.0f}, {-16.0f, -42.6f}, {-10.8f, -44.6f}, {-5.5f, -45.8f},  {0.0f, -46.2f},
    {5.5f, -45.8f},   {10.8f, -44.6f},  {16.0f, -42.6f},  {21.0f, -40.0f},  {25.5f, -36.6f},
    {29.6f, -32.6f},  {33.2f, -28.1f},  {36.3f, -23.1f},  {38.7f, -17.7f},  {40.5f, -11.9f},
    {41.5f, -6.0f},   {14.2f, -15.8f},  {5.8f, -24.2f},   {17.6f, -19.2f},  {9.5f, -28.0f},
    {21.0f, -22.6f},  {13.3f, -31.8f},  {24.4f, -26.0f},  {17.1f, -35.6f},  {27.8f, -29.4f},
    {20.9f, -39.4f},  {31.2f, -32.8f},  {24.6f, -43.1f},  {34.6f, -36.2f},  {28.4f, -46.9f},
    {38.0f, -39.6f},  {32.2f, -50.7f},  {41.4f, -43.0f},  {36.0f, -54.5f},  {44.8f, -46.4f},
    {39.8f, -58.2f},  {48.2f, -49.8f},
};
// Built as logo C's ring is, but with 48 sides, so the inner point of i is i + 48. Points 96 to
// 116 are the tail, one strip zigzagging between its two edges. Every second triangle of it names
// its corners in swapped order, or it would turn clockwise.
constexpr int32_t LOGO_D_TRIANGLES[][3] = {
    {0, 1, 49},      {0, 49, 48},     {1, 2, 50},      {1, 50, 49},     {2, 3, 51},
    {2, 51, 50},     {3, 4, 52},      {3, 52, 51},     {4, 5, 53},      {4, 53, 52},
    {5, 6, 54},      {5, 54, 53},     {6, 7, 55},      {6, 55, 54},     {7, 8, 56},
    {7, 56, 55},     {8, 9, 57},      {8, 57, 56},     {9, 10, 58},     {9, 58, 57},
    {10, 11, 59},    {10, 59, 58},    {11, 12, 60},    {11, 60, 59},    {12, 13, 61},
    {12, 61, 60},    {13, 14, 62},    {13, 62, 61},    {14, 15, 63},    {14, 63, 62},
    {15, 16, 64},    {15, 64, 63},    {16, 17, 65},    {16, 65, 64},    {17, 18, 66},
    {17, 66, 65},    {18, 19, 67},    {18, 67, 66},    {19, 20, 68},    {19, 68, 67},
    {20, 21, 69},    {20, 69, 68},    {21, 22, 70},    {21, 70, 69},    {22, 23, 71},
    {22, 71, 70},    {23, 24, 72},    {23, 72, 71},    {24, 25, 73},    {24, 73, 72},
    {25, 26, 74},    {25, 74, 73},    {26, 27, 75},    {26, 75, 74},    {27, 28, 76},
    {27, 76, 75},    {28, 29, 77},    {28, 77, 76},    {29, 30, 78},    {29, 78, 77},
    {30, 31, 79},    {30, 79, 78},    {31, 32, 80},    {31, 80, 79},    {32, 33, 81},
    {32, 81, 80},    {33, 34, 82},    {33, 82, 81},    {34, 35, 83},    {34, 83, 82},
    {35, 36, 84},    {35, 84, 83},    {36, 37, 85},    {36, 85, 84},    {37, 38, 86},
    {37, 86, 85},    {38, 39, 87},    {38, 87, 86},    {39, 40, 88},    {39, 88, 87},
    {40, 41, 89},    {40, 89, 88},    {41, 42, 90},    {41, 90, 89},    {42, 43, 91},
    {42, 91, 90},    {43, 44, 92},    {43, 92, 91},    {44, 45, 93},    {44, 93, 92},
    {45, 46, 94},    {45, 94, 93},    {46, 47, 95},    {46, 95, 94},    {47, 0, 48},
    {47, 48, 95},    {96, 97, 98},    {97, 99, 98},    {98, 99, 100},   {99, 101, 100},
    {100, 101, 102}, {101, 103, 102}, {102, 103, 104}, {103, 105, 104}, {104, 105, 106},
    {105, 107, 106}, {106, 107, 108}, {107, 109, 108}, {108, 109, 110}, {109, 111, 110},
    {110, 111, 112}, {111, 113, 112}, {112, 113, 114}, {113, 115, 114}, {114, 115, 116},
};

// A view of two of the constant tables above; it owns nothing, and the indices in triangles count
// within its own points.
struct logo {
    std::span<const float[2]> points;
    std::span<const int32_t[3]> triangles;
};
// Faces 0, 1 and 2 show the logo of the same index, but face 5 shows entry 3, because faces 3 and
// 4 carry the stars and the pyramid.
constexpr logo LOGOS[4] = {
    {LOGO_A_POINTS, LOGO_A_TRIANGLES},
    {LOGO_B_POINTS, LOGO_B_TRIANGLES},
    {LOGO_C_POINTS, LOGO_C_TRIANGLES},
    {LOGO_D_POINTS, LOGO_D_TRIANGLES},
};
// The largest point count, that of logo D: 48 outer, 48 inner and 21 tail points. A logo with more
// would run past the end of buffer, as draw_logo does not check.
constexpr int32_t LOGO_MAX_POINTS = 117;

// The shared cube with each triangle's corners rotated (so it still faces
// the same way) to put its right angle second: the wire draws only corners
// 0-1 and 1-2, so the face's diagonal, 2-0, stays undrawn.
constexpr std::array<std::array<int32_t, 3>, 12> OUTLINE_TRIANGLES = [] {
    // Two corners of a face lie across its diagonal when they differ in two coordinates.
    const auto across = [](int32_t a, int32_t b) {
        const vec3 &p = CUBE_POINTS[a], &q = CUBE_POINTS[b];
        // Neighbouring corners of a cube differ in one coordinate and corners across a face in
        // two: (80, 80, 80) and (80, -80, 80) share an edge, while (80, 80, 80) and (80, -80, -80)
        // do not.
        return (p.x != q.x) + (p.y != q.y) + (p.z != q.z) == 2;
    };
    std::array<std::array<int32_t, 3>, 12> out{};
    for (int t = 0; t < 12; ++t) {
        const int32_t* c = CUBE_TRIANGLES[t];
        // The search has no other end than finding a diagonal, so every cube triangle must have
        // one.
        int k = 0; // the right angle: the corner opposite the diagonal
        while (!across(c[(k + 1) % 3], c[(k + 2) % 3])) ++k;
        // A rotation keeps the winding where a swap would reverse it. With the right angle at k =
        // 0 the corners c0, c1, c2 become c2, c0, c1; with k = 1 they stay as they are.
        out[t] = {c[(k + 2) % 3], c[k], c[(k + 1) % 3]};
    }
    return out;
}();

// The apex is point 0 and the base corners 1 to 4 go round in order, which the triangle table
// relies on.
constexpr vec3 PYRAMID_POINTS[5] = {
    {0, 60, 0}, {-60, -60, 60}, {60, -60, 60}, {60, -60, -60}, {-60, -60, -60}};
// The four sides, then the base.
constexpr int32_t PYRAMID_TRIANGLES[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4},
                                             {0, 4, 1}, {3, 2, 1}, {1, 4, 3}};

constexpr uint32_t WHITE = 0xFFFFFF;
// Light blue (red 0x50, green 0xA0, blue 0xFF): a deep blue barely differs
// in brightness from the dark-blue band, and the letters would not read.
constexpr uint32_t LOGO_COLOUR = 0xFFA050;
// Indexed by a star's speed, so faster stars are brighter. Speeds run from 1 to 4, which leaves
// entry 0 unused.
constexpr uint32_t STAR_COLOURS[5] = {0, 0x404040, 0x808080, 0xAAAAAA, 0xFFFFFF};

constexpr uint32_t WIRE_FLAGS = POLY_WIRE | POLY_EDGE01 | POLY_EDGE12;
constexpr uint32_t WIRE_ALL_FLAGS = WIRE_FLAGS | POLY_EDGE20;

demo_clock* tv_clock = nullptr;
// Only the approach in move looks at this; all other motion is scaled by the frame's delta in
// either mode.
scene_motion tv_motion = MOTION_SMOOTH;
pixmap* target = nullptr;
renderer* view = nullptr;
// One poly for each way of drawing, refilled for every primitive. The cube and the pyramid share
// wire, so its corners and flags hold only until the next picture is drawn.
poly* wire = nullptr;
poly* fill = nullptr;
poly* point = nullptr;

float ax = 0, ay = 0, az = 0;
// The cube's centre, added after rotation. Only oz changes during the approach; ox joins in once
// the swing starts.
float ox = 0, oy = 0, oz = 1820;
float speed = 10;
bool arrived = false;
// Runs down by 0.25 a tick once the box has arrived, so the swing begins after about 512 ticks of
// turning on the spot.
float countdown = 128;
bool swinging = false;
float s0 = 0, s1 = 0;
// Three rotation angles for each face's picture. Row 3 is never advanced, so the star field keeps
// its angles at zero and moves only by its stars' drift.
float channel_angles[6][3] = {};
std::array<tvbox_star, TVBOX_STARS> stars{};
std::array<int32_t, 6> faces_shown{};

// Scratch points for whichever picture is being drawn. It must hold TVBOX_STARS points as well as
// the largest logo.
vec3 buffer[LOGO_MAX_POINTS];

// The corners stay in p after the call, and draw_cube reads them back from there for its facing
// test.
void draw_triangle(poly* p, const vec3& a, const vec3& b, const vec3& c, uint32_t colour) {
    p->vert0 = a;
    p->vert1 = b;
    p->vert2 = c;
    p->colour = colour;
    renderer_draw_poly(view, p);
}

// Must follow the rotation: added before it, the offset would be turned too, and the cube would
// circle the origin instead of spinning about its own centre.
void add_offset(vec3* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        points[i].x += ox;
        points[i].y += oy;
        points[i].z += oz;
    }
}

// Points on the face's plane, turned by the channel first and then the cube.
void draw_logo(int face, const logo& shape, const mat3& cube) {
    const int32_t count = static_cast<int32_t>(shape.points.size());
    for (int32_t i = 0; i < count; ++i) {
        const float x = shape.points[i][0], z = shape.points[i][1];
        // Puts the flat shape on its face's plane, 80 from the cube's centre. The 0.3 on face 2
        // brings logo C's widest point from 196.5 to about 59, inside the face's edge at 80.
        switch (face) {
        case 0:
            buffer[i] = {x, z, 80};
            break;
        case 1:
            buffer[i] = {x, z, -80};
            break;
        case 2:
            buffer[i] = {0.3f * x, 80, 0.3f * z};
            break;
        default:
            buffer[i] = {-80, x, z};
            break;
        }
    }
    const float* a = channel_angles[face];
    mat3 turn, both;
    mat3_rotation(&turn, a[0], a[1], a[2]);
    mat3_multiply(&both, &turn, &cube);
    // Source and destination are the same array, so mat3_transform has to read a whole point
    // before it writes one.
    mat3_transform(buffer, buffer, count, &both);
    add_offset(buffer, count);
    // Faces other than 0 see the logo from its back: reversing the corners
    // keeps it front-facing whenever its face is.
    for (const auto& t : shape.triangles) {
        if (face == 0)
            draw_triangle(fill, buffer[t[0]], buffer[t[1]], buffer[t[2]], LOGO_COLOUR);
        else
            draw_triangle(fill, buffer[t[2]], buffer[t[1]], buffer[t[0]], LOGO_COLOUR);
    }
}

// Runs only while face 3 is visible, so the stars stand still when it is turned away.
void draw_stars(const mat3& cube) {
    const float delta = scene_delta(tv_clock->frame_delta);
    for (tvbox_star& s : stars) {
        s.x += 0.5f * delta * static_cast<float>(s.speed);
        if (s.x > 80.0f) s.x -= 160.0f;
        // One subtraction is enough for a normal step, such as 80.5 to -79.5. After a long one,
        // 460 becomes 300 above and then fmod(380, 160) - 80 = -20 here, the same as taking off
        // 160 until it fits.
        if (s.x > 80.0f) s.x = std::fmod(s.x + 80.0f, 160.0f) - 80.0f; // after a stall
    }
    const float* a = channel_angles[3];
    mat3 turn, both;
    mat3_rotation(&turn, a[0], a[1], a[2]);
    mat3_multiply(&both, &turn, &cube);
    for (int32_t i = 0; i < TVBOX_STARS; ++i) buffer[i] = {stars[i].x, -80, stars[i].y};
    mat3_transform(buffer, buffer, TVBOX_STARS, &both);
    add_offset(buffer, TVBOX_STARS);
    for (int32_t i = 0; i < TVBOX_STARS; ++i) {
        point->vert0 = buffer[i];
        point->colour = stars[i].colour;
        renderer_draw_poly(view, point);
    }
}

// A perspective of the channel's own, seen from 400 in front of a point
// d behind the face: with d = 1000 the factor is negative, so the pyramid
// shows mirrored and reduced.
void channel_project(vec3* v, float d) {
    const float z = v->z + d;
    // With d = 1000 a point at z = 0 gets 400 / (400 - 1000), about -0.67, so an x of 60 lands at
    // -40. The pyramid's corners lie within 104 of its centre, which keeps the divisor well away
    // from zero.
    const float s = 400.0f / (400.0f - z);
    v->x *= s;
    v->y *= s;
    v->z = z;
}

void draw_pyramid(const mat3& cube) {
    const float* a = channel_angles[4];
    mat3 turn;
    mat3_rotation(&turn, a[0], a[1], a[2]);
    mat3_transform(buffer, PYRAMID_POINTS, 5, &turn);
    for (int32_t i = 0; i < 5; ++i) {
        channel_project(&buffer[i], 1000.0f);
        // Only the projected x and y are kept, so the pyramid becomes a flat drawing on the face
        // at x = 80. That is why its own turn comes before this and the cube's rotation after it.
        buffer[i] = {80, buffer[i].x, buffer[i].y};
    }
    mat3_transform(buffer, buffer, 5, &cube);
    add_offset(buffer, 5);
    for (int32_t t = 0; t < 6; ++t) {
        // All three edges of a side are real ones. The two base halves meet along corners 1 and 3,
        // their undrawn edge 2-0, so the base shows as a plain square.
        wire->flags = t < 4 ? WIRE_ALL_FLAGS : WIRE_FLAGS;
        const int32_t* c = PYRAMID_TRIANGLES[t];
        draw_triangle(wire, buffer[c[0]], buffer[c[1]], buffer[c[2]], WHITE);
    }
}

void draw_channel(int face, const mat3& cube) {
    switch (face) {
    case 0:
        draw_logo(0, LOGOS[0], cube);
        break;
    case 1:
        draw_logo(1, LOGOS[1], cube);
        break;
    case 2:
        draw_logo(2, LOGOS[2], cube);
        break;
    case 3:
        draw_stars(cube);
        break;
    case 4:
        draw_pyramid(cube);
        break;
    default:
        draw_logo(5, LOGOS[3], cube);
        break;
    }
    // Every visible face moves the channels on, so they turn faster when
    // more faces show.
    const float delta = scene_delta(tv_clock->frame_delta);
    // This runs after the face's picture is drawn and moves hidden faces' angles too, so a face
    // drawn later in the same frame already has the new ones. Row 0 gains pi/512 a tick for each
    // visible face: a full turn takes 1024 ticks with one showing and 512 with two.
    channel_angles[0][2] += 0.006135923151542565f * delta;
    channel_angles[1][2] -= 0.004908738521234052f * delta;
    channel_angles[2][1] -= 0.01227184630308513f * delta;
    channel_angles[4][0] += 0.01227184630308513f * delta;
    channel_angles[4][1] -= 0.0030679615757712823f * delta;
    channel_angles[4][2] -= 0.006135923151542565f * delta;
    channel_angles[5][0] += 0.006135923151542565f * delta;
}

void draw_cube() {
    mat3 cube;
    mat3_rotation(&cube, ax, ay, az);
    vec3 points[8];
    mat3_transform(points, CUBE_POINTS, 8, &cube);
    add_offset(points, 8);
    for (int32_t t = 0; t < 12; ++t) {
        wire->flags = WIRE_FLAGS;
        const std::array<int32_t, 3>& c = OUTLINE_TRIANGLES[t];
        draw_triangle(wire, points[c[0]], points[c[1]], points[c[2]], WHITE);
        // Triangles come in pairs, 2n and 2n + 1 making up face n, so the first of each pair
        // decides for the whole face and draws its picture.
        if (t % 2) continue;
        const int face = t / 2;
        // Taken before draw_channel, because the pyramid overwrites the corners in wire. Both
        // edges start from the right-angled corner, and only x and y count.
        const vec3 a{wire->vert0.x - wire->vert1.x, wire->vert0.y - wire->vert1.y, 0};
        const vec3 b{wire->vert2.x - wire->vert1.x, wire->vert2.y - wire->vert1.y, 0};
        // The sign of the cross product tells which way the corners run: edges (1, 0) and (0, 1)
        // give 1 and show the face, swapped they give -1 and hide it. A face seen exactly edge on
        // gives 0 and is hidden.
        faces_shown[face] = a.x * b.y - a.y * b.x > 0.0f;
        if (faces_shown[face]) draw_channel(face, cube);
    }
}

void move() {
    const float delta = scene_delta(tv_clock->frame_delta);
    if (!arrived) {
        // With whole ticks the approach moves by the speed on every step, as
        // the original's did; by the song's time, by the speed a tick.
        oz -= tv_motion == MOTION_TICKS ? speed : speed * delta;
        // Stopping at exactly 420 matters later, since the swing sets out from that depth.
        if (oz < 420.0f) {
            oz = 420.0f;
            arrived = true;
        }
        // A stall on the way must not turn the box round before it arrives.
        speed = std::max(speed - 0.0025f * delta, 1.0f);
        // Until the box has arrived it neither turns nor counts down to the swing.
        return;
    }
    ax += 0.75f * delta * 0.021517757901299953f;
    ay += 0.75f * delta * 0.01287537972782702f;
    az -= 0.75f * delta * 0.009817477042468103f;
    if (!swinging) {
        countdown -= 0.25f * delta;
        if (countdown < 0.0f) swinging = true;
    }
    // Not an else: the step that ends the countdown already makes the first swing move.
    if (swinging) {
        // With both phases at 0 this gives ox = 0 and oz = 420, just where the approach ended, so
        // the box does not jump. A quarter of the way round it is at 240 and 840, halfway at 0 and
        // 1260, and a round takes 380 ticks.
        ox = 240.0f * std::sin(s1);
        oz = 840.0f - 420.0f * std::cos(s0);
        s0 += 0.016534698176788386f * delta;
        s1 += 0.016534698176788386f * delta;
    }
}

} // namespace

uint32_t tvbox_random_seed = 1;

int32_t tvbox_random() {
    // The unsigned product wraps at 32 bits by design. The result is 15 bits from the upper half,
    // 0 to 32767: from seed 1 the state becomes 2745024 and the call returns 41.
    tvbox_random_seed = tvbox_random_seed * 214013u + 2531011u;
    return static_cast<int32_t>((tvbox_random_seed >> 16) & 0x7FFF);
}

// Returns 0 when a poly cannot be made, before any motion state is reset. The clock, pixmap and
// renderer are kept as pointers, so they must outlive the steps.
int tvbox_load(demo_clock* c, pixmap* f, renderer* r, scene_motion steps) {
    tv_clock = c;
    tv_motion = steps;
    target = f;
    view = r;
    wire = poly_create();
    fill = poly_create();
    point = poly_create();
    if (!wire || !fill || !point) return 0;
    for (poly* p : {wire, fill, point}) {
        *p = poly{};
        p->vertex_floats = 3;
    }
    wire->flags = WIRE_FLAGS;
    fill->flags = POLY_SOLID;
    point->flags = POLY_POINT;

    // Puts the motion back to its start, so a repeated load flies in again. The random seed is
    // left alone, so the stars then differ.
    ax = ay = az = 0;
    ox = oy = 0;
    oz = 1820;
    speed = 10;
    arrived = false;
    countdown = 128;
    swinging = false;
    s0 = s1 = 0;
    for (auto& a : channel_angles) a[0] = a[1] = a[2] = 0;
    faces_shown = {};
    for (tvbox_star& s : stars) {
        // Each star takes three random numbers in a fixed order, so adding or moving a call
        // changes the whole field. x falls in -80 to 79, y in -78 to 79 and speed in 1 to 4, the
        // range STAR_COLOURS needs.
        s.x = static_cast<float>(tvbox_random() % 160 - 80);
        s.y = static_cast<float>(tvbox_random() % 158 - 78);
        s.speed = tvbox_random() % 4 + 1;
        s.colour = STAR_COLOURS[s.speed];
    }
    return 1;
}

int tvbox_step() {
    pixmap_fill_rect(target, 0, 49, 320, 142, FRAME_BACKGROUND);
    draw_cube();
    move();
    // Order 33 still counts as running; the first step that sees 34 draws its frame and then
    // returns 0.
    return tv_clock->music.position.load(std::memory_order_relaxed) <= 33;
}

// A view of the live array, not a copy: later steps move the stars under it and a new load
// replaces them.
std::span<const tvbox_star> tvbox_stars() {
    return stars;
}

// One flag for each face as the last draw_cube found it, all 0 between a load and the first step.
std::span<const int32_t> tvbox_faces_shown() {
    return faces_shown;
}

// Read after a step, this is where the next frame will draw the cube, while tvbox_faces_shown
// still describes the frame just drawn.
vec3 tvbox_offset() {
    return {ox, oy, oz};
}
