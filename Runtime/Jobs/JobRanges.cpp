#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr int64_t kMaxJobsPerRange = 16;
}

int32_t CalculateJobCountForRange(int32_t length, int32_t minimumPerJob, uint32_t workerCount)
{
    if (workerCount == 0)
        return 1;
    // Guarded rather than left to the division: a minimum of 0 would divide by zero and a
    // length near the top of the range would overflow the rounding.
    if (length <= 0 || minimumPerJob <= 0)
        return 0;
    const int64_t byMinimum = (int64_t(length) + minimumPerJob - 1) / minimumPerJob;
    int64_t jobs = 2 * int64_t(workerCount) + 2;
    if (byMinimum < jobs)
        jobs = byMinimum;
    if (kMaxJobsPerRange < jobs)
        jobs = kMaxJobsPerRange;
    return int32_t(jobs);
}

int32_t CalculateJobCountForRange(int32_t length, int32_t minimumPerJob)
{
    return CalculateJobCountForRange(length, minimumPerJob, GetJobQueueWorkerCount());
}

int32_t CalculateJobCountForRangeCapped(int32_t length, int32_t minimumPerJob, uint32_t workerCount)
{
    int64_t jobs = CalculateJobCountForRange(length, minimumPerJob, workerCount);
    if (int64_t(workerCount) < jobs)
        jobs = workerCount;
    return jobs < 1 ? 1 : int32_t(jobs);
}

int32_t CalculateJobCountForRangeCapped(int32_t length, int32_t minimumPerJob)
{
    return CalculateJobCountForRangeCapped(length, minimumPerJob, GetJobQueueWorkerCount());
}

int32_t BuildJobRanges(JobRange* ranges, int32_t length, int32_t jobCount)
{
    if (length <= 0 || jobCount <= 0)
        return 0;
    const int64_t perJob = (int64_t(length) + jobCount - 1) / jobCount;
    const int64_t rangeCount = (int64_t(length) + perJob - 1) / perJob;
    for (int64_t i = 0; i < rangeCount; ++i)
    {
        ranges[i].first = i * perJob;
        ranges[i].count = i + 1 < rangeCount ? perJob : length - i * perJob;
        ranges[i].rangeCount = rangeCount;
    }
    return int32_t(rangeCount);
}

int32_t ConfigureJobRanges(JobRange* ranges, int32_t length, int32_t minimumPerJob)
{
    return BuildJobRanges(ranges, length, CalculateJobCountForRange(length, minimumPerJob));
}

// --- JobBlockBalancer ---

JobBlockBalancer::JobBlockBalancer(uint64_t itemsPerJob, MemLabelId label)
    : m_CurrentJob(-1)
    , m_ItemsInCurrentJob(~uint64_t(0)) // counts as full: the first block opens job 0
    , m_SourceCount(0)
    , m_Jobs(label)
    , m_ItemsPerJob(itemsPerJob)
{
}

JobBlockBalancer::AddedBlocks JobBlockBalancer::AddSource(uint64_t itemCount, dynamic_array<Block>& blocks, dynamic_array<uint32_t>& blockSources)
{
    AddedBlocks added = {blocks.size(), 0};
    const uint32_t source = uint32_t(m_SourceCount++);
    if (itemCount != 0 && m_ItemsPerJob == 0)
    {
        // Jobs of no items would never fill: the walk below could not make progress.
        ErrorString("JobBlockBalancer::AddSource: items per job is 0");
        return added;
    }
    uint64_t offset = 0;
    while (offset < itemCount)
    {
        if (m_ItemsInCurrentJob >= m_ItemsPerJob)
        {
            ++m_CurrentJob;
            Job job = {int64_t(blocks.size()), 0, 0};
            m_Jobs.push_back(job);
            m_ItemsInCurrentJob = 0;
        }
        const uint64_t room = m_ItemsPerJob - m_ItemsInCurrentJob;
        const uint64_t left = itemCount - offset;
        const uint64_t count = room < left ? room : left;
        Block block = {offset, count, 0};
        blocks.push_back(block);
        blockSources.push_back(source);
        m_Jobs[size_t(m_CurrentJob)].blockCount += 1;
        m_ItemsInCurrentJob += count;
        offset += count;
        ++added.blockCount;
    }
    return added;
}

// --- FreeRangeList ---

int32_t FreeRangeList::GetEnd(const Range* ranges, int32_t count)
{
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (ranges[i].used != 0)
            return int32_t(ranges[i].first) + int32_t(ranges[i].used);
    }
    return 0;
}

int32_t FreeRangeList::AllocateFromEnd(Range* ranges, int32_t count, int32_t lowest)
{
    for (int32_t i = count - 1; i > lowest; --i)
    {
        if (ranges[i].used != 0)
        {
            ranges[i].used -= 1;
            return int32_t(ranges[i].first) + int32_t(ranges[i].used);
        }
    }
    return -1;
}
