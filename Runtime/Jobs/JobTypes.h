// The few types every user of the job system sees: job functions and the handle of scheduled
// work. Kept free of heavy includes: most engine headers that schedule jobs include only this.
#pragma once
#include <cstdint>

struct JobGroup;

// A job: one user-data pointer, or a pointer and an index for parallel loops.
typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);

// Scheduling flags of the global functions.
enum JobScheduleFlags : uint32_t
{
    kJobScheduleNormal = 0,
    kJobScheduleHighPriority = 1 << 0,   // the jobs go straight to the ready stack
    kJobScheduleNoDefaultDependency = 1 << 1,
};

// Names scheduled work: a group and the version the group will have once that work is done.
// A handle with a null group is empty and counts as complete. The handle stays valid after the
// group is recycled: the group's version has moved on, so the handle reads as complete.
struct JobGroupHandle
{
    JobGroup* group = nullptr;
    uint64_t version = 0;

    bool IsValid() const { return group != nullptr; }
    void Clear()
    {
        group = nullptr;
        version = 0;
    }
    bool operator==(const JobGroupHandle& other) const { return group == other.group && version == other.version; }
};
