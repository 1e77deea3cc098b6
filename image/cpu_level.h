// Which vector instructions pixel kernels may use: chosen at run time from
// what the processor offers, and passed to the kernels as a value, so that
// a test can run every version on the same buffers and compare the bytes.
// Every version of a kernel gives the same bytes; only the speed differs.
#pragma once

#include <stdint.h>

enum KesCpuLevel {
    KES_CPU_PLAIN = 0, // portable C++ (what the compiler makes of it)
    KES_CPU_SSE2 = 1,  // 128-bit integer and double vectors
    KES_CPU_AVX2 = 2,  // 256-bit vectors
};

// x86 builds with GCC or Clang have kernels written with intrinsics: SSE2 is
// on every x86-64 and on 32-bit x86 as we build it, so SSE2 kernels sit
// beside the plain ones under KES_CPU_X86.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define KES_CPU_X86 1
#else
#define KES_CPU_X86 0
#endif

// Kernels of the wider levels are built one way only: in files of their
// own named after the level (`..._avx2.cpp`), which CMake compiles for it
// (kes_cpu_level_sources), and which are called only where
// kes_cpu_level() says the processor has it. Such a file holds its kernels
// under `#if KES_CPU_BUILDS_AVX2`, and else only the entry saying it has
// none, for builds that cannot compile for the level.
#if KES_CPU_X86 && defined(__AVX2__)
#define KES_CPU_BUILDS_AVX2 1
#else
#define KES_CPU_BUILDS_AVX2 0
#endif

// The widest level this processor and this build can run.
inline KesCpuLevel kes_cpu_level()
{
#if KES_CPU_X86
    // The check covers the system's support for the wide registers
    // (XGETBV), not only the processor's.
    return __builtin_cpu_supports("avx2") ? KES_CPU_AVX2 : KES_CPU_SSE2;
#else
    return KES_CPU_PLAIN;
#endif
}

// How many levels this machine can run: a test runs each kernel at levels
// 0 to kes_cpu_levels_available() - 1.
inline int kes_cpu_levels_available()
{
    return static_cast<int>(kes_cpu_level()) + 1;
}

// The name of a level, for test and benchmark names.
inline const char* kes_cpu_level_name(int level)
{
    static const char* const names[] = {"plain", "sse2", "avx2"};
    return level >= 0 && level <= KES_CPU_AVX2 ? names[level] : "?";
}
