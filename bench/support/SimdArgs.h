// Benchmarks of the row loops run with the plain form, with the form chosen
// at start-up and, where a wider one was chosen, with AVX2 as well, so that
// all figures (and a memcpy of the same bytes) come from one run.
#pragma once

#include "graphics/PixelKernels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// The form chosen at start-up (MORVANE_SIMD or the widest the CPU has).
inline int chosenSimdArg() { return static_cast<int>(choosePixelKernels(std::getenv("MORVANE_SIMD")).level); }

// The argument values of the forms to run: plain, AVX2 if the CPU has it and
// something wider was chosen, and the chosen one.
inline std::vector<int64_t> simdArgs()
{
    std::vector<int64_t> args = {0};
    const int chosen = chosenSimdArg();
    if (chosen > static_cast<int>(SimdLevel::Avx2) && pixelKernelsOf(SimdLevel::Avx2))
        args.push_back(static_cast<int>(SimdLevel::Avx2));
    if (chosen != 0) args.push_back(chosen);
    return args;
}

// Puts the form named by argument `index` in use and labels the run with it.
inline void useSimdArg(benchmark::State& state, int index)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(index));
    if (!usePixelKernels(level)) state.SkipWithError("form not available");
    state.SetLabel(simdLevelName(level));
}
