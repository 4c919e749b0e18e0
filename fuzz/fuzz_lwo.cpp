// Any bytes as a LightWave object, read from memory with the
// texture-coordinate pass switched on: the reader gives a mesh or fails,
// never touches memory outside its buffers, always ends and leaves nothing
// allocated once the mesh is given back. A mesh that loads must keep within
// its tables, and every record of it is touched so the address checker sees
// any array shorter than its count.
#include <cstring>

#include "base/mem.h"
#include "engine3d/lwo.h"
#include "fuzz_input.h"

namespace {

// No such folder: named images are looked for and not found, so no picture
// is made (pixmaps are never given back).
constexpr const char* texture_dir = "/nonexistent/vellumine-fuzz-textures/";

volatile float sink; // keeps the reads of the point arrays

void check(bool ok) {
    if (!ok) std::abort();
}

bool terminated(const char* s, size_t size) {
    return std::memchr(s, 0, size) != nullptr;
}

void check_mesh(const mesh* m, size_t size) {
    check(m->point_count >= 0 && size_t(m->point_count) * 12 <= size);
    check(m->polygon_count >= 0 && m->surface_count >= 0 && m->surface_count <= LWO_MAX_SURFACES);
    check(m->point_count == 0 || m->points);
    check(m->polygon_count == 0 || m->polygons);
    check(m->surface_count == 0 || m->surfaces);
    float sum = 0.0f;
    for (int32_t i = 0; i < m->point_count; ++i)
        sum += m->points[i].x + m->point_work[3][i].z; // first and last array of the block
    for (int32_t i = 0; i < m->polygon_count; ++i) {
        const mesh_polygon& p = m->polygons[i];
        check(p.kind == MESH_DOT || p.kind == MESH_LINE || p.kind == MESH_TRIANGLE);
        check(p.surface >= -1 && p.surface < 65535);
        // the pass writes texture space or nothing at all
        for (float t : p.uv) check(t >= 0.0f && t <= 256.0f);
    }
    for (int32_t i = 0; i < m->surface_count; ++i) {
        const mesh_surface& s = m->surfaces[i];
        check(terminated(s.name, sizeof s.name));
        for (const texture_ref* t : {s.texture, s.reflection})
            if (t) check(terminated(t->file_name, sizeof t->file_name) && !t->image);
    }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scene_object* obj = scene_object_create();
    if (!obj) std::abort();
    obj->flags |= SCENE_OBJECT_TEXMAP;
    const scene_object* r = lwo_load(fuzz_input(data, size), texture_dir, obj);
    if (r) {
        check(r == obj && obj->mesh);
        check_mesh(obj->mesh, size);
    }
    mesh_free(obj->mesh); // also made when a load fails half-way
    mem_free(obj);
    return 0;
}
