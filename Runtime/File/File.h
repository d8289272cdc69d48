// A file kept open for a while: owns an entry and an accessor, remembers a position, and can
// retry an open that fails at first (a file another process is still creating).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"

class FileAccessor;

// File::Open flags.
enum FileOpenFlags : uint32_t
{
    kFileOpenRetry = 2, // up to 5 attempts, 0.2 seconds apart
};

class File
{
public:
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryDelaySeconds = 0.2;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Makes the path absolute and opens it.
    bool Open(const char* path, FilePermission mode, uint32_t flags = 0);
    bool OpenEntry(const FileEntryData& entry, FilePermission mode, uint32_t flags = 0);
    // Reads at position; the position becomes position + the count read.
    size_t Read(uint64_t position, void* buffer, size_t size);
    // Reads at the accessor's current position; the count is added to the position.
    size_t ReadFromPosition(void* buffer, size_t size);
    uint64_t GetFileLength();
    uint64_t GetPosition() const { return m_Position; }
    const basic_string& GetPath() const { return m_Path; }
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    // False (and an error logged) when the accessor does not close cleanly.
    bool Close();

private:
    bool OpenWithRetries(FilePermission mode, uint32_t flags);

    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    basic_string m_Path;
    uint64_t m_Reserved;
};
