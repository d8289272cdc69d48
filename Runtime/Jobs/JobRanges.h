// Cutting parallel loops into jobs: how many jobs a loop is split into, the index ranges of
// those jobs, blocks of several sources balanced over jobs, and compaction of job outputs.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

// Jobs for a loop of length items with at least minimumPerJob items each:
// min(2 x workers + 2, ceil(length / minimumPerJob), 16); 0 for a length or minimum of 0 (or
// below), 1 when the main queue has no workers.
int32_t CalculateJobCountForRange(int32_t length, int32_t minimumPerJob);
// The same for a given worker count.
int32_t CalculateJobCountForRange(int32_t length, int32_t minimumPerJob, uint32_t workerCount);
// Further limited to the worker count, and at least 1.
int32_t CalculateJobCountForRangeCapped(int32_t length, int32_t minimumPerJob);
int32_t CalculateJobCountForRangeCapped(int32_t length, int32_t minimumPerJob, uint32_t workerCount);

struct JobRange
{
    int64_t first;
    int64_t count;
    int64_t rangeCount;
};

// Cuts length indices into at most jobCount ranges of equal size (the last holds the rest);
// ranges must have room for jobCount records. Returns the number of ranges.
int32_t BuildJobRanges(JobRange* ranges, int32_t length, int32_t jobCount);
int32_t ConfigureJobRanges(JobRange* ranges, int32_t length, int32_t minimumPerJob);

// Cuts the items of many sources into jobs of at most itemsPerJob items: each source adds
// blocks (an offset inside the source and an item count) to the current job until it is full.
class JobBlockBalancer
{
public:
    struct Job
    {
        int64_t firstBlock;
        int64_t blockCount;
        int64_t reserved;
    };
    struct Block
    {
        uint64_t offset;
        uint64_t count;
        uint64_t reserved;
    };
    struct AddedBlocks
    {
        size_t firstBlock;
        size_t blockCount;
    };

    explicit JobBlockBalancer(uint64_t itemsPerJob, MemLabelId label = MemLabelIdentifier::TempJobAlloc);

    // Appends the source's blocks to blocks and its source number to blockSources once per
    // block. A source of 0 items adds nothing but still takes a source number.
    AddedBlocks AddSource(uint64_t itemCount, dynamic_array<Block>& blocks, dynamic_array<uint32_t>& blockSources);

    int64_t GetCurrentJob() const { return m_CurrentJob; }
    uint64_t GetSourceCount() const { return m_SourceCount; }
    const dynamic_array<Job>& GetJobs() const { return m_Jobs; }
    uint64_t GetItemsPerJob() const { return m_ItemsPerJob; }

private:
    int64_t m_CurrentJob;
    uint64_t m_ItemsInCurrentJob;
    uint64_t m_SourceCount;
    dynamic_array<Job> m_Jobs;
    uint64_t m_ItemsPerJob;
};

// Job outputs written by job i into its own range of a shared array.
namespace FreeRangeList
{
struct Range
{
    int64_t first;  // read as 32-bit
    int64_t used;
    int64_t reserved;
};

// first + used of the last range in use; 0 when all are empty.
int32_t GetEnd(const Range* ranges, int32_t count);
// From range count - 1 down to lowest + 1, takes the last element of the last range in use and
// returns its index (to be moved into the gap behind range lowest); -1 when there is none.
int32_t AllocateFromEnd(Range* ranges, int32_t count, int32_t lowest);
}
