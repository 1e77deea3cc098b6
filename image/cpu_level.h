// Which vector instructions pixel kernels may use: chosen at run time from
// what the processor offers, and passed to the kernels as a value, so that
// a test can run every version on the same buffers and compare the bytes.
// Every version of a kernel gives the same bytes; only the speed differs.
#pragma once

#include <stdint.h>

enum KesCpuLevel {
    KES_CPU_PLAIN = 0,  // portable C++ (what the compiler makes of it)
    KES_CPU_SSE2 = 1,   // 128-bit integer and double vectors
    KES_CPU_AVX2 = 2,   // 256-bit vectors, with fused multiply-add (x86-64-v3)
    KES_CPU_AVX512 = 3, // 512-bit vectors: AVX-512 F, BW, DQ and VL (x86-64-v4)
};
enum { KES_CPU_LEVELS = 4 };

// x86 builds with GCC or Clang have kernels written with intrinsics: SSE2 is
// on every x86-64 and on 32-bit x86 as we build it, so SSE2 kernels sit
// beside the plain ones under KES_CPU_X86.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define KES_CPU_X86 1
#else
#define KES_CPU_X86 0
#endif

// Kernels of the wider levels are built one way only: in files of their
// own named after the level (`..._avx2.cpp`, `..._avx512.cpp`), which CMake
// compiles for it (kes_cpu_level_sources), and which are called only where
// the level asked for is at least theirs. Such a file holds its kernels
// under `#if KES_CPU_BUILDS_AVX2` (or _AVX512), and else only the entry
// saying it has none, for builds that cannot compile for the level.
#if KES_CPU_X86 && defined(__AVX2__) && defined(__FMA__)
#define KES_CPU_BUILDS_AVX2 1
#else
#define KES_CPU_BUILDS_AVX2 0
#endif
#if KES_CPU_BUILDS_AVX2 && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__) && \
    defined(__AVX512VL__)
#define KES_CPU_BUILDS_AVX512 1
#else
#define KES_CPU_BUILDS_AVX512 0
#endif

#if KES_CPU_X86
#include <cpuid.h>
#endif

// The widest level this processor can run. The checks cover the system's
// support for the wide registers (XGETBV), not only the processor's.
inline KesCpuLevel kes_cpu_level_supported()
{
#if KES_CPU_X86
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return KES_CPU_SSE2;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512dq") || !__builtin_cpu_supports("avx512vl"))
        return KES_CPU_AVX2;
    return KES_CPU_AVX512;
#else
    return KES_CPU_PLAIN;
#endif
}

// Whether 512-bit vectors cost this processor more than they bring: the
// first Intel server parts with AVX-512 (Skylake-SP, Cascade Lake, Cooper
// Lake: family 6, model 0x55) lower their clock for a while after heavy
// 512-bit arithmetic, for every program on the core. Later Intel parts and
// AMD's do not, or much less.
inline bool kes_cpu_avx512_slows_down()
{
#if KES_CPU_X86
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || ebx != 0x756e6547) // "GenuineIntel"
        return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const unsigned family = (eax >> 8) & 0xF;
    const unsigned model = ((eax >> 4) & 0xF) | ((eax >> 12) & 0xF0);
    return family == 6 && model == 0x55;
#else
    return false;
#endif
}

// The level pixel kernels use unless told otherwise: the widest this
// processor runs, but AVX2 where 512-bit vectors slow it down. Worked out
// once per process.
inline KesCpuLevel kes_cpu_level()
{
    static const KesCpuLevel level = [] {
        const KesCpuLevel widest = kes_cpu_level_supported();
        return widest == KES_CPU_AVX512 && kes_cpu_avx512_slows_down() ? KES_CPU_AVX2 : widest;
    }();
    return level;
}

// How many levels this machine can run, whether or not kes_cpu_level()
// takes the widest: a test runs each kernel at levels 0 to
// kes_cpu_levels_available() - 1.
inline int kes_cpu_levels_available()
{
    return static_cast<int>(kes_cpu_level_supported()) + 1;
}

// The name of a level, for test and benchmark names.
inline const char* kes_cpu_level_name(int level)
{
    static const char* const names[KES_CPU_LEVELS] = {"plain", "sse2", "avx2", "avx512"};
    return level >= 0 && level < KES_CPU_LEVELS ? names[level] : "?";
}
