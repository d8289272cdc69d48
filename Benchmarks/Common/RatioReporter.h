#pragma once
// Console reporter that remembers each run's time per iteration, so a benchmark binary can print
// engine/anchor ratios measured in the same run after the normal table. With repetitions a
// side's time is the median of its repetitions (the "_median" aggregate when only aggregates are
// reported), so one noisy repetition does not decide a ratio. Benchmarks that time a part of each
// iteration themselves (or take thread processor time) record their times per item by case and
// side (RecordMeasuredTime); the reporter prints those ratios too. A ratio whose run uses more
// threads than this process may run on is marked as oversubscribed.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace Kestu::Bench
{
// The median of the samples (the mean of the middle two for an even count); 0 when empty.
inline double MedianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 != 0 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2.0;
}

// One recorded time per item, with the iteration count of the run that measured it.
struct MeasuredSample
{
    int64_t iterations;
    double nanosecondsPerItem;
};

// case -> side -> every run's time per item
inline std::map<std::string, std::map<std::string, std::vector<MeasuredSample>>>& MeasuredSamples()
{
    static std::map<std::string, std::map<std::string, std::vector<MeasuredSample>>> samples;
    return samples;
}

// The side's time per item: the median over its repetitions. The library first runs a benchmark
// with fewer iterations to size it; only the runs with the final (largest) iteration count count.
inline double MeasuredTime(const std::vector<MeasuredSample>& samples)
{
    int64_t largest = 0;
    for (const MeasuredSample& sample : samples)
        largest = std::max(largest, sample.iterations);
    std::vector<double> kept;
    for (const MeasuredSample& sample : samples)
    {
        if (sample.iterations == largest)
            kept.push_back(sample.nanosecondsPerItem);
    }
    return MedianOf(kept);
}

// case -> side -> nanoseconds per item of the side's last run. A time written here for a side
// that recorded no runs (a copy of another case's time) is printed as written.
inline std::map<std::string, std::map<std::string, double>>& MeasuredTimes()
{
    static std::map<std::string, std::map<std::string, double>> times;
    return times;
}

// case -> side -> nanoseconds per item: the median of the side's repetitions where it recorded
// runs, the written time otherwise.
inline std::map<std::string, std::map<std::string, double>> MedianMeasuredTimes()
{
    std::map<std::string, std::map<std::string, double>> times = MeasuredTimes();
    for (const auto& [caseName, sides] : MeasuredSamples())
    {
        for (const auto& [side, samples] : sides)
            times[caseName][side] = MeasuredTime(samples);
    }
    return times;
}

// The run took nanoseconds for its iterations of itemsPerIteration items each: the time per
// item is recorded for the side of the case, the items as the run's items processed.
inline void RecordMeasuredTime(benchmark::State& state, const std::string& caseName, const std::string& side, double nanoseconds, int64_t itemsPerIteration)
{
    const int64_t items = int64_t(state.iterations()) * itemsPerIteration;
    state.SetItemsProcessed(items);
    if (items <= 0)
        return;
    MeasuredTimes()[caseName][side] = nanoseconds / double(items);
    MeasuredSamples()[caseName][side].push_back({int64_t(state.iterations()), nanoseconds / double(items)});
}

// Processor time of the calling thread: ratios stay meaningful while other work shares the machine.
inline double ThreadCpuNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// The processors this process may run on (its affinity mask), at least 1.
inline int AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// The N of a run name's "threads:N" part; 1 when there is none.
inline int ThreadsInRunName(const std::string& name)
{
    const size_t found = name.find("threads:");
    return found == std::string::npos ? 1 : std::max(1, atoi(name.c_str() + found + 8));
}

// "" or, when a run uses more threads than the processors available, a note that says so.
inline std::string OversubscribedNote(const std::string& engine, const std::string& anchor)
{
    const int threads = std::max(ThreadsInRunName(engine), ThreadsInRunName(anchor));
    const int processors = AvailableProcessors();
    if (threads <= processors)
        return std::string();
    char note[96];
    snprintf(note, sizeof(note), "  [oversubscribed: %d threads on %d processors]", threads, processors);
    return note;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Run name (aggregate suffix removed) -> time per iteration: the median of the repetitions.
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration)
            {
                m_Samples[name].push_back(run.GetAdjustedRealTime());
                if (m_Medians.count(name) == 0)
                    times[name] = MedianOf(m_Samples[name]);
            }
            else if (run.aggregate_name == "median")
            {
                m_Medians[name] = run.GetAdjustedRealTime();
                times[name] = m_Medians[name];
            }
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
            printf("ratio %s / %s = %.2f%s\n", engine.c_str(), anchor.c_str(), e / a, OversubscribedNote(engine, anchor).c_str());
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
                printf("ratio %s / %s = %.2f%s\n", name.c_str(), anchorName.c_str(), time / a->second, OversubscribedNote(name, anchorName).c_str());
        }
    }

    // Per case of the measured times, the engine side against every other side (below 1 the
    // engine is faster).
    void PrintMeasuredRatios(const std::string& engineSide) const
    {
        for (const auto& [caseName, sides] : MedianMeasuredTimes())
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

    // Linear when the time per object stays flat as the count grows: each count's time per
    // object (runs named name/count/suffix, in milliseconds) against the smallest count's.
    void PrintCostPerObjectGrowth(const std::string& name, const std::string& suffix) const
    {
        double first = 0.0;
        for (int count : {1000, 10000, 100000, 1000000})
        {
            const double perObject = Time(name + "/" + std::to_string(count) + suffix) / count;
            if (perObject <= 0.0)
                continue;
            if (first == 0.0)
                first = perObject;
            printf("ratio %s per object at %d objects / at the smallest count = %.2f (%.1f ns per object)\n", name.c_str(), count,
                perObject / first, perObject * 1e6);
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
            printf("ratio %-58s %8.2f  (%s / %s)%s\n", label, s / a, subject, anchor, OversubscribedNote(subject, anchor).c_str());
    }

private:
    std::map<std::string, std::vector<double>> m_Samples;
    std::map<std::string, double> m_Medians;
};
} // namespace Kestu::Bench
