/*
 * Checks the software 3D renderer, its polygon drawers and the shell start-up that creates two
 * renderers, against pixels, triangles and shades worked out by hand. Renderer cases fill one poly
 * in camera space and pass it to renderer_draw_poly, which lights, clips, projects and culls it;
 * they then read the frame, or the list that the record hook fills. Dispatch cases skip those
 * steps and hand poly_dispatch screen coordinates directly. The selected drawer, the renderer's
 * allocator, the recorded list and the shell's fatal hook are global state, so the fixtures set or
 * restore what they depend on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine3d/fast_drawer.h"
#include "engine3d/glenz_fill.h"
#include "engine3d/renderer.h"
#include "engine3d/safe_drawer.h"
#include "keep.h"
#include "shell/demo.h"
#include "shell/demo_testing.h"

namespace {

// What count_lit takes for an undrawn pixel, so the counts hold only on a pixmap that starts out
// in this colour.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kInk = 0xFF00FF00u;
// Eye distance: the eye sits at z = -D, and on the plane z = 0 one camera unit is one pixel in a
// 320 x 240 view.
constexpr float D = 400.0f;

// Goes through the row table and checks no bounds, so callers must pass a point inside the pixmap.
uint32_t at(const pixmap* pm, int x, int y) {
    return pm->pixels[pm->rows[y] + x];
}

// Walks the pixels as one block, which relies on the rows lying one after another without padding.
int count_lit(const pixmap* pm) {
    int n = 0;
    for (int i = 0; i < pm->width * pm->height; ++i) n += pm->pixels[i] != kBlack;
    return n;
}

// Records every fan triangle the renderer hands to a hook.
struct seen {
    vec3 v[3];
    int32_t shade[3];
    float uv[6];
    uint32_t flags;
};
// Grows until someone clears it: the Renderer fixture does so before each test, while a plain TEST
// that uses it has to do it itself.
std::vector<seen> calls;

// Copies the values out, so the entries stay valid when the poly is changed or reused. It draws
// nothing, which leaves the frame untouched in hooked tests.
void record(poly* p, pixmap*) {
    calls.push_back({{p->vert0, p->vert1, p->vert2},
                     {p->shade0, p->shade1, p->shade2},
                     {p->uv[0], p->uv[1], p->uv[2], p->uv[3], p->uv[4], p->uv[5]},
                     p->flags});
}

// A fresh 320 x 240 frame, renderer and poly for every test. The drawer is chosen again in SetUp
// because the selection is global and another test may have left a different one.
struct Renderer : testing::Test {
    pixmap* frame = keep(pixmap_create(320, 240, PIXMAP_CLEAR));
    renderer* r = keep(renderer_create(0, frame, 320, 240, D));
    poly* p = keep(poly_create());

    void SetUp() override {
        ASSERT_TRUE(r && p);
        calls.clear();
        poly_drawer_select(2);
        // Three floats a corner is the position alone; tests with texture coordinates raise it.
        p->vertex_floats = 3;
        p->colour = kInk;
    }
    void corners(vec3 a, vec3 b, vec3 c) {
        p->vert0 = a;
        p->vert1 = b;
        p->vert2 = c;
    }
    // Replaces all the flags, not just the hook bit. A test that later assigns p->flags without
    // POLY_HOOK goes to the drawer again, though the hook pointer stays set.
    void hooked(uint32_t extra = 0) {
        p->flags = POLY_SOLID | POLY_HOOK | extra;
        p->hook = record;
    }
};

TEST_F(Renderer, CreationSetsTheProjectionAndPlanes) {
    EXPECT_EQ(r->target, frame);
    EXPECT_FLOAT_EQ(r->scale_x, 400.0f);
    EXPECT_FLOAT_EQ(r->scale_y, 400.0f);
    EXPECT_FLOAT_EQ(r->centre_x, 160.0f);
    EXPECT_FLOAT_EQ(r->centre_y, 120.0f);
    // The bit pattern is that of the largest finite float; comparing bits demands exactly that
    // value.
    uint32_t bits;
    std::memcpy(&bits, &r->depth_max, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
    EXPECT_EQ(r->light_capacity, 32);
    EXPECT_EQ(r->light_count, 0);
    // A side plane runs through the eye and its normal has unit length. With 400.5 in place of 400
    // it meets z = 0 at x = -160 x 400 / 400.5 = -159.8, so a corner cut by it lands about 0.2
    // pixels inside the border instead of on it.
    const float len = std::hypot(400.5f, 160.0f);
    EXPECT_NEAR(r->clip_left.x, -400.5f / len, 1e-6);
    EXPECT_NEAR(r->clip_left.z, -160.0f / len, 1e-6);
    EXPECT_NEAR(r->clip_right.x, 400.5f / len, 1e-6);
    EXPECT_NEAR(r->clip_top.y, 400.5f / std::hypot(400.5f, 120.0f), 1e-6);
    EXPECT_NEAR(r->clip_bottom.y, -400.5f / std::hypot(400.5f, 120.0f), 1e-6);
    // A smaller target scales to its own size.
    pixmap* small = keep(pixmap_create(160, 160, PIXMAP_CLEAR));
    renderer* s = keep(renderer_create(0, small, 320, 240, D));
    // The eye distance is scaled by target size over view size: 400 x 160 / 320 = 200.
    EXPECT_FLOAT_EQ(s->scale_x, 200.0f);
    EXPECT_FLOAT_EQ(s->scale_y, 400.0f * 160 / 240);
}

// At z = 0 the factor is 400 / (0 + 400) = 1, giving 160 + 100 and 120 - 50. At z = 400 it halves,
// so x becomes 160 + 50; z itself passes through unchanged.
TEST_F(Renderer, ProjectionIsCentredAndFlipsY) {
    vec3 v = {100, 50, 0};
    renderer_project(r, &v);
    EXPECT_FLOAT_EQ(v.x, 260.0f);
    EXPECT_FLOAT_EQ(v.y, 70.0f);
    vec3 far = {100, 50, 400};
    renderer_project(r, &far);
    EXPECT_FLOAT_EQ(far.x, 210.0f);
    EXPECT_FLOAT_EQ(far.z, 400.0f);
}

TEST(RendererErrors, AllocationFailureAtEachStepIsReported) {
    pixmap* frame = keep(pixmap_create(32, 32, 0));
    // Static, so that the lambda can reach it without a capture; only a captureless lambda
    // converts to the plain function pointer renderer_alloc takes.
    static int budget;
    auto* saved = renderer_alloc;
    renderer_alloc = [](size_t n) -> void* { return budget-- > 0 ? std::calloc(1, n) : nullptr; };
    // renderer_create asks for three blocks, so budgets of 0, 1 and 2 make the first, second and
    // third request fail in turn.
    for (int fail_at = 0; fail_at < 3; ++fail_at) {
        budget = fail_at;
        EXPECT_EQ(renderer_create(0, frame, 32, 32, D), nullptr) << fail_at;
        EXPECT_STREQ(renderer_error_text(), "No memory available");
        // Reading the text resets it, so a second read gives the resting message. Each failure has
        // to be read before the next check or its text would linger.
        EXPECT_STREQ(renderer_error_text(), "No error, so far...");
    }
    budget = 0;
    EXPECT_EQ(poly_create(), nullptr);
    EXPECT_STREQ(renderer_error_text(), "No memory available");
    // Exactly enough for one renderer, which also shows that it asks for no fourth block.
    budget = 3;
    EXPECT_NE(keep(renderer_create(0, frame, 32, 32, D)), nullptr);
    EXPECT_STREQ(renderer_error_text(), "No error, so far...");
    // The allocator is global: left in place, it would make later tests run out of memory.
    renderer_alloc = saved;
}

TEST(Drawers, SelectionAndNames) {
    EXPECT_EQ(poly_drawer_current(), &FAST_POLY_DRAWER); // the initial choice
    EXPECT_EQ(poly_drawer_select(1), 1);
    EXPECT_EQ(poly_drawer_current(), &SAFE_POLY_DRAWER);
    poly_drawer_select(2);
    EXPECT_STREQ(poly_drawer_current()->name, "Software FAST-CORRECT polygondrawer");
    // A number that names no drawer falls back to the safe one.
    poly_drawer_select(7);
    EXPECT_STREQ(poly_drawer_current()->name, "Software SAFE polygondrawer");
    EXPECT_EQ(FAST_POLY_DRAWER.fill_texture_shaded, nullptr);
}

// Point mode writes the projected corner back into the poly, unlike the triangle path, so a caller
// has to set vert0 again before each draw.
TEST_F(Renderer, PointModeProjectsIntoTheCallersRecord) {
    p->flags = POLY_POINT;
    p->vert0 = {100, 50, 0};
    renderer_draw_poly(r, p);
    EXPECT_FLOAT_EQ(p->vert0.x, 260.0f);
    EXPECT_EQ(at(frame, 260, 70), kInk);
    EXPECT_EQ(count_lit(frame), 1);
    // Behind the eye: nothing, and the record is left alone.
    p->vert0 = {0, 0, -401};
    renderer_draw_poly(r, p);
    EXPECT_FLOAT_EQ(p->vert0.z, -401.0f);
    EXPECT_FLOAT_EQ(p->vert0.x, 0.0f);
    // Exactly on the right border: passes the bound test, then put-pixel drops it.
    const uint32_t misses = pixmap_put_misses;
    // 160 + 160 x 400 / 400 = 320, one past the last column, 319.
    p->vert0 = {160, 0, 0};
    renderer_draw_poly(r, p);
    EXPECT_EQ(pixmap_put_misses, misses + 1);
    // At the eye: no projection, nothing drawn.
    p->vert0 = {0, 0, -D};
    renderer_draw_poly(r, p);
    EXPECT_EQ(count_lit(frame), 1);
}

TEST_F(Renderer, VisibleTriangleReachesTheHookInScreenSpace) {
    hooked();
    const vec3 a = {-50, 50, 0}, b = {50, 50, 0}, c = {0, -50, 0};
    corners(a, b, c);
    renderer_draw_poly(r, p);
    ASSERT_EQ(calls.size(), 1u);
    // 160 - 50 = 110 and 120 - 50 = 70; the lower corner, at camera y -50, lands at 120 + 50 =
    // 170.
    EXPECT_FLOAT_EQ(calls[0].v[0].x, 110.0f);
    EXPECT_FLOAT_EQ(calls[0].v[0].y, 70.0f);
    EXPECT_FLOAT_EQ(calls[0].v[2].y, 170.0f);
    // The caller's corners are untouched.
    EXPECT_FLOAT_EQ(p->vert0.x, -50.0f);
}

TEST_F(Renderer, DrawsWhatTheDrawerDrawsAtTheProjectedCorners) {
    p->flags = POLY_SOLID;
    corners({-50, 50, 0}, {50, 30, 0}, {-10, -50, 100});
    renderer_draw_poly(r, p);
    pixmap* direct = keep(pixmap_create(320, 240, PIXMAP_CLEAR));
    // A copy, since projecting overwrites the corners and p should keep its camera coordinates.
    poly s = *p;
    for (vec3* v : {&s.vert0, &s.vert1, &s.vert2}) renderer_project(r, v);
    fast_fill_flat(&s, direct);
    // Guards the comparison below, which two blank pixmaps would also pass.
    EXPECT_GT(count_lit(frame), 1000);
    EXPECT_EQ(std::memcmp(frame->pixels, direct->pixels, 320 * 240 * 4), 0);
}

// The hook adds the colour channel by channel: 0x10 + 0x30 = 0x40, 0x10 + 0x20 = 0x30, 0x10 + 0x10
// = 0x20. Had the reversed triangle been drawn, the pixel would have gone on to 0x705030.
TEST_F(Renderer, GlenzHookBlendsFrontFacesOnly) {
    std::fill_n(frame->pixels, 320 * 240, 0xFF101010u);
    p->flags = POLY_SOLID | POLY_HOOK;
    p->hook = glenz_fill;
    p->colour = 0x00302010u;
    corners({-50, 50, 0}, {50, 50, 0}, {0, -50, 0});
    renderer_draw_poly(r, p);
    EXPECT_EQ(at(frame, 160, 120), 0xFF403020u);
    corners({50, 50, 0}, {-50, 50, 0}, {0, -50, 0}); // turned away
    renderer_draw_poly(r, p);
    EXPECT_EQ(at(frame, 160, 120), 0xFF403020u);
}

TEST_F(Renderer, NothingWhenAllCornersAreBehindTheEye) {
    hooked(POLY_TWO_SIDED);
    // Here z + D is negative, and dividing by it would mirror the corners to about (20160, 120),
    // (-19840, 120) and (160, 200), a triangle across the middle of the screen. Two-sided rules
    // out culling as the reason for an empty result.
    corners({-5000, 0, -500}, {5000, 0, -500}, {0, 10, -450});
    renderer_draw_poly(r, p);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Renderer, OneCornerPastTheLeftPlaneGivesATwoTriangleFan) {
    hooked();
    // Cutting off the corner at x = -400 leaves four corners, hence two triangles.
    corners({-400, 0, 0}, {50, 50, 0}, {50, -50, 0});
    renderer_draw_poly(r, p);
    ASSERT_EQ(calls.size(), 2u);
    // A fan around clipped corner 0; the second triangle starts where the first ended.
    EXPECT_FLOAT_EQ(calls[0].v[0].x, calls[1].v[0].x);
    EXPECT_FLOAT_EQ(calls[0].v[2].x, calls[1].v[1].x);
    EXPECT_FLOAT_EQ(calls[0].v[2].y, calls[1].v[1].y);
    int on_left_side = 0;
    for (const seen& s : calls)
        for (const vec3& v : s.v) {
            EXPECT_GT(v.x, 0.0f);
            EXPECT_LT(v.x, 320.0f);
            EXPECT_GT(v.y, 0.0f);
            EXPECT_LT(v.y, 240.0f);
            // Both cut points project to about x = 0.2. The one at fan corner 0 belongs to both
            // triangles and so counts twice.
            on_left_side += v.x < 1.0f;
        }
    EXPECT_GE(on_left_side, 2);
}

// A triangle in camera space with all three corners beyond the same side plane.
struct outside_case {
    vec3 a, b, c;
};
class OutsideOnePlane : public Renderer, public testing::WithParamInterface<outside_case> {};

TEST_P(OutsideOnePlane, DrawsNothing) {
    // Two-sided, so that the winding of a case cannot be what keeps it from the hook.
    hooked(POLY_TWO_SIDED);
    corners(GetParam().a, GetParam().b, GetParam().c);
    renderer_draw_poly(r, p);
    EXPECT_TRUE(calls.empty());
}

// Left, right, top and bottom in turn. The limits widen with depth: at z = 50 the left one is near
// -160 x 450 / 400 = -180, which -250 still exceeds.
INSTANTIATE_TEST_SUITE_P(Renderer, OutsideOnePlane,
                         testing::Values(outside_case{{-200, 0, 0}, {-300, 50, 0}, {-250, 10, 50}},
                                         outside_case{{200, 0, 0}, {300, 50, 0}, {250, 10, 50}},
                                         outside_case{{0, 150, 0}, {50, 300, 0}, {-50, 200, 0}},
                                         outside_case{
                                             {0, -150, 0}, {50, -300, 0}, {-50, -200, 0}}));

TEST_F(Renderer, ClippingCarriesTextureAndIntensityFloats) {
    hooked(POLY_GOURAUD);
    // Five floats a corner are x, y, z, u and v; the six UV floats are one u, v pair for each of
    // the three corners.
    p->vertex_floats = 5;
    p->uv_floats = 6;
    // u and v follow camera x and y, so a clipped corner must carry values
    // matching its own position; the (zero) intensity comes after them.
    corners({-400, 0, 100}, {50, 50, 100}, {50, -50, 100});
    const vec3* v[3] = {&p->vert0, &p->vert1, &p->vert2};
    for (int k = 0; k < 3; ++k) {
        p->uv[2 * k] = v[k]->x;
        p->uv[2 * k + 1] = v[k]->y;
    }
    renderer_draw_poly(r, p);
    ASSERT_EQ(calls.size(), 2u);
    for (const seen& s : calls)
        for (int k = 0; k < 3; ++k) {
            // Undoes the projection, for which z was left in camera units. Corner (50, 50, 100) is
            // drawn at x = 160 + 50 x 400 / 500 = 200, and 40 x 500 / 400 gives 50 back.
            const float cz = s.v[k].z + D; // camera z shifted to the eye
            const float cx = (s.v[k].x - 160.0f) * cz / 400.0f;
            const float cy = (120.0f - s.v[k].y) * cz / 400.0f;
            EXPECT_NEAR(s.uv[2 * k], cx, 0.05f);
            EXPECT_NEAR(s.uv[2 * k + 1], cy, 0.05f);
            // No light is set, so the intensity must be 0; a wrong offset into the clipped floats
            // would bring a texture coordinate here instead.
            EXPECT_EQ(s.shade[k], 0);
        }
}

TEST_F(Renderer, ClippingInterpolatesGouraudIntensities) {
    hooked(POLY_GOURAUD);
    // An attenuated light to the right: the intensity rises with x.
    light lamp = {
        .kind = 9, .position = {1000, 0, 100}, .spare = {}, .intensity = 1, .falloff = 200000};
    renderer_add_light(r, &lamp);
    // All three normals point along x towards the lamp, so the corners differ only by where they
    // stand.
    p->norm0 = p->norm1 = p->norm2 = {1, 0, 0};
    corners({-400, 0, 100}, {50, 50, 100}, {50, -50, 100});
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade0, 142); // 200000 / 1400
    EXPECT_EQ(p->shade1, 209); // 200000 x 950 / (950^2 + 50^2)
    ASSERT_EQ(calls.size(), 2u);
    // Clipped corner 0 lies on edge 0-1: its intensity is interpolated at its
    // own place along that edge, from the corner values.
    const vec3 v = calls[0].v[0];
    const float cx = (v.x - 160.0f) * (v.z + D) / 400.0f;
    // Edge 0-1 runs from x = -400 to x = 50, 450 units. At z = 100 the left plane cuts it near x =
    // -199.8, so t is about 0.445 and the expected intensity about 172.
    const float t = (cx + 400.0f) / 450.0f;
    // Keeps the next check meaningful: with t near 0 an intensity merely copied from corner 0
    // would pass too.
    EXPECT_GT(t, 0.1f);
    EXPECT_NEAR(calls[0].shade[0], 142 + t * (209 - 142), 1.0f);
    // The unclipped corners keep their values: the fan is (P, 1, 2), (P, 2, Q).
    EXPECT_EQ(calls[0].shade[1], p->shade1);
    EXPECT_EQ(calls[1].shade[1], p->shade2);
}

TEST_F(Renderer, CornerAtTheEyeDrawsNothing) {
    // The corner at the eye lies on every side plane and survives clipping as
    // fan corner 0, so every fan triangle has a corner without a projection.
    hooked(POLY_TWO_SIDED);
    corners({0, 0, -D}, {50, 50, 10}, {50, -50, 10});
    renderer_draw_poly(r, p);
    EXPECT_TRUE(calls.empty());
    // The same corners again without the hook bit, so the solid and the line drawing of the drawer
    // are covered as well.
    for (uint32_t flags : {POLY_SOLID | POLY_TWO_SIDED,
                           POLY_WIRE | POLY_EDGE01 | POLY_EDGE12 | POLY_EDGE20 | POLY_TWO_SIDED}) {
        p->flags = flags;
        renderer_draw_poly(r, p);
    }
    EXPECT_EQ(count_lit(frame), 0);
}

TEST_F(Renderer, WireframeFanDrawsTheInnerDiagonal) {
    hooked();
    corners({-400, 0, 0}, {50, 50, 0}, {50, -50, 0});
    // A first pass through the hook, only to learn where the fan's corners fall on the screen.
    renderer_draw_poly(r, p);
    ASSERT_EQ(calls.size(), 2u);
    // The diagonal shared by the two fan triangles.
    const vec3 a = calls[0].v[0], b = calls[0].v[2];
    p->flags = POLY_WIRE | POLY_EDGE01 | POLY_EDGE12 | POLY_EDGE20;
    renderer_draw_poly(r, p);
    // The middle is near (105, 131), while the outline crosses that column about 50 pixels above
    // and 27 below, so only the diagonal can light it. The 3 x 3 search allows for the line's
    // rounding.
    const int mx = (int(a.x) + int(b.x)) / 2, my = (int(a.y) + int(b.y)) / 2;
    bool hit = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) hit |= at(frame, mx + dx, my + dy) == kInk;
    EXPECT_TRUE(hit) << "no line near (" << mx << ", " << my << ")";
}

TEST_F(Renderer, CullingFollowsScreenWinding) {
    hooked();
    // Camera y is up, screen y down: this order runs clockwise on the screen.
    corners({-50, 50, 0}, {50, 50, 0}, {0, -50, 0});
    renderer_draw_poly(r, p);
    EXPECT_EQ(calls.size(), 1u);
    // Swapping the first two corners reverses the winding. The list is not cleared in between, so
    // an unchanged count means the hook was not called.
    corners({50, 50, 0}, {-50, 50, 0}, {0, -50, 0});
    renderer_draw_poly(r, p);
    EXPECT_EQ(calls.size(), 1u); // culled
    p->flags |= POLY_TWO_SIDED;
    renderer_draw_poly(r, p);
    EXPECT_EQ(calls.size(), 2u);
    // Clipped into a fan, a back face loses every fan triangle.
    p->flags &= ~POLY_TWO_SIDED;
    calls.clear();
    corners({50, 50, 0}, {-400, 0, 0}, {50, -50, 0});
    renderer_draw_poly(r, p);
    EXPECT_TRUE(calls.empty());
}

// The points (1,1), (5,5), (9,9) have a cross product of 0 and still reach the hook. With (9,1) as
// the last one it is 4 x 0 - 4 x 8 = -32, and a negative value is culled.
TEST(Dispatch, ZeroAreaIsDrawnAndCullingIsPerTriangle) {
    pixmap* pm = keep(pixmap_create(32, 32, PIXMAP_CLEAR));
    calls.clear();
    poly p{};
    p.flags = POLY_SOLID | POLY_HOOK;
    p.hook = record;
    p.vert0 = {1, 1, 0};
    p.vert1 = {5, 5, 0};
    p.vert2 = {9, 9, 0};
    poly_dispatch(&p, pm);
    EXPECT_EQ(calls.size(), 1u);
    p.vert2 = {9, 1, 0}; // counter-clockwise on screen
    poly_dispatch(&p, pm);
    EXPECT_EQ(calls.size(), 1u);
}

// Which operation a flag combination reaches, seen through an interior pixel.
struct dispatch_case {
    int drawer;
    uint32_t flags;
    // False leaves the hook pointer null even when the flags ask for a hook.
    bool with_hook;
    uint32_t want; // at the interior pixel
};
constexpr uint32_t kTexel = 0xFF4080C0u;
constexpr uint32_t kHookMark = 0xFF0000FFu;

// Marks the point 2 right of and 4 below corner 0. With that corner at (4, 4) it is (6, 8), the
// very pixel the test reads, so the two must change together.
void mark(poly* p, pixmap* pm) {
    pm->pixels[pm->rows[int(p->vert0.y) + 4] + int(p->vert0.x) + 2] = kHookMark;
}

class DispatchOrder : public testing::TestWithParam<dispatch_case> {};

TEST_P(DispatchOrder, ReachesTheRightOperation) {
    const dispatch_case& t = GetParam();
    poly_drawer_select(t.drawer);
    pixmap* pm = keep(pixmap_create(40, 40, PIXMAP_CLEAR));
    pixmap* tex = keep(pixmap_create(4, 4, 0));
    // One colour throughout, so the texture coordinates, left at zero, have no say in the result.
    std::fill_n(tex->pixels, 16, kTexel);
    poly p{};
    p.flags = t.flags;
    p.colour = kInk;
    p.hook = t.with_hook ? mark : nullptr;
    p.shade = 255;
    p.shade0 = p.shade1 = p.shade2 = 0; // flat+texture copies shade over these
    p.textures[0] = tex;
    p.vert0 = {4, 4, 0};
    p.vert1 = {30, 4, 0};
    p.vert2 = {4, 30, 0};
    poly_dispatch(&p, pm);
    // Well inside the legs x = 4 and y = 4 and the long side x + y = 34, so a wireframe leaves it
    // black and a fill covers it.
    EXPECT_EQ(at(pm, 6, 8), t.want);
    // The selection is global; later tests start from the fast drawer.
    poly_drawer_select(2);
}

// The shades tell the fillers apart: 255 keeps the texel as it is, and corner shades of 0 turn it
// black. A flat-shaded solid shows the shade as grey, here white, and not the poly's colour.
INSTANTIATE_TEST_SUITE_P(
    Renderer, DispatchOrder,
    testing::Values(dispatch_case{2, POLY_SOLID, false, kInk},
                    dispatch_case{2, POLY_SOLID | POLY_HOOK, true, kHookMark},
                    dispatch_case{2, POLY_SOLID | POLY_HOOK, false, kInk}, // null hook: fill
                    dispatch_case{2, POLY_WIRE | POLY_HOOK | 0x3800, true, kHookMark},
                    dispatch_case{2, POLY_WIRE | 0x3800 | POLY_TEXTURE, false, kBlack},
                    dispatch_case{2, POLY_TEXTURE, false, kTexel},
                    dispatch_case{2, POLY_REFLECT, false, kTexel},
                    dispatch_case{1, POLY_TEXTURE, false, kTexel},
                    // Shaded textures: SAFE shades them (flat copies shade = 255),
                    // FAST has no shaded filler and draws the texture plainly.
                    dispatch_case{1, POLY_TEXTURE | POLY_FLAT_SHADE, false, kTexel},
                    dispatch_case{1, POLY_TEXTURE | POLY_GOURAUD, false, 0xFF000000u},
                    dispatch_case{2, POLY_TEXTURE | POLY_GOURAUD, false, kTexel},
                    dispatch_case{2, POLY_TEXTURE | POLY_FLAT_SHADE, false, kTexel},
                    // Texture with another bit is not a texture kind: a flat fill.
                    dispatch_case{2, POLY_TEXTURE | POLY_REFLECT, false, kInk},
                    dispatch_case{2, POLY_SOLID | POLY_FLAT_SHADE, false, 0xFFFFFFFFu}));

// --- lighting -----------------------------------------------------------------

struct light_case {
    int32_t kind;
    vec3 position;
    float intensity, falloff;
    float want;
};
class LightKinds : public testing::TestWithParam<light_case> {};

// The normal points to negative z, towards the eye, so a light with negative z is in front of the
// face.
TEST_P(LightKinds, Contribution) {
    const light_case& t = GetParam();
    const light l = {.kind = t.kind,
                     .position = t.position,
                     .spare = {},
                     .intensity = t.intensity,
                     .falloff = t.falloff};
    const vec3 point = {0, 0, 0}, normal = {0, 0, -1};
    EXPECT_NEAR(light_intensity(&l, &point, &normal), t.want, 1e-4);
}

// Kind 2 at 45 degrees gives 200 x 0.707 = 141.4. Kinds 9 and 12 divide intensity x falloff by the
// distance: 2 x 50 / 10 = 10, and 100 / 50 = 2 with sqrt(30^2 + 40^2) = 50. Kind 12 leaves out the
// angle, whose cosine of 0.8 would make it 1.6. Kind 3 gives no light.
INSTANTIATE_TEST_SUITE_P(
    Renderer, LightKinds,
    testing::Values(light_case{1, {0, 0, -100}, 200, 0, 200},
                    light_case{2, {0, -100, -100}, 200, 0, 200 / std::sqrt(2.0f)},
                    light_case{0x31, {0, 0, -100}, 200, 0, 200}, // only the low four bits count
                    light_case{1, {0, 0, 100}, 200, 0, 0},       // behind the face
                    light_case{1, {0, 0, 0}, 200, 0, 0},         // at the point: NaN, no light
                    light_case{4, {0, 0, 100}, 77, 0, 77},       // ambient ignores geometry
                    light_case{9, {0, 0, -10}, 2, 50, 10 * 100.0f / 100},
                    light_case{10, {0, 0, 10}, 2, 50, 0}, light_case{10, {0, 0, 0}, 2, 50, 0},
                    light_case{12, {0, 30, -40}, 2, 50, 100.0f / 50},
                    light_case{3, {0, 0, -100}, 200, 0, 0}));

TEST_F(Renderer, FlatShadeSumsClampAboveOnly) {
    p->flags = POLY_SOLID | POLY_FLAT_SHADE;
    corners({-10, 10, 0}, {10, 10, 0}, {0, -10, 0});
    // A stale value, to show that the shade is overwritten even when there is no light to sum.
    p->shade = 99;
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade, 0); // no lights
    // The fraction is cut off, not rounded: 200.7 becomes 200. With the second light the sum is
    // 401.4 and stops at 255.
    light a = {.kind = 4, .position = {}, .spare = {}, .intensity = 200.7f, .falloff = 0};
    light b = a;
    renderer_add_light(r, &a);
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade, 200);
    renderer_add_light(r, &b);
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade, 255);
    // Changing the lights after they were added changes the next draw, so the renderer holds
    // pointers to them: a light must live as long as the renderer may draw with it. The sum of
    // -300 is stored without a lower limit.
    a.intensity = b.intensity = -150;
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade, -300);
    // Both shading bits: no lighting at all.
    p->flags = POLY_SOLID | POLY_FLAT_SHADE | POLY_GOURAUD;
    p->shade = 5;
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade, 5);
}

TEST_F(Renderer, GouraudLightsEachCornerWithItsNormal) {
    p->flags = POLY_SOLID | POLY_GOURAUD;
    corners({-10, 10, 0}, {10, 10, 0}, {0, -10, 0});
    p->shade0 = p->shade1 = p->shade2 = 42;
    renderer_draw_poly(r, p);
    // The three shades OR to 0 only if each of them is 0.
    EXPECT_EQ(p->shade0 | p->shade1 | p->shade2, 0);
    light sun = {
        .kind = 1, .position = {0, 0, -100000}, .spare = {}, .intensity = 300, .falloff = 0};
    renderer_add_light(r, &sun);
    p->norm0 = {0, 0, -1};
    p->norm1 = {0, 0, 1};
    // A cosine of 0.8 gives 300 x 0.8 = 240; the facing corner reaches 300 and is limited to 255,
    // and the one turned away gets 0.
    p->norm2 = {0, 0.6f, -0.8f};
    renderer_draw_poly(r, p);
    EXPECT_EQ(p->shade0, 255);
    EXPECT_EQ(p->shade1, 0);
    EXPECT_EQ(p->shade2, 240);
}

// The same light may be added repeatedly and takes a place each time. The 33rd is refused with 0
// and the count stays at 32.
TEST_F(Renderer, LightListIsBounded) {
    light l = {.kind = 4, .position = {}, .spare = {}, .intensity = 1, .falloff = 0};
    for (int i = 0; i < 32; ++i) ASSERT_EQ(renderer_add_light(r, &l), 1);
    EXPECT_EQ(renderer_add_light(r, &l), 0);
    EXPECT_EQ(r->light_count, 32);
}

TEST_F(Renderer, RecordsThatDoNotFitTheClipBuffersDrawNothing) {
    hooked();
    // A visible front face, so only the record's sizes can keep it from the hook.
    corners({-10, 10, 0}, {10, 10, 0}, {0, -10, 0});
    p->vertex_floats = 16;
    renderer_draw_poly(r, p);
    p->vertex_floats = 3;
    p->uv_floats = 6; // a texture layer needs 5 floats a corner
    renderer_draw_poly(r, p);
    // 42 UV floats are 14 a corner, 17 with the position: more than the 15 declared below.
    p->uv_floats = 42;
    p->vertex_floats = 15;
    renderer_draw_poly(r, p);
    EXPECT_TRUE(calls.empty());
}

// --- the shell's start-up stages that make the two renderers -----------------

struct fatal_exit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int32_t no_value() {
    return 0;
}
int32_t no_key(int32_t) {
    return 0;
}
const char* no_error() {
    return "No error";
}

// A display that opens successfully and then shows nothing and reports no input, so demo_start can
// run without a screen.
const display_driver quiet_driver = {
    .name = "quiet",
    .probe = nullptr,
    .open = [](int32_t, int32_t, const char*, int32_t) { return 1; },
    .close = [] {},
    .blit = [](int32_t, int32_t, const pixmap*, int32_t, int32_t, int32_t, int32_t) {},
    .update = [] {},
    .input_caps = no_value,
    .key_state = no_key,
    .get_key = no_value,
    .mouse_x = no_value,
    .mouse_y = no_value,
    .mouse_total_x = no_value,
    .mouse_total_y = no_value,
    .mouse_buttons = no_value,
    .spare0 = no_value,
    .spare1 = no_value,
    .spare2 = no_value,
    .error_text = no_error,
};

// Runs the shell's start-up without effects or a display. The effect list, the fatal hook and the
// allocator are globals, so TearDown puts all three back even after a failed start.
class ShellRenderers : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(chdir(VELLUMINE_BUILD_DIR), 0); }
    void SetUp() override {
        demo_use_list({}); // no effects: only the shell's renderers are at stake
        // Throwing unwinds out of demo_start, so start() can return the message and the test goes
        // on after a fatal error.
        fatal_error_hook = [](const char* m) { throw fatal_exit(m); };
    }
    void TearDown() override {
        demo_use_list(DEMO_LIST);
        fatal_error_hook = nullptr;
        renderer_alloc = saved_alloc;
    }
    // The fatal message of demo_start, or "" when it succeeds.
    std::string start() {
        // Static, so it outlives this call and any pointer the shell keeps to it stays good.
        static demo_clock clock{};
        const demo_options options = {
            .driver = &quiet_driver, .setup_dialog = false, .start_timer = false, .clock = &clock};
        demo_loop loop{};
        // The previous start's surfaces stay reachable once replaced.
        for (const void* made :
             {(const void*)frame, (const void*)scroller_strip, (const void*)small_frame,
              (const void*)frame_renderer, (const void*)small_renderer})
            keep(made);
        try {
            EXPECT_EQ(demo_start(&options, &loop), 1);
        } catch (const fatal_exit& e) {
            return e.what();
        }
        return "";
    }
    // Read when the fixture is constructed, before a test body can replace the allocator.
    void* (*saved_alloc)(size_t) = renderer_alloc;
};

// Blocks still to be granted, shared by both renderers: the frame's takes the first three, the
// small one the next three.
int alloc_budget;
void* budgeted(size_t n) {
    return alloc_budget-- > 0 ? std::calloc(1, n) : nullptr;
}

TEST_F(ShellRenderers, BothRenderersCoverTheirSurfaces) {
    ASSERT_EQ(start(), "");
    ASSERT_TRUE(frame_renderer && small_renderer);
    EXPECT_EQ(frame_renderer->target, frame);
    EXPECT_FLOAT_EQ(frame_renderer->view_width, 320.0f);
    EXPECT_FLOAT_EQ(frame_renderer->view_height, 240.0f);
    EXPECT_FLOAT_EQ(frame_renderer->eye_distance, 400.0f);
    EXPECT_EQ(small_renderer->target, small_frame);
    EXPECT_FLOAT_EQ(small_renderer->view_width, 160.0f);
    EXPECT_FLOAT_EQ(small_renderer->eye_distance, 400.0f);
}

// Each renderer takes three blocks; a failure in either is fatal with the
// renderer's own text, the small one included (not a silent exit).
class ShellRendererFailure : public ShellRenderers, public testing::WithParamInterface<int> {};

// The shell adds the newline to the renderer's text. It has read that text by then, which is why
// the resting message is back afterwards.
TEST_P(ShellRendererFailure, IsFatalWithTheRendererText) {
    alloc_budget = GetParam();
    renderer_alloc = budgeted;
    EXPECT_EQ(start(), "No memory available\n");
    EXPECT_STREQ(renderer_error_text(), "No error, so far...");
}

// Budgets 0 and 2 fail the first and third block of the frame's renderer, 3 and 5 those of the
// small one.
INSTANTIATE_TEST_SUITE_P(Renderer, ShellRendererFailure, testing::Values(0, 2, 3, 5));

} // namespace
