#include "Runtime/Serialize/AsyncReadManager.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/File.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
AsyncReadManager* s_AsyncReadManager = nullptr;

// Reads until the whole range is there or the file gives nothing more.
bool ReadFully(File& file, uint64_t offset, void* buffer, uint64_t size)
{
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t chunk = size - done;
        const size_t request = chunk > uint64_t(SIZE_MAX) ? SIZE_MAX : size_t(chunk);
        const size_t count = file.Read(offset + done, destination + done, request);
        if (count == 0)
            return false;
        done += count;
    }
    return true;
}

void Report(AsyncReadCommand& command, int32_t result)
{
    if (command.callback != nullptr)
        command.callback(&command, result);
    else
        command.status.store(result, std::memory_order_release);
}
}

// ---------------------------------------------------------------------------------------------
// OpenFileCache

OpenFileCache::OpenFileCache(MemLabelId label)
    : m_Label(label)
    , m_Counter(0)
{
    for (int i = 0; i < kFileCount; ++i)
    {
        m_Files[i] = KESTU_NEW(File, label);
        m_Paths[i] = basic_string(label);
        m_Stamps[i] = 0;
    }
}

OpenFileCache::~OpenFileCache()
{
    CloseAll();
    for (int i = 0; i < kFileCount; ++i)
        KESTU_DELETE(m_Files[i], m_Label);
}

File* OpenFileCache::Open(const AsyncReadCommand& command)
{
    ++m_Counter;
    for (int i = 0; i < kFileCount; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i].size() == command.fileName.size() &&
            std::memcmp(m_Paths[i].data(), command.fileName.data(), command.fileName.size()) == 0)
        {
            m_Stamps[i] = m_Counter;
            return m_Files[i];
        }
    }

    // Free slots carry stamp 0 and are taken first; on equal stamps the lowest slot wins.
    int victim = 0;
    for (int i = 1; i < kFileCount; ++i)
    {
        if (m_Stamps[i] < m_Stamps[victim])
            victim = i;
    }
    if (m_Files[victim]->IsOpen())
        m_Files[victim]->Close();

    if (m_Files[victim]->Open(command.fileName.c_str(), kFileRead, 0))
    {
        m_Stamps[victim] = m_Counter;
        m_Paths[victim] = command.fileName;
        return m_Files[victim];
    }
    ErrorStringMsg("Could not open file %s for read", command.fileName.c_str());
    m_Stamps[victim] = 0;
    m_Paths[victim].deallocate();
    return nullptr;
}

void OpenFileCache::ForceClose(const char* path)
{
    const size_t length = path ? std::strlen(path) : 0;
    for (int i = 0; i < kFileCount; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i].size() == length && std::memcmp(m_Paths[i].data(), path, length) == 0)
        {
            m_Files[i]->Close();
            m_Paths[i].deallocate();
            m_Stamps[i] = 0;
        }
    }
}

