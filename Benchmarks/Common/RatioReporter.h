#pragma once
// Console reporter that remembers each run's time per iteration, so a benchmark binary can print
// engine/anchor ratios measured in the same run after the normal table. Benchmarks that time a
// part of each iteration themselves (or take thread processor time) record their times per item
// by case and side (RecordMeasuredTime); the reporter prints those ratios too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace Kestu::Bench
{
// case -> side -> nanoseconds per item of the side's last run
inline std::map<std::string, std::map<std::string, double>>& MeasuredTimes()
{
    static std::map<std::string, std::map<std::string, double>> times;
    return times;
}

// The run took nanoseconds for its iterations of itemsPerIteration items each: the time per
// item is recorded for the side of the case, the items as the run's items processed.
inline void RecordMeasuredTime(benchmark::State& state, const std::string& caseName, const std::string& side, double nanoseconds, int64_t itemsPerIteration)
{
    const int64_t items = int64_t(state.iterations()) * itemsPerIteration;
    state.SetItemsProcessed(items);
    if (items > 0)
        MeasuredTimes()[caseName][side] = nanoseconds / double(items);
}

// Processor time of the calling thread: ratios stay meaningful while other work shares the machine.
inline double ThreadCpuNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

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

    // Per case of the measured times, the engine side against every other side (below 1 the
    // engine is faster).
    void PrintMeasuredRatios(const std::string& engineSide) const
    {
        for (const auto& [caseName, sides] : MeasuredTimes())
        {
            const auto engine = sides.find(engineSide);
            if (engine == sides.end())
                continue;
            for (const auto& [side, time] : sides)
            {
                if (side != engineSide && time > 0.0)
                    printf("ratio %-34s %s %10.2f ns  %-26s %10.2f ns  -> %.2f\n", caseName.c_str(), engineSide.c_str(), engine->second,
                        side.c_str(), time, engine->second / time);
            }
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
