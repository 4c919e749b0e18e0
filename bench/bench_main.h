// The end of every benchmark program's main, once its own set-up is done.
#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line picks and reports them; 0.
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
