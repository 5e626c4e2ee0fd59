// Benchmarks of the row loops run twice, once with the plain form and once
// with the form chosen at start-up, so that both figures (and a memcpy of
// the same bytes) come from one run.
#pragma once

#include "graphics/PixelKernels.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The form chosen at start-up (MORVANE_SIMD or the widest the CPU has).
inline int chosenSimdArg() { return static_cast<int>(choosePixelKernels(std::getenv("MORVANE_SIMD")).level); }

// Puts the form named by argument `index` in use and labels the run with it.
inline void useSimdArg(benchmark::State& state, int index)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(index));
    if (!usePixelKernels(level)) state.SkipWithError("form not available");
    state.SetLabel(simdLevelName(level));
}
