#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <functional>

// The main of a Google Benchmark program that draws in a real window; a benchmark that
// includes this links benchmark::benchmark.
namespace quillon::bench {

// Runs the registered benchmarks on Mesa's software rasteriser (unless
// LIBGL_ALWAYS_SOFTWARE says otherwise already), after `set_up` has opened what they
// share, outside every timing.
inline int run_gl_benchmarks(int argc, char** argv, const std::function<void()>& set_up) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    set_up();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace quillon::bench
