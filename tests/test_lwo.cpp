// The object reader on small objects assembled byte by byte in the test and
// read through the host device from a scratch folder.
#include "engine3d/lwo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "keep.h"
#include "pcx_writer.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

// Big-endian IFF pieces.
struct bytes {
    std::vector<uint8_t> b;
    bytes& id(const char* s) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(s[i]));
        return *this;
    }
    bytes& u16(uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    bytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    bytes& real(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // NUL-terminated, padded to even length
    bytes& name(const std::string& s) {
        raw(s).b.push_back(0);
        if ((s.size() + 1) % 2) b.push_back(0);
        return *this;
    }
    bytes& chunk(const char* i, const bytes& body) {
        id(i).u32(uint32_t(body.b.size()));
        b.insert(b.end(), body.b.begin(), body.b.end());
        return *this;
    }
    bytes& sub(const char* i, const bytes& body) {
        id(i).u16(uint32_t(body.b.size()));
        b.insert(b.end(), body.b.begin(), body.b.end());
        return *this;
    }
    bytes& polygon(std::vector<uint16_t> v, int16_t surface) {
        u16(uint32_t(v.size()));
        for (uint16_t i : v) u16(i);
        return u16(uint16_t(surface));
    }
};

bytes form(const bytes& chunks) {
    bytes f;
    f.id("FORM").u32(uint32_t(chunks.b.size() + 4)).id("LWOB");
    f.b.insert(f.b.end(), chunks.b.begin(), chunks.b.end());
    return f;
}

bytes points(int count, int extra_bytes = 0) {
    bytes p;
    for (int i = 0; i < count; ++i) p.real(float(i)).real(float(10 * i)).real(float(-i));
    for (int i = 0; i < extra_bytes; ++i) p.b.push_back(0);
    return p;
}

class Lwo : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vellumine-lwo-XXXXXX";
        dir = mkdtemp(tmpl);
        old = fs::current_path();
        fs::current_path(dir);
        device_select(&stdio_device, 2);
    }
    void TearDown() override {
        release();
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void write(const std::string& path, const std::vector<uint8_t>& data) {
        fs::path p(path);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // Loads and keeps what was printed.
    mesh* load(const bytes& file, const char* texture_dir = "data/intro/") {
        write("obj.lwo", file.b);
        release();
        obj = scene_object_create();
        testing::internal::CaptureStdout();
        scene_object* r = lwo_load("obj.lwo", texture_dir, obj);
        printed = testing::internal::GetCapturedStdout();
        return r ? r->mesh : nullptr;
    }
    // The tests do not keep their objects, as the demo does.
    void release() {
        if (!obj) return;
        // Texture images are pixmaps, which live to the end: kept, not freed.
        for (int32_t i = 0; obj->mesh && i < obj->mesh->surface_count; ++i)
            for (texture_ref* t :
                 {obj->mesh->surfaces[i].texture, obj->mesh->surfaces[i].reflection})
                if (t) keep(t->image);
        mesh_free(obj->mesh);
        mem_free(obj);
        obj = nullptr;
    }
    std::string dir;
    fs::path old;
    scene_object* obj = nullptr;
    std::string printed;
};

// Dots, lines, triangles and quads become records; a five-sided polygon and
// a detailed surface with its detail polygons are dropped; names padded to
// even length are read without their padding; unknown chunks are skipped.
TEST_F(Lwo, PolygonsAndSurfaceNames) {
    bytes pols;
    pols.polygon({0}, 1)
        .polygon({1, 2}, 2)
        .polygon({0, 1, 2}, 3)
        .polygon({0, 1, 2, 3}, 2)
        .polygon({0, 1, 2, 3, 4}, 1)
        .polygon({4, 3, 2}, -1)
        .u16(2)
        .polygon({1, 2, 3}, 1)
        .polygon({2, 3, 4}, 1)
        .polygon({4, 3, 2}, 1);
    bytes srfs;
    srfs.name("Wood").name("Red").name("Skin7");
    const bytes file = form(bytes()
                                .chunk("PNTS", points(5, 7))
                                .chunk("CRAP", bytes().raw("abcd"))
                                .chunk("SRFS", srfs)
                                .chunk("POLS", pols));
    mesh* m = load(file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->point_count, 5);
    EXPECT_EQ(m->points[3].y, 30.0f);
    ASSERT_EQ(m->surface_count, 3);
    EXPECT_STREQ(m->surfaces[0].name, "Wood");
    EXPECT_STREQ(m->surfaces[1].name, "Red");
    EXPECT_STREQ(m->surfaces[2].name, "Skin7");
    EXPECT_EQ(m->surfaces[1].flags, 0x201u);
    EXPECT_EQ(m->surfaces[1].colour[0], 200);

    struct want {
        int32_t kind, v0, v1, v2, surface;
    };
    const want records[] = {{1, 0, 0, 0, 0}, {2, 1, 2, 0, 1}, {4, 0, 1, 2, 2},
                            {4, 0, 1, 2, 1}, {4, 0, 2, 3, 1}, {4, 4, 3, 2, 0}};
    ASSERT_EQ(m->polygon_count, 6);
    for (int i = 0; i < 6; ++i) {
        const mesh_polygon& p = m->polygons[i];
        EXPECT_EQ(p.kind, records[i].kind) << i;
        EXPECT_EQ(p.vertex[0], records[i].v0) << i;
        EXPECT_EQ(p.vertex[1], records[i].v1) << i;
        EXPECT_EQ(p.vertex[2], records[i].v2) << i;
        EXPECT_EQ(p.surface, records[i].surface) << i;
    }
    EXPECT_EQ(printed, "[-] Found 3 surfaces(materials)\n"
                       "[-] Object consists of:\n"
                       "       1 dots\n"
                       "       1 lines\n"
                       "       2 triangular polygons\n"
                       "       1 4-sided polygons = 2 x triangular polygons\n"
                       "       1 unsupported polygons\n"
                       "       1 detailed surfaces\n"
                       "       2 detail polygons\n");
}

// Colour, flags, a planar texture whose image sits in the texture directory
// under its base name, a reflection image, and the always-printed warnings.
TEST_F(Lwo, SurfaceDescriptions) {
    rgb_image img(4, 2, {10, 20, 30});
    write("data/intro/wood.PCX", pcx_encode_rgb(img));

    bytes wood; // name of odd length with its NUL: one alignment byte
    wood.name("Wood")
        .sub("COLR", bytes().u16(0x0A14).u16(0x1EFF))
        .sub("TIMG", bytes().name("early.pcx")) // no texture yet: ignored
        .sub("CTEX", bytes().name("planar IMAGE map"))
        .sub("TIMG", bytes().name("C:\\maps\\deep/wood.PCX"))
        .sub("TFLG", bytes().u16(4))
        .sub("TSIZ", bytes().real(2).real(3).real(4))
        .sub("TCTR", bytes().real(1).real(0).real(-1))
        .sub("CTEX", bytes().name("Cubic Image Map"))
        .sub("XXXX", bytes().u16(0));
    bytes red;
    red.name("Red")
        .sub("FLAG", bytes().u16(0x104))
        .sub("RIMG", bytes().raw("x").name("sky.gif"))
        .sub("RIMG", bytes().raw("x").name("sky2.gif"))
        .sub("CTEX", bytes().name("Spherical Image Map"))
        .sub("TFLG", bytes().u16(3));
    bytes misaligned;
    misaligned.raw("Skin").u16(0).b.pop_back(); // "Skin\0" then no zero byte
    misaligned.sub("COLR", bytes().u32(0x01020300));
    const bytes file = form(bytes()
                                .chunk("PNTS", points(4))
                                .chunk("SRFS", bytes().name("Wood").name("Red").name("Skin"))
                                .chunk("SURF", wood)
                                .chunk("SURF", red)
                                .chunk("SURF", misaligned)
                                .chunk("SURF", bytes().name("wood")));
    mesh* m = load(file);
    ASSERT_NE(m, nullptr);
    const mesh_surface& w = m->surfaces[0];
    EXPECT_EQ(w.colour[0], 10);
    EXPECT_EQ(w.colour[1], 20);
    EXPECT_EQ(w.colour[2], 30);
    EXPECT_EQ(w.flags, 0x204u);
    ASSERT_NE(w.texture, nullptr);
    EXPECT_STREQ(w.texture->file_name, "wood.PCX");
    ASSERT_NE(w.texture->image, nullptr);
    EXPECT_EQ(w.texture->image->width, 4);
    const surface_mapping& wm = lwo_mappings()[0];
    EXPECT_EQ(wm.kind, MAP_PLANAR);
    EXPECT_EQ(wm.axis, 2);
    EXPECT_EQ(wm.size.y, 3.0f);
    EXPECT_EQ(wm.centre.z, -1.0f);
    EXPECT_EQ(wm.spare[0], 1.0f);

    const mesh_surface& r = m->surfaces[1];
    EXPECT_EQ(r.flags, 0x14u); // smoothing replaced all, the reflection too, then a texture
    ASSERT_NE(r.reflection, nullptr);
    EXPECT_STREQ(r.reflection->file_name, "sky.gif");
    EXPECT_EQ(r.reflection->image, nullptr);
    EXPECT_EQ(lwo_mappings()[1].kind, MAP_SPHERICAL);
    EXPECT_EQ(lwo_mappings()[1].axis, 1); // more than one axis bit: unchanged

    EXPECT_EQ(m->surfaces[2].colour[0], 1); // the sub-chunk read from the stray byte on
    EXPECT_EQ(printed, "[-] Found 3 surfaces(materials)\n"
                       "[&] Multiple textures not supported!\n"
                       "[&] Multiple envmaps not supported!\n"
                       "[&] Warning, expecting alignment byte (0)\n"
                       "[!] Error, Surface not found in index!\n");
}

struct image_case {
    const char* texture_dir;
    const char* stored;
    const char* file; // where the picture is written
    bool loads;
};

class LwoImages : public Lwo, public testing::WithParamInterface<image_case> {};

// The base name is looked for in the texture directory, with a '/' put in
// when the directory lacks one; only .pcx and .gif (any case) are loaded.
TEST_P(LwoImages, ResolvesTheBaseName) {
    const image_case& c = GetParam();
    write(c.file, pcx_encode_rgb(rgb_image(2, 2)));
    bytes surf;
    surf.name("A")
        .sub("CTEX", bytes().name("Planar Image Map"))
        .sub("TIMG", bytes().name(c.stored));
    mesh* m =
        load(form(bytes().chunk("SRFS", bytes().name("A")).chunk("SURF", surf)), c.texture_dir);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->surfaces[0].texture, nullptr);
    EXPECT_EQ(m->surfaces[0].texture->image != nullptr, c.loads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LwoImages,
    testing::Values(image_case{"tex", "a.pcx", "tex/a.pcx", true},
                    image_case{"tex/", "x\\y/a.pcx", "tex/a.pcx", true},
                    image_case{"data/intro/", "wood", "data/intro/wood", false},
                    image_case{"tex/", "a.tga", "tex/a.tga", false},
                    image_case{"tex/", "missing.pcx", "tex/other.pcx", false}));

TEST_F(Lwo, RefusesOtherFiles) {
    EXPECT_EQ(load(bytes().id("FORM").u32(4).id("ILBM")), nullptr);
    EXPECT_EQ(obj->mesh, nullptr);
    EXPECT_EQ(load(bytes().id("FOR")), nullptr);
    release();
    obj = scene_object_create();
    EXPECT_EQ(lwo_load("nothing.lwo", "tex/", obj), nullptr);
    EXPECT_EQ(obj->flags, 0x100u);
}

TEST_F(Lwo, EmptyNamesAndNoSupportedPolygons) {
    bytes pols;
    pols.polygon({0, 1, 2, 3, 0}, 1);
    mesh* m = load(form(bytes()
                            .chunk("SRFS", bytes().u32(0))
                            .chunk("POLS", pols)
                            .chunk("SURF", bytes().name("A"))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->surface_count, 0);
    EXPECT_EQ(m->polygon_count, 0);
    EXPECT_EQ(printed, "[&] Empty surface chunk, skipping!\n"
                       "[-] Object consists of:\n"
                       "       1 unsupported polygons\n"
                       "[&] No supported polygons, skipping!\n"
                       "[!] Error, Surface not found in index!\n");
}

// The tables have room for 256 surfaces and 63 characters of a name: more
// is dropped with a message, never written past them.
TEST_F(Lwo, KeepsWithinItsTables) {
    bytes srfs;
    for (int i = 0; i < 300; ++i) srfs.name("s" + std::to_string(i));
    srfs.name(std::string(100, 'n'));
    bytes last;
    last.name("s299").sub("CTEX", bytes().name("Planar Image Map"));
    mesh* m = load(form(bytes().chunk("SRFS", srfs).chunk("SURF", last)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->surface_count, 256);
    EXPECT_STREQ(m->surfaces[255].name, "s255");
    EXPECT_NE(printed.find("[&] More than 256 surfaces, keeping the first 256!\n"),
              std::string::npos);
    EXPECT_NE(printed.find("[!] Error, Surface not found in index!\n"), std::string::npos);

    m = load(form(bytes().chunk("SRFS", bytes().name(std::string(100, 'n')))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->surfaces[0].name), std::string(63, 'n'));

    bytes pols;
    for (int i = 0; i < 65537; ++i) pols.polygon({0}, 1);
    m = load(form(bytes().chunk("PNTS", points(1)).chunk("POLS", pols)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->polygon_count, 65536);
}

// A polygon whose corner names a point the object lacks is dropped with a
// warning, wherever the points chunk lies; a quad's halves count apart.
TEST_F(Lwo, DropsPolygonsWithCornersBeyondThePoints) {
    bytes pols;
    pols.polygon({5}, 1)
        .polygon({1, 2}, 1)
        .polygon({1, 9}, 1)
        .polygon({0, 1, 4}, 1)
        .polygon({0, 1, 70}, 1)
        .polygon({0, 1, 2, 7}, 1)
        .polygon({65535, 0, 1}, 1);
    for (bool points_first : {true, false}) {
        const bytes file = points_first
                               ? form(bytes().chunk("PNTS", points(5)).chunk("POLS", pols))
                               : form(bytes().chunk("POLS", pols).chunk("PNTS", points(5)));
        mesh* m = load(file);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->polygon_count, 3) << points_first;
        const int32_t want[3][4] = {
            {MESH_LINE, 1, 2, 0}, {MESH_TRIANGLE, 0, 1, 4}, {MESH_TRIANGLE, 0, 1, 2}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m->polygons[i].kind, want[i][0]) << i;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m->polygons[i].vertex[k], want[i][1 + k]) << i;
        }
        EXPECT_NE(printed.find("[&] 5 polygons use points beyond the 5 read, skipping them!\n"),
                  std::string::npos)
            << printed;
    }
    // No points at all: nothing is left to draw.
    mesh* m = load(form(bytes().chunk("POLS", pols)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->polygon_count, 0);
}

// Every cut of a good file, and lengths that promise more than the file
// holds, end the walk at the end of the data with whatever was whole.
TEST_F(Lwo, DamagedFilesEndAtTheirEnd) {
    bytes pols;
    pols.polygon({0, 1, 2, 3}, 1).polygon({3, 2, 1}, -1).u16(9).polygon({0, 1}, 1);
    bytes surf;
    surf.name("Wood").sub("CTEX", bytes().name("Planar Image Map")).sub("TSIZ", bytes().real(1));
    const bytes good = form(bytes()
                                .chunk("PNTS", points(4))
                                .chunk("SRFS", bytes().name("Wood"))
                                .chunk("POLS", pols)
                                .chunk("SURF", surf));
    for (size_t cut = 12; cut <= good.b.size(); ++cut) {
        bytes part;
        part.b.assign(good.b.begin(), good.b.begin() + long(cut));
        mesh* m = load(part);
        ASSERT_NE(m, nullptr) << cut;
        EXPECT_LE(int64_t(m->point_count) * 12, int64_t(cut)) << cut;
        EXPECT_LE(m->polygon_count, 2) << cut;
    }

    bytes lying = good;
    lying.b[4] = 0x7F;      // a FORM length far past the file
    lying.b[20 + 3] = 0xFF; // PNTS length 0x000000FF past its data
    mesh* m = load(lying);
    ASSERT_NE(m, nullptr);
    EXPECT_LE(m->point_count, int32_t(lying.b.size() / 12));
}

} // namespace
