#include "effects/pmorph.h"

#include <cstdio>

#include "base/mem.h"
#include "effects/effect.h"
#include "engine3d/lwo.h"

namespace {

constexpr uint32_t OBJECT_COLOUR = 0x01FFFFFF; // byte 3 set: counts as lit
constexpr uint32_t WIRE_FLAGS =
    POLY_WIRE | POLY_EDGE01 | POLY_EDGE12 | POLY_EDGE20 | POLY_TWO_SIDED;
constexpr float TURN_LENGTH = 128.0f;
constexpr float MORPH_LENGTH = 48.0f;
constexpr float MORPH_RATE = 0.020833334f; // 1/48: a morph covers its way in 48 units
constexpr float PAUSE_LENGTH = 12.0f;
constexpr float DEPTH = 280.0f;

constexpr vec3 STAR_POINTS[14] = {{-10, -10, 10}, {10, -10, 10}, {10, -10, -10}, {-10, -10, -10},
                                  {0, -100, 0},   {-10, 10, 10}, {10, 10, 10},   {0, 0, 100},
                                  {10, 10, -10},  {100, 0, 0},   {-10, 10, -10}, {0, 0, -100},
                                  {-100, 0, 0},   {0, 100, 0}};
constexpr int32_t STAR_TRIANGLES[24][3] = {
    {0, 4, 1},   {1, 4, 2},   {2, 4, 3},   {3, 4, 0},   {0, 7, 5},   {5, 7, 6},
    {6, 7, 1},   {1, 7, 0},   {2, 9, 1},   {1, 9, 6},   {6, 9, 8},   {8, 9, 2},
    {2, 11, 8},  {3, 11, 2},  {10, 11, 3}, {8, 11, 10}, {0, 12, 3},  {5, 12, 0},
    {10, 12, 5}, {3, 12, 10}, {6, 13, 5},  {8, 13, 6},  {10, 13, 8}, {5, 13, 10}};

struct morph {
    int32_t count;
    float* x;
    float* y;
    float* step_x;
    float* step_y;
};

struct key {
    float start[3];
    float end[3];
    int32_t point_count = 0;
    int32_t triangle_count = 0;
    const int32_t (*triangles)[3] = nullptr;
    const vec3* points = nullptr;
    morph towards_next = {};
    scene_object* object = nullptr; // the file's object, for keys read from one
};

constexpr float TURN_START[3] = {-0.5235988f, 0.448799f, 0.3490658f};
constexpr float TURN_END[3] = {3.769911f, 5.340707f, 0.0f};

key keys[PMORPH_KEYS] = {
    {.start = {0, 0, 0}, .end = {0, 0, 0}},
    {.start = {TURN_START[0], TURN_START[1], TURN_START[2]},
     .end = {TURN_END[0], TURN_END[1], TURN_END[2]},
     .point_count = 14,
     .triangle_count = 24,
     .triangles = STAR_TRIANGLES,
     .points = STAR_POINTS},
    {.start = {0.5235988f, -0.448799f, 2.199115f},
     .end = {4.712389f, 3.455752f, 1.884956f},
     .point_count = 8,
     .triangle_count = 12,
     .triangles = CUBE_TRIANGLES,
     .points = CUBE_POINTS},
    {.start = {TURN_START[0], TURN_START[1], TURN_START[2]},
     .end = {TURN_END[0], TURN_END[1], TURN_END[2]}},
    {.start = {TURN_START[0], TURN_START[1], TURN_START[2]},
     .end = {TURN_END[0], TURN_END[1], TURN_END[2]}},
    {.start = {TURN_START[0], TURN_START[1], TURN_START[2]},
     .end = {TURN_END[0], TURN_END[1], TURN_END[2]}},
};

demo_clock* pm_clock = nullptr;
pixmap* target_frame = nullptr;
renderer* view = nullptr;
pixmap* box = nullptr;
poly* wire = nullptr;
vec3 buffer[PMORPH_MAX_POINTS];
float angles[3] = {};
int32_t current = 0;
int32_t mode = 1;
float t = 0;
float pause_left = 0;
bool ended = false;
scene_motion motion = MOTION_SMOOTH;
// By the song's time, the ticks a pass ran past the end of a turn, a morph
// or a pause go to the next pass, so the chain of them keeps to the song at
// any pass rate; with whole ticks they are dropped, as the original did.
float carried = 0;

void carry(float ticks) {
    if (motion != MOTION_TICKS) carried = ticks;
}

void set_angles(const float a[3]) {
    for (int i = 0; i < 3; ++i) angles[i] = a[i];
}

// Key k at the current angles, 280 in front of the eye. The load made sure
// every key fits the point buffer, and the reader that it indexes only its
// own points.
void draw_object(int32_t k) {
    const key& kk = keys[k];
    mat3 m;
    mat3_rotation(&m, angles[0], angles[1], angles[2]);
    mat3_transform(buffer, kk.points, kk.point_count, &m);
    for (int32_t i = 0; i < kk.point_count; ++i) buffer[i].z += DEPTH;
    wire->flags = WIRE_FLAGS;
    wire->hook = nullptr;
    wire->vertex_floats = 3;
    for (int32_t i = 0; i < kk.triangle_count; ++i) {
        const int32_t* c = kk.triangles[i];
        wire->vert0 = buffer[c[0]];
        wire->vert1 = buffer[c[1]];
        wire->vert2 = buffer[c[2]];
        wire->colour = OBJECT_COLOUR;
        renderer_draw_poly(view, wire);
    }
}

// Turn mode: draw, follow the key's turn and hand over to the morph (or end
// the scene) once the turn is done.
void turn_step(float d) {
    draw_object(current);
    const key& kk = keys[current];
    for (int i = 0; i < 3; ++i)
        angles[i] = kk.start[i] + (kk.end[i] - kk.start[i]) * 0.0078125f * t;
    t += 0.5f * d;
    if (t > TURN_LENGTH) {
        carry((t - TURN_LENGTH) / 0.5f);
        pause_left = PAUSE_LENGTH;
        if (current >= PMORPH_KEYS - 1) {
            ended = true;
        } else {
            mode = 1;
            t = 0;
        }
    }
}

void morph_step(float d) {
    const morph& mm = keys[current].towards_next;
    const float move = 0.5f * d;
    const float w = static_cast<float>(box->width), h = static_cast<float>(box->height);
    for (int32_t j = 0; j < mm.count; ++j) {
        mm.x[j] += mm.step_x[j] * move;
        mm.y[j] += mm.step_y[j] * move;
        // The last step may carry a point past its target and out of the box.
        const float x = mm.x[j], y = mm.y[j];
        if (!(x > -1.0f && x < w && y > -1.0f && y < h)) continue;
        box->pixels[box->rows[static_cast<int32_t>(y)] + static_cast<int32_t>(x)] = OBJECT_COLOUR;
    }
    t += move;
    if (t > MORPH_LENGTH) {
        carry((t - MORPH_LENGTH) / 0.5f);
        ++current;
        mode = 2;
        t = 0;
        pause_left = PAUSE_LENGTH;
        set_angles(keys[current].start);
    }
}

// The image a morph starts or ends on, drawn into the box.
void draw_image(int32_t k, const float a[3]) {
    pixmap_fill_rect(box, 0, 0, box->width, box->height, FRAME_BACKGROUND);
    if (k == 0) {
        for (int32_t x = 0; x < box->width; ++x) {
            box->pixels[box->rows[0] + x] = OBJECT_COLOUR;
            box->pixels[box->rows[box->height - 1] + x] = OBJECT_COLOUR;
        }
        for (int32_t y = 0; y < box->height; ++y) {
            box->pixels[box->rows[y]] = OBJECT_COLOUR;
            box->pixels[box->rows[y] + box->width - 1] = OBJECT_COLOUR;
        }
        return;
    }
    set_angles(a);
    draw_object(k);
}

int32_t count_lit() {
    int32_t n = 0;
    for (int32_t i = 0; i < box->width * box->height; ++i) n += (box->pixels[i] >> 24) != 0;
    return n;
}

// The lit pixels in scan order into xs, ys; the list repeats from its start
// to fill all n entries (none lit: all stay 0).
void list_lit(float* xs, float* ys, int32_t n) {
    int32_t i = 0;
    for (int32_t y = 0; y < box->height && i < n; ++y)
        for (int32_t x = 0; x < box->width && i < n; ++x)
            if (box->pixels[box->rows[y] + x] >> 24) {
                xs[i] = static_cast<float>(x);
                ys[i] = static_cast<float>(y);
                ++i;
            }
    if (i == 0) return;
    for (int32_t j = i; j < n; ++j) {
        xs[j] = xs[j - i];
        ys[j] = ys[j - i];
    }
}

bool build_morph(int32_t a, int32_t b) {
    draw_image(a, keys[a].end);
    const int32_t count_a = count_lit();
    draw_image(b, keys[b].start);
    const int32_t count_b = count_lit();
    const int32_t n = count_a > count_b ? count_a : count_b;
    morph& mm = keys[a].towards_next;
    // A load after the first gives back what the one before made.
    for (float* p : {mm.x, mm.y, mm.step_x, mm.step_y})
        if (p) mem_free(p);
    mm = {};
    if (n == 0) return true;
    const int32_t bytes = static_cast<int32_t>(n * sizeof(float));
    mm.x = static_cast<float*>(mem_alloc(bytes));
    mm.y = static_cast<float*>(mem_alloc(bytes));
    mm.step_x = static_cast<float*>(mem_alloc(bytes));
    mm.step_y = static_cast<float*>(mem_alloc(bytes));
    if (!mm.x || !mm.y || !mm.step_x || !mm.step_y) return false;
    mm.count = n;
    draw_image(a, keys[a].end);
    list_lit(mm.x, mm.y, n);
    draw_image(b, keys[b].start);
    list_lit(mm.step_x, mm.step_y, n);
    for (int32_t j = 0; j < n; ++j) {
        mm.step_x[j] = (mm.step_x[j] - mm.x[j]) * MORPH_RATE;
        mm.step_y[j] = (mm.step_y[j] - mm.y[j]) * MORPH_RATE;
    }
    return true;
}

// An object from a file becomes key k. It must fit the point buffer.
bool load_object(const char* name, int32_t k) {
    key& kk = keys[k];
    if (kk.object) {
        mesh_free(kk.object->mesh);
        mem_free(kk.object);
        if (kk.triangles) mem_free(const_cast<int32_t(*)[3]>(kk.triangles));
        kk = {.start = {kk.start[0], kk.start[1], kk.start[2]},
              .end = {kk.end[0], kk.end[1], kk.end[2]},
              .towards_next = kk.towards_next};
    }
    scene_object* obj = kk.object = scene_object_create();
    if (!obj || !lwo_load(name, "data/intro/", obj) || !obj->mesh) return false;
    const mesh* m = obj->mesh;
    if (m->point_count > PMORPH_MAX_POINTS) {
        std::printf("[!] %s has %d points; the point morph turns at most %d\n", name,
                    m->point_count, PMORPH_MAX_POINTS);
        return false;
    }
    auto* triangles = static_cast<int32_t(*)[3]>(
        mem_alloc(static_cast<int32_t>((m->polygon_count ? m->polygon_count : 1) * 3 * 4)));
    if (!triangles) return false;
    // The reader keeps only polygons whose corners name the object's points.
    for (int32_t i = 0; i < m->polygon_count; ++i)
        for (int c = 0; c < 3; ++c) triangles[i][c] = m->polygons[i].vertex[c];
    kk.point_count = m->point_count;
    kk.triangle_count = m->polygon_count;
    kk.triangles = triangles;
    kk.points = m->points;
    return true;
}

} // namespace

