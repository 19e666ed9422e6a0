#pragma once

// The reporter of the benchmark programs that end with ratios: it keeps each
// benchmark's least time per iteration (of repetitions, the one least
// disturbed by other work on the machine), by function and argument
// ("BM_Atlas/2"), and prints ratios of them after the run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const std::string key
                    = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                const double n = static_cast<double>(run.iterations);
                keepLeast(wall_, key, run.real_accumulated_time / n);
                keepLeast(cpu_, key, run.cpu_accumulated_time / n);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration, wall or processor; 0 when the benchmark did not run.
    double seconds(const std::string& key, bool cpu = false) const
    {
        const auto& times = cpu ? cpu_ : wall_;
        const auto found = times.find(key);
        return found == times.end() ? 0.0 : found->second;
    }

    // "what a/b (note)", or nothing when either did not run.
    void printRatio(const char* what, const std::string& a, const std::string& b, const char* note,
                    bool cpu = false) const
    {
        const double x = seconds(a, cpu), y = seconds(b, cpu);
        if (x > 0 && y > 0)
            std::printf("%-44s %.3f (%s)\n", what, x / y, note);
    }

private:
    static void keepLeast(std::map<std::string, double>& times, const std::string& key, double value)
    {
        const auto found = times.find(key);
        if (found == times.end() || value < found->second)
            times[key] = value;
    }

    std::map<std::string, double> wall_, cpu_;
};

// The benchmarks the command line selects, reported into `reporter`, whose
// ratios the caller prints afterwards.
inline void runWithRatios(int* argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
