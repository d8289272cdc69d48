// The order the forward loop draws its accepted passes in, and how its draw jobs share them: the
// opaque and transparent comparators over pass items (reading their objects and nodes), the
// introsort that runs them in a job, the job split and where each job picks up the callback
// nodes of the node queue.
#pragma once
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Jobs/JobTypes.h"

namespace ShaderLab
{
class Pass;
}

// One accepted pass of one object.
struct ForwardPassItem
{
    // Bits 0-7 the pass index in the sub-shader, 8-15 the pass's light mode.
    static constexpr uint32_t kPassIndexMask = 0xFFu;
    static constexpr uint32_t kPassTypeShift = 8;
    static constexpr uint32_t kPassTypeMask = 0xFFu << kPassTypeShift;
    static constexpr uint32_t kFirstPassBit = 1u << 24;
    static constexpr uint32_t kMultiPassBit = 1u << 25;
    static constexpr uint32_t kGrabPassBit = 1u << 26;

    ShaderLab::Pass* pass;
    uint32_t objectIndex;
    uint32_t word;

    static uint32_t MakeWord(uint32_t passIndex, uint32_t passType, bool first, bool multiPass, bool grab)
    {
        return (passIndex & kPassIndexMask) | ((passType << kPassTypeShift) & kPassTypeMask) | (first ? kFirstPassBit : 0u) |
            (multiPass ? kMultiPassBit : 0u) | (grab ? kGrabPassBit : 0u);
    }
    uint32_t GetPassIndex() const { return word & kPassIndexMask; }
    uint32_t GetPassType() const { return (word & kPassTypeMask) >> kPassTypeShift; }
    bool IsFirstPass() const { return (word & kFirstPassBit) != 0; }
};

// What the comparators read: the loop's objects and the queue's nodes, and whether the opaque
// order compares the distance band (the camera's opaque sort mode).
struct ForwardPassSortData
{
    const RenderObjectData* objects = nullptr;
    const RenderNode* nodes = nullptr;
    bool sortByDistance = true;
};

// True when a draws first. Both are total over distinct items (object index, then pass index,
// settle what the keys leave equal), so any split of the work gives one order.
bool CompareForwardOpaquePasses(const ForwardPassSortData& data, const ForwardPassItem& a, const ForwardPassItem& b);
bool CompareForwardTransparentPasses(const ForwardPassSortData& data, const ForwardPassItem& a, const ForwardPassItem& b);

// The opaque order compares the distance band for sort mode 1, for mode 0 unless the device
// removes hidden surfaces itself, never for mode 2.
bool ForwardOpaqueSortsByDistance(int32_t opaqueSortMode, bool hiddenSurfaceRemoval);

// Introsort: insertion sort for 31 items or fewer, median-of-three partitions, heap sort once the
// depth budget (three quarters at each level) runs out.
typedef bool (*ForwardPassCompare)(const ForwardPassSortData& data, const ForwardPassItem& a, const ForwardPassItem& b);
void SortForwardPassItems(ForwardPassItem* items, size_t count, const ForwardPassSortData& data, ForwardPassCompare compare);

// The sort of items[0, count) in one job after dependency; the job data lives in job memory and
// goes with the job. Items and the sort data must outlive the fence.
void ScheduleForwardOpaqueSort(JobGroupHandle& fence, ForwardPassItem* items, size_t count, const ForwardPassSortData& data, const JobGroupHandle& dependency);
void ScheduleForwardTransparentSort(JobGroupHandle& fence, ForwardPassItem* items, size_t count, const ForwardPassSortData& data, const JobGroupHandle& dependency);

// How the draw jobs share n items: one job with a grab pass, else the device's job count, each
// job max(minItems, n / jobs + 1) items, at least one job.
struct ForwardJobSplit
{
    int32_t jobCount;
    uint32_t itemsPerJob;
};
ForwardJobSplit ComputeForwardJobSplit(uint32_t itemCount, int32_t deviceJobCount, int32_t minItemsPerJob, bool hasGrabPass);

// Where a job starts among the callback nodes: the first node it must look at and the queue it
// stands at.
struct ForwardCallbackStart
{
    uint32_t nodeIndex;
    int32_t queue;
};
// Walks the item queues in draw order: each job's first item takes the running callback index and
// queue; when an item's queue rises above the running queue, the index moves past the callback
// nodes whose queue is not above it. callbackQueues are the callback nodes' queues (ascending),
// read with acquire loads since culling jobs write them. starts gets jobCount entries.
void FindJobCallbackStarts(const int32_t* itemQueues, uint32_t itemCount, uint32_t itemsPerJob, int32_t jobCount, const int32_t* callbackQueues,
    uint32_t callbackCount, uint32_t firstCallbackNode, int32_t firstQueue, ForwardCallbackStart* starts);