int pmorph_load(demo_clock* clock, pixmap* frame, renderer* small_renderer, pixmap* small_frame,
                scene_motion steps) {
    pm_clock = clock;
    motion = steps;
    carried = 0;
    target_frame = frame;
    view = small_renderer;
    box = small_frame;
    angles[0] = angles[1] = angles[2] = 0;
    wire = poly_create();
    if (!wire) return 0;
    if (!load_object("data/pmorph/torus.lwo", 3) || !load_object("data/pmorph/cone.lwo", 4))
        return 0;
    current = 0;
    t = 0;
    mode = 1;
    for (int32_t k = 0; k < PMORPH_KEYS - 1; ++k)
        if (!build_morph(k, k + 1)) return 0;
    current = 0;
    t = 0;
    pause_left = 0;
    ended = false;
    return 1;
}

int pmorph_step() {
    // The points were used up on the way: the scene plays only once.
    if (ended) return 0;
    const float d = scene_delta(pm_clock->frame_delta) + carried;
    carried = 0;
    if (pause_left >= 0.0f) {
        pause_left -= 0.75f * d;
        if (pause_left < 0.0f) carry(-pause_left / 0.75f);
    } else {
        pixmap_fill_rect(box, 0, 0, box->width, box->height, FRAME_BACKGROUND);
        if (mode == 1)
            morph_step(d);
        else
            turn_step(d);
    }
    pixmap_blit(target_frame, 80, 40, box, 0, 0, box->width, box->height);
    return ended ? 0 : 1;
}

pmorph_morph pmorph_morph_of(int32_t k) {
    if (k < 0 || k >= PMORPH_KEYS) return {};
    const morph& mm = keys[k].towards_next;
    const size_t n = static_cast<size_t>(mm.count);
    return {mm.count, {mm.x, n}, {mm.y, n}, {mm.step_x, n}, {mm.step_y, n}};
}

int32_t pmorph_key() {
    return current;
}

int32_t pmorph_mode() {
    return mode;
}
