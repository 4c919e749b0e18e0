/*
 * Takes one camera-space triangle or point per call from the caller's record to the target.
 * renderer_draw_poly lights a triangle while its positions are still in camera space, clips it
 * against two pairs of side planes, and projects what is left as a fan; poly_dispatch then culls
 * each fan triangle and picks its filler. The fan passes through one scratch record per renderer,
 * so a hook must not draw with the same renderer again. The selected drawer and the last error
 * code are shared by all renderers.
 */
#include "engine3d/renderer.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine3d/fast_drawer.h"
#include "engine3d/safe_drawer.h"

static void* zeroed_alloc(size_t size) {
    return std::calloc(1, size);
}

// renderer_create releases its blocks with std::free when a later step fails, so a replacement
// must return memory that std::free accepts.
void* (*renderer_alloc)(size_t size) = zeroed_alloc;

static int32_t last_error = RENDERER_OK;
static const poly_drawer* current_drawer = &FAST_POLY_DRAWER;

// Clip buffers hold the worst case: 12 corners of 16 floats after two passes.
constexpr int MAX_CORNER_FLOATS = 16;
// Each edge writes at most two corners per pass, so three corners can become 6 and then 12.
constexpr int MAX_CORNERS = 12;
constexpr int CLIP_FLOATS = MAX_CORNERS * MAX_CORNER_FLOATS;

