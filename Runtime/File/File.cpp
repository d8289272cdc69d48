#include "Runtime/File/File.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const MemLabelId kFileObjectLabel = MemLabelIdentifier::Resource;
}

File::File()
    : m_Entry(nullptr)
    , m_Accessor(nullptr)
    , m_Position(0)
    , m_Path(MemLabelIdentifier::String)
    , m_Reserved(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const char* path, FilePermission mode, uint32_t flags)
{
    FileEntryData entry(PathToAbsolute(path).c_str());
    return OpenEntry(entry, mode, flags);
}

bool File::OpenEntry(const FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    if (m_Entry != nullptr || m_Accessor != nullptr)
        Close();
    m_Position = 0;
    m_Entry = KESTU_NEW(FileEntryData, kFileObjectLabel, entry);
    m_Accessor = KESTU_NEW(FileAccessor, kFileObjectLabel);
    m_Path.assign(m_Entry->GetPath());
    if (OpenWithRetries(mode, flags))
        return true;
    Close();
    return false;
}

bool File::OpenWithRetries(FilePermission mode, uint32_t flags)
{
    const int attempts = (flags & kFileOpenRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt != 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        // Each attempt first releases what the failed one before it left open.
        if (m_Accessor->OpenEntry(*m_Entry, mode, 0))
            return true;
    }
    return false;
}

size_t File::Read(uint64_t position, void* buffer, size_t size)
{
    uint64_t count = 0;
    if (m_Accessor == nullptr || !m_Accessor->ReadAt(position, size, buffer, &count))
        count = 0;
    m_Position = position + count;
    return size_t(count);
}

size_t File::ReadFromPosition(void* buffer, size_t size)
{
    uint64_t count = 0;
    if (m_Accessor == nullptr || !m_Accessor->Read(size, buffer, &count))
        count = 0;
    m_Position += count;
    return size_t(count);
}

uint64_t File::GetFileLength()
{
    return m_Entry ? m_Entry->GetLength() : 0;
}

bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        basic_string message("Closing file ", MemLabelIdentifier::TempAlloc);
        message.append(m_Entry ? m_Entry->GetPath() : "");
        LogEntry log;
        log.message = message.c_str();
        log.mode = kLogModeError;
        DispatchLogEntry(log);
        result = false;
    }
    KESTU_DELETE(m_Entry, kFileObjectLabel);
    KESTU_DELETE(m_Accessor, kFileObjectLabel);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_Reserved = 0;
    return result;
}
