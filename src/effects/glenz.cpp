#include "effects/glenz.h"

#include <algorithm>
#include <array>

#include "effects/effect.h"
#include "engine3d/glenz_fill.h"
#include "engine3d/math3d.h"

namespace {

constexpr int32_t POINTS = 14;
constexpr int32_t TRIANGLES = 24;
constexpr int32_t STRIP_ROWS = 110;
constexpr int32_t BOX_X = 80, BOX_Y = 40, BOX_SIZE = 160;

constexpr uint32_t WHITE = 0x00FFFFFF;
constexpr uint32_t FAR_COLOUR[2] = {0x000000FF, 0x00000040}; // red, dark red
constexpr uint32_t NEAR_COLOUR[2] = {0x00C4C480, 0};         // odd near faces stay clear

using shape = std::array<vec3, POINTS>;

// A cube of half-size 60 with a pyramid point over each face, and two
// variants with the same topology.
constexpr shape SHAPE_A = {{{-60, -60, 60},
                            {60, -60, 60},
                            {60, -60, -60},
                            {-60, -60, -60},
                            {0, -100, 0},
                            {-60, 60, 60},
                            {60, 60, 60},
                            {0, 0, 100},
                            {60, 60, -60},
                            {100, 0, 0},
                            {-60, 60, -60},
                            {0, 0, -100},
                            {-100, 0, 0},
                            {0, 100, 0}}};
constexpr shape SHAPE_B = {{{-40, -20, 60},
                            {40, -20, 60},
                            {40, -20, -60},
                            {-40, -20, -60},
                            {0, -20, 0},
                            {-40, 20, 60},
                            {40, 20, 60},
                            {0, 0, 120},
                            {40, 20, -60},
                            {80, 0, 0},
                            {-40, 20, -60},
                            {0, 0, -80},
                            {-80, 0, 0},
                            {0, 20, 0}}};
constexpr shape SHAPE_C = {{{-60, -20, 60},
                            {60, -20, 60},
                            {60, -20, -60},
                            {-60, -20, -60},
                            {0, -120, 0},
                            {-60, 60, 60},
                            {60, 60, 60},
                            {0, 20, 80},
                            {60, 60, -60},
                            {80, 20, 0},
                            {-60, 60, -60},
                            {0, 20, -80},
                            {-80, 20, 0},
                            {0, 80, 0}}};

constexpr int32_t FACES[TRIANGLES][3] = {
    {0, 4, 1},   {1, 4, 2},   {2, 4, 3},   {3, 4, 0},   {0, 7, 5},   {5, 7, 6},
    {6, 7, 1},   {1, 7, 0},   {2, 9, 1},   {1, 9, 6},   {6, 9, 8},   {8, 9, 2},
    {2, 11, 8},  {3, 11, 2},  {10, 11, 3}, {8, 11, 10}, {0, 12, 3},  {5, 12, 0},
    {10, 12, 5}, {3, 12, 10}, {6, 13, 5},  {8, 13, 6},  {10, 13, 8}, {5, 13, 10},
};

// Each stage morphs from one key shape towards the next in 48 units of time.
constexpr const shape* STAGE_FROM[3] = {&SHAPE_A, &SHAPE_B, &SHAPE_C};
constexpr const shape* STAGE_TO[3] = {&SHAPE_B, &SHAPE_C, &SHAPE_A};

demo_clock* scene_clock;
pixmap* frame;
renderer* small_renderer;
pixmap* small_frame;
poly* face;
pixmap* saved_strip;

shape current;
shape morph_step[3];
float morph_wait, morph_time;
int32_t morph_stage;
float angle_x, angle_y;
float distance, speed;
int32_t phase;
int strip_taken;
float box_left, box_top, box_right, box_bottom, box_time;
float slide, slide_speed;

// The only direct writes into the box; a pixel outside it is dropped.
void put(int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && x < small_frame->width && y >= 0 && y < small_frame->height)
        small_frame->pixels[small_frame->rows[y] + x] = colour;
}

