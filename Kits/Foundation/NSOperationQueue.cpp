#include "Kits/Foundation/NSOperationQueue.h"
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include "Kits/Foundation/NSRunLoop.h"

KITS_OBJC_IMPLEMENT_CLASS(NSOperationQueue, nullptr)

struct NSOperationQueue::State
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> operations;
    std::string name;
    NSQualityOfService quality = NSQualityOfServiceDefault;
    NSInteger maxConcurrent = -1;
    NSOperationQueue* owner = nullptr;
    size_t running = 0;
    bool started = false;
    bool closing = false;
    bool main = false;
};

namespace
{
thread_local NSOperationQueue* t_CurrentQueue = nullptr;

void RunQueue(std::shared_ptr<NSOperationQueue::State> state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    // The OS keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    for (;;)
    {
        state->changed.wait(lock, [&] { return !state->operations.empty() || state->closing; });
        if (state->operations.empty())
            return;
        std::function<void()> operation = std::move(state->operations.front());
        state->operations.pop_front();
        state->running = 1;
        NSOperationQueue* owner = state->owner;
        lock.unlock();
        t_CurrentQueue = owner;
        operation();
        t_CurrentQueue = nullptr;
        operation = nullptr;
        lock.lock();
        state->running = 0;
        state->changed.notify_all();
    }
}
}

NSOperationQueue::NSOperationQueue() : m_State(std::make_shared<State>())
{
    m_State->name = "NSOperationQueue";
    m_State->owner = this;
}

NSOperationQueue::~NSOperationQueue()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->owner = nullptr;
    m_State->closing = true;
    m_State->changed.notify_all();
}

kits::Ref<NSString> NSOperationQueue::name() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return NSString::string(m_State->name);
}

void NSOperationQueue::setName(const NSString* name)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->name = name != nullptr ? name->utf8() : std::string();
}

NSQualityOfService NSOperationQueue::qualityOfService() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->quality;
}

void NSOperationQueue::setQualityOfService(NSQualityOfService quality)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->quality = quality;
}

NSInteger NSOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->maxConcurrent;
}

void NSOperationQueue::setMaxConcurrentOperationCount(NSInteger count)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->maxConcurrent = count;
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    if (!block)
        return;
    if (m_State->main)
    {
        dispatch_async(dispatch_get_main_queue(), std::move(block));
        return;
    }
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->operations.push_back(std::move(block));
    if (!m_State->started)
    {
        m_State->started = true;
        std::thread(&RunQueue, m_State).detach();
    }
    m_State->changed.notify_all();
}

NSUInteger NSOperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->operations.size() + m_State->running;
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_State->mutex);
    m_State->changed.wait(lock, [&] { return m_State->operations.empty() && m_State->running == 0; });
}

NSOperationQueue* NSOperationQueue::mainQueue()
{
    static NSOperationQueue* const s_Queue = [] {
        NSOperationQueue* queue = new NSOperationQueue();
        queue->m_State->main = true;
        queue->m_State->name = "NSOperationQueue Main Queue";
        return queue;
    }();
    return s_Queue;
}

NSOperationQueue* NSOperationQueue::currentQueue()
{
    return t_CurrentQueue;
}