void OpenFileCache::CloseAll()
{
    for (int i = 0; i < kFileCount; ++i)
    {
        if (m_Files[i]->IsOpen())
            m_Files[i]->Close();
        m_Paths[i].deallocate();
        m_Stamps[i] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// AsyncReadManager

AsyncReadManager::AsyncReadManager()
    : m_Pending(MemLabelIdentifier::File)
    , m_ThreadStarted(false)
    , m_ThreadCache(MemLabelIdentifier::File)
    , m_SyncCache(MemLabelIdentifier::File)
{
    m_Pending.reserve(16);
}

AsyncReadManager::~AsyncReadManager()
{
    StopThread();
    {
        MutexLockScope lock(m_ThreadCacheMutex);
        m_ThreadCache.CloseAll();
    }
    MutexLockScope lock(m_SyncCacheMutex);
    m_SyncCache.CloseAll();
}

void AsyncReadManager::StartThread()
{
    if (m_ThreadStarted)
        return;
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(&AsyncReadManager::ThreadEntry, this, 0, uint32_t(-1));
    m_ThreadStarted = true;
}

void AsyncReadManager::StopThread()
{
    if (!m_ThreadStarted)
        return;
    m_Thread.SignalQuit();
    m_Wake.Signal();
    m_Thread.WaitForExit();
    m_ThreadStarted = false;
}

void AsyncReadManager::Request(AsyncReadCommand* command)
{
    {
        MutexLockScope lock(m_RequestMutex);
        command->status.store(kAsyncReadInProgress, std::memory_order_release);
        m_Pending.push_back(command);
    }
    m_Wake.Signal();
}

void* AsyncReadManager::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> normal(MemLabelIdentifier::File);
    dynamic_array<AsyncReadCommand*> high(MemLabelIdentifier::File);
    normal.reserve(16);
    high.reserve(16);
    // Commands are taken from the front of each list; the lists are compacted once emptied.
    size_t normalHead = 0;
    size_t highHead = 0;

    while (!m_Thread.IsQuitSignaled())
    {
        m_Wake.WaitForSignal();
        for (;;)
        {
            {
                MutexLockScope lock(m_RequestMutex);
                for (AsyncReadCommand* command : m_Pending)
                {
                    if (command->priority == 0)
                        normal.push_back(command);
                    else
                        high.push_back(command);
                }
                m_Pending.clear();
            }

            AsyncReadCommand* command = nullptr;
            if (highHead < high.size())
                command = high[highHead++];
            else if (normalHead < normal.size())
                command = normal[normalHead++];
            if (highHead == high.size())
            {
                high.clear();
                highHead = 0;
            }
            if (normalHead == normal.size())
            {
                normal.clear();
                normalHead = 0;
            }
            if (command == nullptr)
                break;

            const int32_t result = Perform(*command);
            Report(*command, result);
        }
    }
}

int32_t AsyncReadManager::Perform(AsyncReadCommand& command)
{
    if (command.cancel.load(std::memory_order_acquire) != 0)
        return kAsyncReadFailed;

    MutexLockScope lock(m_ThreadCacheMutex);
    File* file = m_ThreadCache.Open(command);
    if (file == nullptr)
        return kAsyncReadFailed;
    if (command.subReadCount == 0)
        return ReadFully(*file, command.offset, command.buffer, command.size) ? kAsyncReadDone : kAsyncReadFailed;
    for (uint32_t i = 0; i < command.subReadCount; ++i)
    {
        const AsyncReadSubRead& sub = command.subReads[i];
        if (!ReadFully(*file, sub.offset, sub.buffer, sub.size))
            return kAsyncReadFailed;
    }
    return kAsyncReadDone;
}

void AsyncReadManager::SyncRequest(AsyncReadCommand* command)
{
    MutexLockScope lock(m_SyncCacheMutex);
    File* file = m_SyncCache.Open(*command);
    const bool ok = file != nullptr && ReadFully(*file, command->offset, command->buffer, command->size);
    Report(*command, ok ? kAsyncReadDone : kAsyncReadFailed);
}

void AsyncReadManager::ForceCloseFile(const char* path)
{
    {
        MutexLockScope lock(m_ThreadCacheMutex);
        m_ThreadCache.ForceClose(path);
    }
    MutexLockScope lock(m_SyncCacheMutex);
    m_SyncCache.ForceClose(path);
}

// ---------------------------------------------------------------------------------------------
// Global manager

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager != nullptr)
        return;
    s_AsyncReadManager = KESTU_NEW(AsyncReadManager, MemLabelIdentifier::File);
    s_AsyncReadManager->StartThread();
}

void DestroyAsyncReadManager()
{
    if (s_AsyncReadManager == nullptr)
        return;
    KESTU_DELETE(s_AsyncReadManager, MemLabelIdentifier::File);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManagerPtr()
{
    return s_AsyncReadManager;
}

namespace
{
bool HaveManager(AsyncReadCommand* command)
{
    if (s_AsyncReadManager != nullptr)
        return true;
    ErrorString("The asynchronous read manager does not exist");
    Report(*command, kAsyncReadFailed);
    return false;
}
}

void AsyncReadRequest(AsyncReadCommand* command)
{
    if (HaveManager(command))
        s_AsyncReadManager->Request(command);
}

void AsyncReadRequestSync(AsyncReadCommand* command)
{
    if (HaveManager(command))
        s_AsyncReadManager->SyncRequest(command);
}

void AsyncReadForceCloseFile(const char* path)
{
    if (s_AsyncReadManager != nullptr)
        s_AsyncReadManager->ForceCloseFile(path);
}
