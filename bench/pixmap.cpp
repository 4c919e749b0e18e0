// The per-frame pixmap operations against the fastest block moves this
// machine has over the same bytes (bench/floors.h: the C library's, or a
// vector loop of our own, whichever is faster here): an opaque 320x240 blit
// against a copy, a full-frame fill (through the pixmap, and the word fill
// under it) against a byte fill, and for information the boxes' 160x160
// copy. After the runs it prints each ratio of CPU time (the floor's time
// over ours: 1.0 is the same speed; the goal for the full-frame operations
// is 0.8 or more) and names the floor it took.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/mem.h"
#include "floors.h"
#include "image/pixmap.h"

namespace {

constexpr int W = 320, H = 240;
constexpr size_t BYTES = size_t(W) * H * 4;

pixmap* make(uint32_t colour) {
    pixmap* pm = pixmap_create(W, H, 0);
    pixmap_fill_rect(pm, 0, 0, W, H, colour);
    return pm;
}

void memcpy_frame(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(W) * H, 0xFF102030u), dst(size_t(W) * H);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

void vector_copy_frame(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(W) * H, 0xFF102030u), dst(size_t(W) * H);
    for (auto _ : state) {
        floor_vector_copy(dst.data(), src.data(), BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

void pixmap_blit_frame(benchmark::State& state) {
    pixmap* src = make(0xFF102030u);
    pixmap* dst = make(0);
    for (auto _ : state) {
        pixmap_blit(dst, 0, 0, src, 0, 0, W, H);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

void memset_frame(benchmark::State& state) {
    std::vector<uint32_t> dst(size_t(W) * H);
    for (auto _ : state) {
        std::memset(dst.data(), 0x40, BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

void vector_set_frame(benchmark::State& state) {
    std::vector<uint32_t> dst(size_t(W) * H);
    for (auto _ : state) {
        floor_vector_set(dst.data(), 0x40, BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

void pixmap_fill_frame(benchmark::State& state) {
    pixmap* dst = make(0);
    for (auto _ : state) {
        pixmap_fill_rect(dst, 0, 0, W, H, 0xFF000000u);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

// The word fill every pixmap fill, flat span and effect fill ends in.
void mem_fill_words_frame(benchmark::State& state) {
    std::vector<uint32_t> dst(size_t(W) * H);
    for (auto _ : state) {
        mem_fill_words(dst.data(), 0x00401010u, uint32_t(W * H));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BYTES));
}

// The box effects' copy of the 160x160 small frame into the frame at
// (80, 40): row by row, since the rows are not contiguous in the frame.
void memcpy_box(benchmark::State& state) {
    std::vector<uint32_t> src(160 * 160, 0xFF102030u), dst(160 * 160);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 4));
}

void vector_copy_box(benchmark::State& state) {
    std::vector<uint32_t> src(160 * 160, 0xFF102030u), dst(160 * 160);
    for (auto _ : state) {
        floor_vector_copy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 4));
}

void pixmap_blit_box(benchmark::State& state) {
    pixmap* src = pixmap_create(160, 160, PIXMAP_CLEAR);
    pixmap* dst = make(0);
    for (auto _ : state) {
        pixmap_blit(dst, 80, 40, src, 0, 0, 160, 160);
        benchmark::DoNotOptimize(dst->pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 160 * 160 * 4);
}

BENCHMARK(memcpy_frame);
BENCHMARK(vector_copy_frame);
BENCHMARK(pixmap_blit_frame);
BENCHMARK(memset_frame);
BENCHMARK(vector_set_frame);
BENCHMARK(pixmap_fill_frame);
BENCHMARK(mem_fill_words_frame);
BENCHMARK(memcpy_box);
BENCHMARK(vector_copy_box);
BENCHMARK(pixmap_blit_box);

// Keeps each run's CPU time per iteration so the ratios can be printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds[r.benchmark_name()] = r.GetAdjustedCPUTime(); // in ns
        ConsoleReporter::ReportRuns(runs);
    }
    // Ours against the faster of the library's way and the vector loop.
    void print_ratio(const char* ours, const char* library, const char* vector) const {
        const auto a = seconds.find(ours), b = seconds.find(library), c = seconds.find(vector);
        if (a == seconds.end() || b == seconds.end() || c == seconds.end() || a->second <= 0)
            return;
        const floor_choice f = floor_faster(b->second, library, c->second, vector);
        std::printf("%-20s %.2f x floor speed (floor %s, %.2f us; %s %.2f us, %s %.2f us)\n", ours,
                    f.seconds / a->second, f.name, f.seconds / 1e3, library, b->second / 1e3,
                    vector, c->second / 1e3);
    }

  private:
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter(benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("pixmap_blit_frame", "memcpy_frame", "vector_copy_frame");
    reporter.print_ratio("pixmap_fill_frame", "memset_frame", "vector_set_frame");
    reporter.print_ratio("mem_fill_words_frame", "memset_frame", "vector_set_frame");
    reporter.print_ratio("pixmap_blit_box", "memcpy_box", "vector_copy_box");
    benchmark::Shutdown();
    return 0;
}
