// The engine's job system: its two queues, their start-up and shutdown, and the global
// scheduling functions that every subsystem calls with a JobGroupHandle variable.
//
// Every function that takes an output handle first waits for the work that handle still names
// and clears it, so a handle variable never loses track of earlier work. Flags: bit 0 schedules
// at high priority, bit 1 drops the queue's default dependency (its root group, which counts
// as no dependency). Any thread may schedule and wait, jobs included: a waiting thread runs
// other ready jobs meanwhile.
#pragma once
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;
class BackgroundJobQueue;

// Start-up: the main queue ("Job.Worker n", one per processor but one, 1 to 128; or
// workerCount, as CreateJobQueue takes it), the background queue and the global batch scheduler.
void InitializeJobSystem(int32_t workerCount = -1);
// Engine clean-up, while the queues still exist: kicks the global batch, stops the main
// queue's workers at once and lets the background queue finish its work.
void StopJobSystemWorkers();
void ShutdownJobSystem();

// Creates the free lists, then the main queue. workerCount -1: the processor count minus 1;
// the count is clamped to 0..128 and 0 becomes 1.
void CreateJobQueue(const char* groupName, const char* threadName, int32_t workerCount);
void DestroyJobQueue();
JobQueue& GetJobQueue();
bool IsJobQueueCreated();
// 0 while the main queue does not exist.
uint32_t GetJobQueueWorkerCount();
BackgroundJobQueue& GetBackgroundJobQueue();

struct JobFunctionAndData
{
    JobFunc function;
    void* userData;
};

void ScheduleJob(JobGroupHandle& outHandle, JobFunc function, void* userData, uint32_t flags = kJobScheduleNormal);
JobGroupHandle ScheduleJobReturningHandle(JobFunc function, void* userData, uint32_t flags = kJobScheduleNormal);
void ScheduleJobDepends(JobGroupHandle& outHandle, JobFunc function, void* userData, const JobGroupHandle& dependency, uint32_t flags = kJobScheduleNormal);
// One group of count jobs, each called with its own user data. A count of 0 does nothing and
// leaves the handle untouched.
void ScheduleMultipleJobs(JobGroupHandle& outHandle, const JobFunctionAndData* jobs, uint32_t count, const JobGroupHandle& dependency, uint32_t flags = kJobScheduleNormal);
void ScheduleMultipleJobsNoDependency(JobGroupHandle& outHandle, const JobFunctionAndData* jobs, uint32_t count, uint32_t flags = kJobScheduleNormal);
// function(userData, i) for i = 0..count-1, then combineFunction(userData) when given.
void ScheduleJobForEach(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction = nullptr, uint32_t flags = kJobScheduleNormal);
void ScheduleJobForEachDepends(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, const JobGroupHandle& dependency, JobFunc combineFunction = nullptr, uint32_t flags = kJobScheduleNormal);

// Waits, then clears the handle.
void SyncJobGroupHandle(JobGroupHandle& handle);
// Waits and keeps the handle.
void WaitForJobGroupHandle(const JobGroupHandle& handle);
// Waits for all of them through one dependency group; the handles are not cleared.
void SyncJobGroupHandles(const JobGroupHandle* handles, uint32_t count);
bool IsJobGroupHandleDone(const JobGroupHandle& handle);
