// The picture readers' costs against the libraries that do the same work:
// - a 320x240 256-colour GIF decoded into 32-bit pixels by gif_load, and by
//   giflib (DGifSlurp, then the same colour lookup); goal: no slower than 1.5x;
// - opening a 300 KB pack entry through the pack device (host reads plus one
//   inflate), and a bare zlib uncompress of the same bytes; goal: within 1.1x.
// The files are made here, in /tmp, before the benchmarks run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "image/gif.h"
#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"
#include "vfs/vfs.h"

namespace {

std::string gif_path, pack_path;
std::vector<uint8_t> packed_entry;
uLong unpacked_size = 0;

// A photo-like 256-colour picture: smooth shapes with noise, so the LZW
// table fills and clears as it does on real pictures.
std::vector<uint8_t> picture_indices(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double v =
                128 + 60 * std::sin(x * 0.05) + 60 * std::cos(std::hypot(x - 160, y - 120) * 0.08);
            px[size_t(y) * w + x] = uint8_t(int(v) + int(seed >> 30));
        }
    return px;
}

bool write_gif(const std::string& path) {
    const int w = 320, h = 240;
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 3)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<uint8_t> px = picture_indices(w, h);
    for (int y = 0; y < h && ok; ++y) ok = EGifPutLine(gif, &px[size_t(y) * w], w) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One entry, "big.raw": 300 KB of 32-bit pixels, compressed as the pack tool does.
bool write_pack(const std::string& path) {
    const std::vector<uint8_t> idx = picture_indices(320, 240);
    std::vector<uint8_t> raw;
    for (size_t i = 0; raw.size() < 300 * 1024; ++i) {
        const uint8_t v = idx[i % idx.size()];
        raw.insert(raw.end(), {v, uint8_t(255 - v), uint8_t(v * 3), 0});
    }
    raw.resize(300 * 1024);
    unpacked_size = raw.size();
    uLongf packed = compressBound(raw.size());
    packed_entry.resize(packed);
    if (compress2(packed_entry.data(), &packed, raw.data(), raw.size(), 9) != Z_OK) return false;
    packed_entry.resize(packed);

    std::vector<uint8_t> file = packed_entry;
    const uint32_t directory = uint32_t(file.size());
    put32(file, 0);
    put32(file, uint32_t(raw.size()));
    put32(file, uint32_t(packed));
    put32(file, 0);
    for (char c : std::string("big.raw")) file.push_back(uint8_t(c));
    file.push_back(0);
    put32(file, 0);
    put32(file, 1);
    put32(file, directory);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

void release(pixmap* pm) {
    std::free(pm->rows);
    std::free(pm->zbuffer);
    std::free(pm->pixels);
    std::free(pm);
}

void BM_GifLoad(benchmark::State& state) {
    device_select(&stdio_device, 2);
    for (auto _ : state) {
        pixmap* pm = gif_load(gif_path.c_str());
        if (!pm) {
            state.SkipWithError("gif_load failed");
            return;
        }
        benchmark::DoNotOptimize(pm->pixels[0]);
        release(pm);
    }
}
BENCHMARK(BM_GifLoad)->Unit(benchmark::kMicrosecond);

void BM_GiflibSlurp(benchmark::State& state) {
    std::vector<uint32_t> out(320 * 240);
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(gif_path.c_str(), &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib failed");
            return;
        }
        const SavedImage& img = gif->SavedImages[0];
        const ColorMapObject* map =
            img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        const size_t n = size_t(img.ImageDesc.Width) * size_t(img.ImageDesc.Height);
        for (size_t i = 0; i < n; ++i) {
            const GifColorType& c = map->Colors[img.RasterBits[i]];
            out[i] = c.Red | c.Green << 8 | c.Blue << 16 | 0xFFu << 24;
        }
        benchmark::DoNotOptimize(out.data());
        DGifCloseFile(gif, &error);
    }
}
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMicrosecond);

void BM_PackOpen(benchmark::State& state) {
    pfs_device_reset();
    pfs_device.parameter = pack_path.c_str();
    device_select(&pfs_device, 2);
    if (!device_init(&pfs_device, nullptr)) {
        state.SkipWithError("pack did not open");
        return;
    }
    for (auto _ : state) {
        vfs_file* f = vfs_open("data/big.raw", "rb");
        if (!f || vfs_size(f) != unpacked_size) {
            state.SkipWithError("entry did not open");
            return;
        }
        vfs_close(f);
    }
    device_select(&stdio_device, 2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(unpacked_size));
}
BENCHMARK(BM_PackOpen)->Unit(benchmark::kMicrosecond);

void BM_ZlibUncompress(benchmark::State& state) {
    std::vector<uint8_t> out(unpacked_size);
    for (auto _ : state) {
        uLongf n = out.size();
        if (uncompress(out.data(), &n, packed_entry.data(), packed_entry.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(unpacked_size));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const std::string stamp = std::to_string(getpid());
    gif_path = "/tmp/bench_readers_" + stamp + ".gif";
    pack_path = "/tmp/bench_readers_" + stamp + ".dat";
    if (!write_gif(gif_path) || !write_pack(pack_path)) {
        std::fprintf(stderr, "bench_readers: cannot write the test files in /tmp\n");
        return 1;
    }
    // The GIF reader prints progress on standard output; the results go to
    // the original standard output instead.
    std::fflush(stdout);
    const int results = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    std::ofstream report("/dev/fd/" + std::to_string(results));

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter console(benchmark::ConsoleReporter::OO_Tabular);
    console.SetOutputStream(&report);
    console.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&console);
    benchmark::Shutdown();

    std::remove(gif_path.c_str());
    std::remove(pack_path.c_str());
    return 0;
}
