// One thread that runs posted work in order, started on the first post. The simulator can hold
// the ordinary work back and drain it; urgent work goes first and is never held. Instances are
// never freed: the thread may outlive static destruction.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace kits
{
class SerialWorkQueue
{
public:
    explicit SerialWorkQueue(const char* threadName) : m_ThreadName(threadName) {}
    SerialWorkQueue(const SerialWorkQueue&) = delete;
    SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

    void post(std::function<void()> work, bool urgent = false)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started)
        {
            m_Started = true;
            std::thread([this] { run(); }).detach();
        }
        (urgent ? m_Urgent : m_Work).push_back(std::move(work));
        ++m_Pending;
        m_Changed.notify_all();
    }
    void hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = held;
        m_Changed.notify_all();
    }
    // Releases a hold and waits until everything posted has run.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Held = false;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), m_ThreadName);
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return !m_Urgent.empty() || (!m_Held && !m_Work.empty()); });
            std::deque<std::function<void()>>& from = !m_Urgent.empty() ? m_Urgent : m_Work;
            std::function<void()> work = std::move(from.front());
            from.pop_front();
            lock.unlock();
            work();
            lock.lock();
            --m_Pending;
            m_Changed.notify_all();
        }
    }

    const char* const m_ThreadName;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Work;
    std::deque<std::function<void()>> m_Urgent;
    size_t m_Pending = 0;
    bool m_Held = false;
    bool m_Started = false;
};
}