// Float to int towards zero, saturating, NaN as 0: light sums and intensities
// are not bounded below, and an out-of-range conversion is undefined.
static int32_t to_int(float v) {
    if (!(v == v)) return 0;
    // This is the largest float below 2^31; the next one up no longer fits an int32_t.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Keeps the target pointer and reads its size only here, so the pixmap must outlive the renderer
// and keep its dimensions. The view sizes are divisors and must not be zero. Failure at any step
// frees the earlier blocks and returns null.
renderer* renderer_create(int32_t tag, pixmap* target, float view_width, float view_height,
                          float eye_distance) {
    auto* r = static_cast<renderer*>(renderer_alloc(sizeof(renderer)));
    if (!r) {
        last_error = RENDERER_ERR_NO_MEMORY;
        return nullptr;
    }
    r->lights = static_cast<light**>(renderer_alloc(RENDERER_MAX_LIGHTS * sizeof(light*)));
    if (!r->lights) {
        std::free(r);
        last_error = RENDERER_ERR_NO_MEMORY;
        return nullptr;
    }
    r->scratch = poly_create();
    if (!r->scratch) {
        std::free(r->lights);
        std::free(r);
        last_error = RENDERER_ERR_NO_MEMORY;
        return nullptr;
    }
    const float D = eye_distance;
    const float width = static_cast<float>(target->width);
    const float height = static_cast<float>(target->height);
    r->tag = tag;
    r->target = target;
    r->light_capacity = RENDERER_MAX_LIGHTS;
    r->light_count = 0;
    r->depth_min = 0.0f;
    r->depth_max = FLT_MAX;
    r->eye_distance = D;
    r->view_width = view_width;
    r->view_height = view_height;
    // At z = 0 the projection divides by D, which cancels the D here: view_width units then span
    // exactly the target's width.
    r->scale_x = D * width / view_width;
    r->scale_y = D * height / view_height;
    r->centre_x = width * 0.5f;
    r->centre_y = height * 0.5f;
    // The extra half unit keeps every clipped corner strictly inside the target.
    r->clip_left = {-(D + 0.5f), 0.0f, -view_width / 2};
    // A point is inside while its dot product with a plane is not positive. Being inside both left
    // and right also forces a depth of zero or more, so no near plane is needed. With D = 256 and
    // a target 320 wide, the limits project to x = 0.31 and 319.69.
    r->clip_right = {D + 0.5f, 0.0f, -view_width / 2};
    r->clip_top = {0.0f, D + 0.5f, -view_height / 2};
    r->clip_bottom = {0.0f, -(D + 0.5f), -view_height / 2};
    vec3_normalize(&r->clip_left, &r->clip_left);
    vec3_normalize(&r->clip_right, &r->clip_right);
    vec3_normalize(&r->clip_top, &r->clip_top);
    vec3_normalize(&r->clip_bottom, &r->clip_bottom);
    return r;
}

const char* renderer_error_text() {
    // The code stays set through later successful calls until it is read here.
    const int32_t code = last_error;
    last_error = RENDERER_OK;
    switch (code) {
    case RENDERER_OK:
        return "No error, so far...";
    case RENDERER_ERR_NO_MEMORY:
        return "No memory available";
    default:
        return "Ambiguous error...";
    }
}

// Sets no vertex_floats: with the zeroing allocator it is 0, and renderer_draw_poly refuses such a
// triangle, so the caller must set it before drawing.
poly* poly_create() {
    auto* p = static_cast<poly*>(renderer_alloc(sizeof(poly)));
    if (!p) {
        last_error = RENDERER_ERR_NO_MEMORY;
        return nullptr;
    }
    p->flags = 0;
    p->hook = nullptr;
    p->uv_floats = 0;
    for (pixmap*& t : p->textures) t = nullptr;
    return p;
}

// Stores the pointer, so the light must outlive its use by the renderer, and changes to it show in
// the next triangle drawn. A null light is refused with 0 as well.
int renderer_add_light(renderer* r, light* l) {
    if (!l || r->light_count < 0 || r->light_count >= r->light_capacity) return 0;
    r->lights[r->light_count++] = l;
    return 1;
}

int poly_drawer_select(int32_t kind) {
    current_drawer = kind == 2 ? &FAST_POLY_DRAWER : &SAFE_POLY_DRAWER;
    return 1;
}

const poly_drawer* poly_drawer_current() {
    return current_drawer;
}

// Works in place and leaves z alone, so projecting the same vertex twice gives a wrong position.
void renderer_project(const renderer* r, vec3* v) {
    const float w = 1.0f / (r->eye_distance + v->z);
    v->x = r->centre_x + r->scale_x * v->x * w;
    v->y = r->centre_y - r->scale_y * v->y * w;
}

float light_intensity(const light* l, const vec3* point, const vec3* normal) {
    vec3 v;
    switch (l->kind & 15) {
    case 1:
    case 2: {
        vec3_sub(&v, &l->position, point);
        vec3_normalize(&v, &v);
        const float d = vec3_dot(&v, normal);
        return d > 0.0f ? d * l->intensity : 0.0f;
    }
    case 4:
        return l->intensity;
    case 9:
    case 10: {
        // v keeps its length here, so the dot product carries one factor of distance. A light 10
        // units straight along the normal gives 10 / 100, a tenth of falloff times intensity.
        vec3_sub(&v, &l->position, point);
        const float d = vec3_dot(&v, normal);
        return d > 0.0f ? d * (l->falloff * l->intensity) / vec3_dot(&v, &v) : 0.0f;
    }
    case 12:
        // The normal plays no part, so faces turned away are lit too.
        vec3_sub(&v, &l->position, point);
        return l->falloff * l->intensity / vec3_length(&v);
    default:
        // Unknown kinds give no light.
        return 0.0f;
    }
}

static float light_sum(const renderer* r, const vec3* point, const vec3* normal) {
    float sum = 0.0f;
    const int32_t count = r->light_count < r->light_capacity ? r->light_count : r->light_capacity;
    for (int32_t i = 0; i < count; ++i)
        if (r->lights[i]) sum += light_intensity(r->lights[i], point, normal);
    // Only the top is clamped. A NaN sum fails the comparison, passes through and becomes 0 in
    // to_int.
    return sum > 255.0f ? 255.0f : sum;
}

static vec3& corner_vert(poly* p, int k) {
    return k == 0 ? p->vert0 : k == 1 ? p->vert1 : p->vert2;
}
static int32_t& corner_shade(poly* p, int k) {
    return k == 0 ? p->shade0 : k == 1 ? p->shade1 : p->shade2;
}

// Clips the segment p -> q (s floats each, the first three the position)
// against planes a and b in turn. Returns 0 (outside), 1 (kept) or 2 (its end
// moved onto a plane). The difference q - p is taken once, before plane a.
static int clip_segment(float* p, float* q, int s, const vec3* a, const vec3* b) {
    float d[MAX_CORNER_FLOATS];
    for (int k = 0; k < s; ++k) d[k] = q[k] - p[k];
    // Moving an end along the segment keeps its direction, so this difference still serves for the
    // second plane, with t counted from the current p.
    const vec3 dpos = {d[0], d[1], d[2]};
    bool moved = false;
    for (const vec3* plane : {a, b}) {
        const vec3 pp = {p[0], p[1], p[2]}, qq = {q[0], q[1], q[2]};
        const float dp = vec3_dot(plane, &pp);
        const float dq = vec3_dot(plane, &qq);
        // The segment heads outwards, so q is the end to cut. In the other branch it heads inwards
        // or runs parallel, and p is cut instead.
        if (dq > dp) {
            if (dq < 0.0f) continue;
            if (dp > 0.0f) return 0;
            const float t = -dp / vec3_dot(plane, &dpos);
            for (int k = 0; k < s; ++k) q[k] = p[k] + t * d[k];
            moved = true;
        } else {
            if (dp < 0.0f) continue;
            if (dq > 0.0f) return 0;
            // Without this test t could come out as 0 / 0 and fill the corner with NaN.
            if (dp == 0.0f && dq == 0.0f) continue; // lies in the plane
            // With dp = 2 and dq = -6 the divisor is -8 and t is 0.25, a quarter of the way to q.
            const float t = -dp / vec3_dot(plane, &dpos);
            for (int k = 0; k < s; ++k) p[k] = p[k] + t * d[k];
        }
    }
    return moved ? 2 : 1;
}

// One pass over the polygon's edges against a pair of planes; returns the
// number of corners written to out.
static int clip_pass(const float* in, int n, int s, const vec3* a, const vec3* b, float* out) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        float p[MAX_CORNER_FLOATS], q[MAX_CORNER_FLOATS];
        std::memcpy(p, in + i * s, s * sizeof(float));
        std::memcpy(q, in + ((i + 1) % n) * s, s * sizeof(float));
        const int r = clip_segment(p, q, s, a, b);
        // An unmoved q is not written, because it starts the next edge. A triangle with one corner
        // cut off by one plane gives 2 + 1 + 1 = 4 corners.
        if (r > 0) std::memcpy(out + (count++) * s, p, s * sizeof(float));
        if (r == 2) std::memcpy(out + (count++) * s, q, s * sizeof(float));
    }
    return count;
}

