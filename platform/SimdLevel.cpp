/*
 * Chooses the vector level for the hand-written loops from what the CPU reports and an optional
 * name in the environment. A name that is unknown, or that the CPU cannot run, gives way to the
 * widest level found.
 */
#include "platform/SimdLevel.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {

bool cpuHas(SimdLevel level)
{
#if defined(__x86_64__) || defined(__i386__)
    // Has to come before the queries below in case this runs ahead of the static constructors.
    __builtin_cpu_init();
    if (level == SimdLevel::Sse2) return __builtin_cpu_supports("sse2");
    if (level == SimdLevel::Avx2) return __builtin_cpu_supports("avx2");
    if (level == SimdLevel::Avx512)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    return level == SimdLevel::Scalar;
}

SimdLevel widestSimdLevel()
{
    SimdLevel widest = SimdLevel::Scalar;
    // Ordered from narrow to wide, so the last match is the widest.
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
        if (cpuHas(l)) widest = l;
    return widest;
}

const char* simdLevelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Scalar: return "scalar";
    case SimdLevel::Sse2: return "sse2";
    case SimdLevel::Avx2: return "avx2";
    case SimdLevel::Avx512: return "avx512";
    }
    return "?";
}

bool simdLevelNamed(const char* name, SimdLevel* level)
{
    if (!name || !*name) return false;
    for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
        if (std::strcmp(name, simdLevelName(l)) == 0) {
            *level = l;
            return true;
        }
    return false;
}

SimdLevel wantedSimdLevel()
{
    SimdLevel named;
    // named is set only when the lookup succeeds, so the lookup must stay on the left of the &&.
    if (simdLevelNamed(std::getenv("MORVANE_SIMD"), &named) && cpuHas(named)) return named;
    return widestSimdLevel();
}

}  // namespace platform
