// The vector instruction sets the hand-written loops of the program come in
// (the blend loops, the tokenizer's runs, the screen conversion), what this
// CPU has of them, and what MORVANE_SIMD in the environment asks for. One
// choice for all of them, so that MORVANE_SIMD=scalar runs every plain form.
#pragma once

enum class SimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

namespace platform {

// The CPU has the instructions of `level` (AVX-512: F and BW). Scalar always.
bool cpuHas(SimdLevel level);
// The widest level the CPU has.
SimdLevel widestSimdLevel();
// "scalar", "sse2", "avx2" or "avx512".
const char* simdLevelName(SimdLevel level);
// The level a MORVANE_SIMD value names; false for nullptr, "" or an unknown
// name.
bool simdLevelNamed(const char* name, SimdLevel* level);
// The level MORVANE_SIMD names when the CPU has it, else the widest the CPU
// has (the loops that print nothing about the choice: the blend loops tell).
SimdLevel wantedSimdLevel();

}  // namespace platform