// Corner k of the scratch record from one clipped corner; returns whether it
// projects to a usable screen position (a corner at the eye does not).
static bool load_corner(const renderer* r, poly* s, int k, const float* c, int layers,
                        bool gouraud) {
    vec3& v = corner_vert(s, k);
    // Clipping counts depth from the eye, while renderer_project adds eye_distance itself, so it
    // is taken off again.
    v = {c[0], c[1], c[2] - r->eye_distance};
    for (int j = 0; j < layers; ++j) {
        s->uv[6 * j + 2 * k] = c[3 + 2 * j];
        s->uv[6 * j + 2 * k + 1] = c[4 + 2 * j];
    }
    if (gouraud) corner_shade(s, k) = to_int(c[3 + 2 * layers]);
    renderer_project(r, &v);
    // Subtracting a value from itself gives 0 only if it is finite; infinity and NaN both fail.
    return c[2] > 0.0f && v.x - v.x == 0.0f && v.y - v.y == 0.0f;
}

void renderer_draw_poly(renderer* r, poly* p) {
    const float D = r->eye_distance;
    pixmap* target = r->target;
    if (p->flags & POLY_POINT) {
        if (p->vert0.z < -D) return;
        // This overwrites the caller's vert0 with screen x and y, so it must be filled again
        // before the next draw.
        renderer_project(r, &p->vert0);
        const float x = p->vert0.x, y = p->vert0.y;
        if (x >= 0.0f && x <= static_cast<float>(target->width) && y >= 0.0f &&
            y <= static_cast<float>(target->height))
            poly_dispatch(p, target);
        return;
    }
    // A triangle only partly behind the eye goes on to the clipper.
    if (p->vert0.z < -D && p->vert1.z < -D && p->vert2.z < -D) return;

    const bool gouraud = (p->flags & POLY_SHADING) == POLY_GOURAUD;
    // Lighting writes its results into the caller's record and uses the unclipped corners, so
    // clipping does not change the light.
    if ((p->flags & POLY_SHADING) == POLY_FLAT_SHADE) {
        vec3 centre;
        vec3_add(&centre, &p->vert1, &p->vert2);
        vec3_add(&centre, &p->vert0, &centre);
        vec3_scale(&centre, 0.33333f, &centre);
        p->shade = to_int(light_sum(r, &centre, &p->normal));
    } else if (gouraud) {
        p->shade0 = to_int(light_sum(r, &p->vert0, &p->norm0));
        p->shade1 = to_int(light_sum(r, &p->vert1, &p->norm1));
        p->shade2 = to_int(light_sum(r, &p->vert2, &p->norm2));
    }

    // A record whose layout does not fit the clip buffers is refused rather
    // than let it run past them.
    if (p->uv_floats < 0 || p->uv_floats > 36) return;
    // Rounds up to whole layers: 6 floats make one layer, 7 make two.
    const int layers = (p->uv_floats + 5) / 6;
    // Six layers need 3 + 12 = 15 floats, and the Gouraud intensity then takes the sixteenth and
    // last place.
    if (p->vertex_floats < 3 + 2 * layers || p->vertex_floats > 15) return;
    const int s = p->vertex_floats + (gouraud ? 1 : 0);

    float src[3 * MAX_CORNER_FLOATS];
    float pass1[CLIP_FLOATS];
    float pass2[CLIP_FLOATS];
    // vertex_floats may exceed what the layers fill, and the clipper interpolates those extra
    // floats too.
    std::memset(src, 0, sizeof src);
    for (int k = 0; k < 3; ++k) {
        float* c = src + k * s;
        const vec3& v = corner_vert(p, k);
        c[0] = v.x;
        c[1] = v.y;
        // Depth from the eye puts the eye at the origin, so the planes need no offset term.
        c[2] = v.z + D;
        for (int j = 0; j < layers; ++j) {
            c[3 + 2 * j] = p->uv[6 * j + 2 * k];
            c[4 + 2 * j] = p->uv[6 * j + 2 * k + 1];
        }
        if (gouraud) c[3 + 2 * layers] = static_cast<float>(corner_shade(p, k));
    }
    const int n1 = clip_pass(src, 3, s, &r->clip_left, &r->clip_right, pass1);
    if (n1 < 3) return;
    const int n = clip_pass(pass1, n1, s, &r->clip_top, &r->clip_bottom, pass2);
    if (n < 3) return;

    // The normals are not copied, since lighting is already done; a hook must not rely on them.
    poly* sc = r->scratch;
    sc->hook = p->hook;
    sc->flags = p->flags;
    sc->colour = p->colour;
    sc->reserved0 = p->reserved0;
    sc->shade = p->shade;
    sc->reserved1 = p->reserved1;
    sc->vertex_floats = p->vertex_floats;
    sc->uv_floats = p->uv_floats;
    for (int t = 0; t < 6; ++t) sc->textures[t] = p->textures[t];
    sc->uv_select = p->uv_select;
    for (int t = 0; t < 5; ++t) sc->uv_spare[t] = p->uv_spare[t];

    bool ok0 = load_corner(r, sc, 0, pass2, layers, gouraud);
    bool ok1 = load_corner(r, sc, 1, pass2 + s, layers, gouraud);
    for (int i = 2; i < n; ++i) {
        const bool ok2 = load_corner(r, sc, 2, pass2 + i * s, layers, gouraud);
        // A corner at the eye has no screen position: its fan triangles are
        // dropped instead of reaching a drawer with infinite coordinates.
        if (ok0 && ok1 && ok2) poly_dispatch(sc, target);
        // Corner 0 stays while corner 2 becomes corner 1, so five corners give 0-1-2, 0-2-3 and
        // 0-3-4. Corner 0 is loaded once and corner 2 is read back here, so a hook or drawer that
        // alters them spoils the triangles that follow.
        sc->vert1 = sc->vert2;
        sc->shade1 = sc->shade2;
        for (int j = 0; j < layers; ++j) {
            sc->uv[6 * j + 2] = sc->uv[6 * j + 4];
            sc->uv[6 * j + 3] = sc->uv[6 * j + 5];
        }
        ok1 = ok2;
    }
}

