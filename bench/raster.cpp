// Rasteriser throughput: the FAST-CORRECT flat fill against the fastest byte
// fill of the same pixels (memset or our vector loop, bench/floors.h), the
// affine texture fill, and whole renderer calls for many small triangles.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/fast_drawer.h"
#include "engine3d/renderer.h"
#include "floors.h"

namespace {

poly screen_tri(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t flags) {
    poly p{};
    p.flags = flags;
    p.colour = 0xFF336699u;
    p.vert0 = {x0, y0, 0};
    p.vert1 = {x1, y1, 0};
    p.vert2 = {x2, y2, 0};
    return p;
}

// Two triangles covering the 320x240 target (all but its last column).
struct cover {
    pixmap* target = pixmap_create(320, 240, PIXMAP_CLEAR);
    poly a = screen_tri(0, 0, 320, 0, 0, 240, POLY_SOLID);
    poly b = screen_tri(320, 0, 320, 240, 0, 240, POLY_SOLID);
    int64_t pixels = 0;

    cover() {
        fast_fill_flat(&a, target);
        fast_fill_flat(&b, target);
        for (int i = 0; i < 320 * 240; ++i) pixels += target->pixels[i] == a.colour;
    }
};

void BM_FastFillFlat(benchmark::State& state) {
    cover c;
    for (auto _ : state) {
        fast_fill_flat(&c.a, c.target);
        fast_fill_flat(&c.b, c.target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.pixels);
    state.SetLabel("pixels");
}
BENCHMARK(BM_FastFillFlat);

void BM_MemsetSamePixels(benchmark::State& state) {
    cover c;
    int value = 0;
    for (auto _ : state) {
        std::memset(c.target->pixels, ++value & 0xFF, static_cast<size_t>(c.pixels) * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.pixels);
    state.SetLabel("pixels");
}
BENCHMARK(BM_MemsetSamePixels);

// Both in one run, alternating, so the ratio is not skewed by the machine's
// load drifting between two benchmarks.
double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// All in one run, alternating and timed on this thread's CPU clock, so the
// ratio is not skewed by other work on the machine; the floor is the faster
// of memset and the vector loop, named in the label.
void BM_FillFlatOverMemset(benchmark::State& state) {
    cover c;
    double fill = 0, set = 0, vec = 0;
    int value = 0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        fast_fill_flat(&c.a, c.target);
        fast_fill_flat(&c.b, c.target);
        benchmark::ClobberMemory();
        const double t1 = thread_seconds();
        std::memset(c.target->pixels, ++value & 0xFF, static_cast<size_t>(c.pixels) * 4);
        benchmark::ClobberMemory();
        const double t2 = thread_seconds();
        floor_vector_set(c.target->pixels, uint8_t(++value), static_cast<size_t>(c.pixels) * 4);
        benchmark::ClobberMemory();
        const double t3 = thread_seconds();
        fill += t1 - t0;
        set += t2 - t1;
        vec += t3 - t2;
    }
    const double n = static_cast<double>(state.iterations() * c.pixels);
    const floor_choice floor = floor_faster(set, "memset", vec, "vector loop");
    state.counters["fill_px_per_s"] = n / fill;
    state.counters["memset_px_per_s"] = n / set;
    state.counters["vector_px_per_s"] = n / vec;
    state.counters["ratio"] = floor.seconds / fill;
    state.SetLabel(std::string("floor: ") + floor.name);
}
BENCHMARK(BM_FillFlatOverMemset);

void BM_FastFillTexture(benchmark::State& state) {
    cover c;
    pixmap* tex = pixmap_create(256, 256, 0);
    for (int i = 0; i < 256 * 256; ++i) tex->pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    for (poly* p : {&c.a, &c.b}) {
        p->flags = POLY_TEXTURE;
        p->textures[0] = tex;
        p->uv_select = 0;
    }
    const float a_uv[6] = {0, 0, 255, 0, 0, 255}, b_uv[6] = {255, 0, 255, 255, 0, 255};
    std::memcpy(c.a.uv, a_uv, sizeof a_uv);
    std::memcpy(c.b.uv, b_uv, sizeof b_uv);
    for (auto _ : state) {
        fast_fill_texture(&c.a, c.target);
        fast_fill_texture(&c.b, c.target);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * c.pixels);
    state.SetLabel("texels");
}
BENCHMARK(BM_FastFillTexture);

// 10,000 small camera-space triangles (about 10 pixels across) per iteration,
// lit by nothing, clipped where they cross the border, filled by FAST-CORRECT.
void BM_RendererSmallTriangles(benchmark::State& state) {
    pixmap* frame = pixmap_create(320, 240, PIXMAP_CLEAR);
    renderer* r = renderer_create(0, frame, 320, 240, 400);
    poly* p = poly_create();
    p->vertex_floats = 3;
    p->colour = 0xFFFFFFFFu;
    poly_drawer_select(2);
    std::vector<vec3> centres;
    uint32_t seed = 12345;
    const auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 10000; ++i) centres.push_back({rnd() * 340 - 170, rnd() * 260 - 130, 0});
    for (auto _ : state) {
        for (const vec3& c : centres) {
            p->flags = POLY_SOLID;
            p->vert0 = {c.x - 5, c.y + 5, c.z};
            p->vert1 = {c.x + 5, c.y + 5, c.z};
            p->vert2 = {c.x, c.y - 5, c.z};
            renderer_draw_poly(r, p);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(centres.size()));
    state.SetLabel("triangles");
}
BENCHMARK(BM_RendererSmallTriangles);

} // namespace

BENCHMARK_MAIN();
