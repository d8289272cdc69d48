// Long-running work on 16 low-priority "Background Job" workers, and the list of callbacks
// that must run on the main thread (any thread queues them; the player loop runs them once per
// frame).
#pragma once
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

class AtomicQueue;
class AtomicStack;
class JobQueue;

class BackgroundJobQueue
{
public:
    typedef void (*MainThreadCallback)(void* userData);
    static constexpr uint32_t kWorkerCount = 16;

    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobGroupHandle ScheduleJob(JobFunc function, void* userData, const JobGroupHandle& dependency, uint8_t priority);
    // Any thread.
    void ScheduleMainThreadJob(MainThreadCallback callback, void* userData);
    // Main thread: runs every queued callback in order of arrival, including those queued by
    // the callbacks themselves.
    void ExecuteMainThreadJobs();

    uint32_t GetWorkerCount() const;
    JobQueue& GetQueue() { return *m_Queue; }

private:
    friend void DestroyBackgroundJobQueue(BackgroundJobQueue* queue);
    void Destroy();

    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeNodes;
};

// Lets queued work finish, drops the callbacks still queued without calling them and frees
// the queue (label Thread).
void DestroyBackgroundJobQueue(BackgroundJobQueue* queue);