void poly_dispatch(poly* p, pixmap* target) {
    const uint32_t flags = p->flags;
    if (flags & POLY_POINT) {
        pixmap_put_pixel(target, to_int(p->vert0.x), to_int(p->vert0.y), p->colour);
        return;
    }
    if (!(flags & POLY_TWO_SIDED)) {
        const float x0 = p->vert0.x, y0 = p->vert0.y;
        const float x1 = p->vert1.x, y1 = p->vert1.y;
        const float x2 = p->vert2.x, y2 = p->vert2.y;
        // Screen y grows downwards: (0,0), (10,0), (0,10) gives -100 and is drawn, while the
        // reverse order gives 100 and is dropped. A triangle of zero area passes.
        if ((x0 - x1) * (y2 - y1) - (y0 - y1) * (x2 - x1) > 0.0f) return;
    }
    // Hooks see only triangles that survived culling; a null hook falls through to the drawer.
    if ((flags & POLY_HOOK) && p->hook) {
        p->hook(p, target);
        return;
    }
    const poly_drawer* d = current_drawer;
    if (flags & POLY_WIRE) {
        d->draw_wire(p, target);
        return;
    }
    const uint32_t kind = flags & POLY_FILL_KIND;
    if (kind == POLY_TEXTURE || kind == POLY_REFLECT) {
        d->fill_texture(p, target);
        return;
    }
    // Exact matches matter: a texture with both shading bits, or a reflection with either, ends in
    // fill_flat.
    if (kind == (POLY_TEXTURE | POLY_FLAT_SHADE) || kind == (POLY_TEXTURE | POLY_GOURAUD)) {
        // Copying the face's intensity to all corners lets one filler serve both kinds of shading.
        if (kind & POLY_FLAT_SHADE) p->shade0 = p->shade1 = p->shade2 = p->shade;
        // A drawer without a shaded texture filler draws the texture unshaded.
        if (d->fill_texture_shaded)
            d->fill_texture_shaded(p, target);
        else
            d->fill_texture(p, target);
        return;
    }
    d->fill_flat(p, target);
}