// Float to int towards zero for the outline's edges, which stay within the
// box on every clock; a value past the int range is pinned, not undefined.
int32_t trunc_pinned(float v) {
    if (!(v > -1e9f)) return -1000000000;
    if (v > 1e9f) return 1000000000;
    return int32_t(v);
}

// The white rectangle growing out of the box's centre. Returns 1 once it is
// fully open; that pass draws nothing.
int open_rectangle(float delta) {
    if (box_time > 64.0f) return 1;
    const int32_t left = trunc_pinned(box_left), top = trunc_pinned(box_top);
    const int32_t right = trunc_pinned(box_right), bottom = trunc_pinned(box_bottom);
    for (int32_t x = std::max(left, -1); float(x) < box_right && x < small_frame->width; ++x) {
        put(x, top, WHITE);
        put(x, bottom, WHITE);
    }
    for (int32_t y = std::max(top, -1); float(y) < box_bottom && y < small_frame->height; ++y) {
        put(left, y, WHITE);
        put(right, y, WHITE);
    }
    box_left = box_top = 80.0f - 1.25f * box_time;
    box_right = box_bottom = 80.0f + 1.234375f * box_time;
    box_time += 0.5f * delta;
    return 0;
}

void morph(float delta) {
    if (morph_wait > 0.0f) {
        morph_wait -= 0.75f * delta;
        return;
    }
    if (morph_stage > 2) {
        // The shape keeps its last form for this step; A comes back next.
        morph_stage = 0;
        morph_time = 0.0f;
        return;
    }
    const shape& from = *STAGE_FROM[morph_stage];
    const shape& step = morph_step[morph_stage];
    for (int32_t i = 0; i < POINTS; ++i) {
        current[i] = {from[i].x + morph_time * step[i].x, from[i].y + morph_time * step[i].y,
                      from[i].z + morph_time * step[i].z};
    }
    morph_time += 0.5f * delta;
    if (morph_time > 48.0f) {
        morph_wait = 96.0f;
        morph_time = 0.0f;
        ++morph_stage;
    }
}

void draw_triangle(const vec3& a, const vec3& b, const vec3& c, uint32_t colour) {
    face->vert0 = a;
    face->vert1 = b;
    face->vert2 = c;
    face->colour = colour;
    renderer_draw_poly(small_renderer, face);
}

void draw_object(float delta) {
    mat3 m;
    mat3_rotation(&m, angle_x, angle_y, 0.0f);
    morph(delta);

    vec3 points[POINTS];
    mat3_transform(points, current.data(), POINTS, &m);
    for (vec3& p : points) p.z += distance;

    // Far faces, solid: the corners reversed so the faces turned away pass
    // the back-face test.
    face->flags = POLY_SOLID;
    face->hook = nullptr;
    for (int32_t i = 0; i < TRIANGLES; ++i) {
        const int32_t* t = FACES[i];
        draw_triangle(points[t[2]], points[t[1]], points[t[0]], FAR_COLOUR[i & 1]);
    }
    // Near faces, every other one, added over them through the glenz filler.
    face->flags = POLY_SOLID | POLY_HOOK;
    face->hook = glenz_fill;
    for (int32_t i = 0; i < TRIANGLES; ++i) {
        const uint32_t colour = NEAR_COLOUR[i & 1];
        if ((colour & 0xFF) == 0) continue;
        const int32_t* t = FACES[i];
        draw_triangle(points[t[0]], points[t[1]], points[t[2]], colour);
    }

    angle_x += 0.75f * delta * 0.021517757901299953f;
    angle_y += 0.75f * delta * 0.013718745212182503f;

    // Once per step, not per tick: the fly-in is the same number of frames
    // whatever the frame rate.
    if (distance > 256.0f) {
        distance -= speed;
        speed -= 0.001f * delta;
    }
    if (distance < 255.0f) distance = 255.0f;
}

