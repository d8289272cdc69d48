// Shared by the serialized-file tests: error capture, a running read manager, small files and
// cachers whose calls can be counted.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace serializetest
{
// Collects the messages of error reports (any thread) and keeps the console quiet while it lives.
class ErrorCapture
{
public:
    ErrorCapture()
    {
        s_Current = this;
        SetConsoleHook(&Quiet);
        GlobalCallbacks::Get().logMessage.Register(&Capture);
    }
    ~ErrorCapture()
    {
        GlobalCallbacks::Get().logMessage.Unregister(&Capture);
        SetConsoleHook(nullptr);
        ClearLogMessageOnceSet();
        s_Current = nullptr;
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    std::vector<std::string> Errors()
    {
        MutexLockScope lock(m_Mutex);
        return m_Errors;
    }
    void Clear()
    {
        MutexLockScope lock(m_Mutex);
        m_Errors.clear();
    }

private:
    static bool Quiet(int, const char*, va_list) { return false; }
    static void Capture(const LogEntry& entry, LogType type, bool)
    {
        if (s_Current == nullptr || (type != LogTypeError && type != LogTypeAssert))
            return;
        MutexLockScope lock(s_Current->m_Mutex);
        s_Current->m_Errors.push_back(entry.message);
    }

    static inline ErrorCapture* s_Current = nullptr;
    Mutex m_Mutex;
    std::vector<std::string> m_Errors;
};

// The engine's read manager for the length of a test (start-up creates it in the player).
class ScopedAsyncReadManager
{
public:
    ScopedAsyncReadManager()
    {
        m_Created = GetAsyncReadManagerPtr() == nullptr;
        if (m_Created)
            CreateAsyncReadManager();
    }
    ~ScopedAsyncReadManager()
    {
        if (m_Created)
            DestroyAsyncReadManager();
    }
    ScopedAsyncReadManager(const ScopedAsyncReadManager&) = delete;
    ScopedAsyncReadManager& operator=(const ScopedAsyncReadManager&) = delete;

private:
    bool m_Created;
};

// Byte i of a pattern file.
inline uint8_t PatternByte(uint64_t i)
{
    return uint8_t((i * 131 + (i >> 8) * 7 + 3) & 0xFF);
}

inline std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(PatternByte(i));
    return bytes;
}

// Memory blocks over a pattern, with the cacher calls counted.
class CountingMemoryCacher : public MemoryCacherReadBlocks
{
public:
    struct Storage
    {
        explicit Storage(size_t size, size_t blockSize) : bytes(PatternBytes(size))
        {
            for (size_t at = 0; at < size; at += blockSize)
                blocks.push_back(reinterpret_cast<uint8_t*>(bytes.data()) + at);
        }
        std::string bytes;
        std::vector<uint8_t*> blocks;
    };

    CountingMemoryCacher(size_t size, size_t blockSize)
        : CountingMemoryCacher(new Storage(size, blockSize), size, blockSize)
    {
    }
    ~CountingMemoryCacher() override { delete m_Storage; }

    bool DirectRead(void* destination, uint64_t position, uint64_t size) override
    {
        directReads.push_back({position, size});
        return MemoryCacherReadBlocks::DirectRead(destination, position, size);
    }
    void LockCacheBlock(uint64_t block, uint8_t** begin, uint8_t** end) override
    {
        lockedBlocks.push_back(block);
        MemoryCacherReadBlocks::LockCacheBlock(block, begin, end);
    }

    const std::string& Bytes() const { return m_Storage->bytes; }

    struct Range
    {
        uint64_t position;
        uint64_t size;
    };
    std::vector<Range> directReads;
    std::vector<uint64_t> lockedBlocks;

private:
    CountingMemoryCacher(Storage* storage, size_t size, size_t blockSize)
        : MemoryCacherReadBlocks(storage->blocks.data(), size, blockSize), m_Storage(storage)
    {
    }
    Storage* m_Storage;
};
}
