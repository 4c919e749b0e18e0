// Laying out the Error box's message: dialog_wrap over 100 kB, as words (a
// long report) and as one word (a path that never breaks at a space), and
// the whole box's layout of the same. Goal: well under 50 ms each, and time
// in proportion to the length (compare the 10 kB and 100 kB rows).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_main.h"
#include "shell/dialog_face.h"
#include "shell/error_box.h"

namespace {

std::string words(size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i)
        s += "word" + std::to_string(i % 97) + (i % 13 ? " " : "\n");
    return s.substr(0, bytes);
}

std::string one_word(size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i) s += "/folder" + std::to_string(i);
    return s.substr(0, bytes);
}

void BM_WrapWords(benchmark::State& state) {
    const std::string text = words(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(dialog_wrap(text.c_str(), 320));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WrapWords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WrapOneWord(benchmark::State& state) {
    const std::string text = one_word(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(dialog_wrap(text.c_str(), 320));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WrapOneWord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ErrorBoxLayout(benchmark::State& state) {
    const std::string text = one_word(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(error_box_layout_of(text.c_str()));
}
BENCHMARK(BM_ErrorBoxLayout)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv);
}