void draw_border() {
    const int32_t w = small_frame->width, h = small_frame->height;
    for (int32_t x = 0; x < w; ++x) put(x, 0, WHITE), put(x, h - 1, WHITE);
    for (int32_t y = 0; y < h; ++y) put(0, y, WHITE), put(w - 1, y, WHITE);
}

// The saved top of the old picture moves up and out of the frame. The rows it
// leaves behind beside the box are cleared to the background, so no smear of
// earlier strip positions stays there.
void slide_strip(float delta) {
    const int32_t gone = slide > 0.0f ? slide < float(STRIP_ROWS) ? int32_t(slide) : STRIP_ROWS : 0;
    if (gone < STRIP_ROWS) pixmap_blit(frame, 0, -gone, saved_strip, 0, 0, FRAME_WIDTH, STRIP_ROWS);
    if (gone > 0) {
        const int32_t y0 = STRIP_ROWS - gone;
        pixmap_fill_rect(frame, 0, y0, BOX_X, gone, FRAME_BACKGROUND);
        pixmap_fill_rect(frame, BOX_X + BOX_SIZE, y0, FRAME_WIDTH - BOX_X - BOX_SIZE, gone,
                         FRAME_BACKGROUND);
        if (y0 < BOX_Y) pixmap_fill_rect(frame, BOX_X, y0, BOX_SIZE, BOX_Y - y0, FRAME_BACKGROUND);
    }
    slide += slide_speed * delta;
    slide_speed += 0.02f * delta;
}

} // namespace

int glenz_load(demo_clock* clock, pixmap* f, renderer* r, pixmap* small) {
    scene_clock = clock;
    frame = f;
    small_renderer = r;
    small_frame = small;
    // Made once: a second load reuses them.
    if (!saved_strip) saved_strip = pixmap_create(FRAME_WIDTH, STRIP_ROWS, PIXMAP_CLEAR);
    if (!face) face = poly_create();
    if (!saved_strip || !face) return 0;
    face->vertex_floats = 3;
    face->uv_floats = 0;

    current = SHAPE_A;
    for (int32_t s = 0; s < 3; ++s) {
        const shape &from = *STAGE_FROM[s], &to = *STAGE_TO[s];
        for (int32_t i = 0; i < POINTS; ++i) {
            morph_step[s][i] = {(to[i].x - from[i].x) * 0.020833334f,
                                (to[i].y - from[i].y) * 0.020833334f,
                                (to[i].z - from[i].z) * 0.020833334f};
        }
    }
    morph_wait = 120.0f;
    morph_time = 0.0f;
    morph_stage = 0;
    angle_x = angle_y = 0.0f;
    distance = 1800.0f;
    speed = 10.0f;
    phase = 0;
    strip_taken = 0;
    box_left = box_top = box_right = box_bottom = 80.0f;
    box_time = 0.0f;
    slide = slide_speed = 0.0f;
    return 1;
}

int glenz_step() {
    const float delta = scene_delta(scene_clock->frame_delta);
    if (!strip_taken) {
        // The frame still holds the previous scene's last image.
        strip_taken = 1;
        pixmap_blit(saved_strip, 0, 0, frame, 0, 0, FRAME_WIDTH, STRIP_ROWS);
    }
    pixmap_fill_rect(small_frame, 0, 0, small_frame->width, small_frame->height, FRAME_BACKGROUND);
    if (phase == 0) {
        if (open_rectangle(delta)) phase = 1;
    } else {
        draw_object(delta);
        draw_border();
        // The last image is not shown: the frame keeps the one before it.
        if (scene_clock->music.position.load(std::memory_order_relaxed) > 14) return 0;
    }
    pixmap_blit(frame, BOX_X, BOX_Y, small_frame, 0, 0, BOX_SIZE, BOX_SIZE);
    if (phase == 1) return 1;
    slide_strip(delta);
    return 1;
}
