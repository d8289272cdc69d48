#pragma once
// Console reporter that remembers each run's time per iteration, so a benchmark binary can print
// engine/anchor ratios measured in the same run after the normal table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Kestu::Bench
{
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time per iteration of a run; real-time runs are also found without their "/real_time" suffix.
    double Time(const std::string& name) const
    {
        auto found = times.find(name);
        if (found == times.end())
            found = times.find(name + "/real_time");
        return found != times.end() ? found->second : 0.0;
    }

    void PrintRatio(const std::string& engine, const std::string& anchor) const
    {
        const double e = Time(engine), a = Time(anchor);
        if (e > 0.0 && a > 0.0)
            printf("ratio %s / %s = %.2f\n", engine.c_str(), anchor.c_str(), e / a);
    }

    // Every engine run against the anchor run with the same arguments.
    void PrintRatios(const std::string& engine, const std::string& anchor) const
    {
        for (const auto& [name, time] : times)
        {
            if (name.compare(0, engine.size(), engine) != 0)
                continue;
            const std::string anchorName = anchor + name.substr(engine.size());
            const auto a = times.find(anchorName);
            if (a != times.end() && a->second > 0.0)
                printf("ratio %s / %s = %.2f\n", name.c_str(), anchorName.c_str(), time / a->second);
        }
    }

    void PrintLabelledRatio(const char* label, double subject, double anchor) const
    {
        if (subject > 0.0 && anchor > 0.0)
            printf("ratio %-58s %8.2f\n", label, subject / anchor);
    }

    void PrintLabelledRatio(const char* label, const char* subject, const char* anchor) const
    {
        const double s = Time(subject), a = Time(anchor);
        if (s > 0.0 && a > 0.0)
            printf("ratio %-58s %8.2f  (%s / %s)\n", label, s / a, subject, anchor);
    }
};
} // namespace Kestu::Bench
