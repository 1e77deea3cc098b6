// kes_bench: every area's benchmarks. Its context (in the JSON output too)
// names the levels of vector instructions this machine has and the one the
// kernels take unless a benchmark names another, so a figure says where it
// was measured.
#include <benchmark/benchmark.h>

#include <string>

#include "image/cpu_level.h"

int main(int argc, char** argv)
{
    std::string levels;
    for (int level = 0; level < kes_cpu_levels_available(); ++level)
        levels += std::string(level ? " " : "") + kes_cpu_level_name(level);
    benchmark::AddCustomContext("kes_cpu_levels", levels);
    benchmark::AddCustomContext("kes_cpu_level", kes_cpu_level_name(kes_cpu_level()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
