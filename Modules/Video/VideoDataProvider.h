// Random access to the bytes of one movie: a range of a local file, a copy of such a range in
// memory, or the body of a download kept in memory. Positions are relative to the start of the
// range. A provider is used by one thread at a time (the jobs of one playback, or a loader under
// its own lock).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    // Opens [offset, offset + size) of the resource; size 0 means up to the end.
    virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    // Reads at the current position and advances; the bytes read.
    virtual uint64_t Read(uint64_t count, void* dst) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* dst) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

// Keeps one file open; ReadAt moves the file's position to the end of what it read.
class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* dst) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* dst) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;

private:
    void CloseFile();

    File* m_File;
    basic_string m_Path;
    uint64_t m_Size;
    uint64_t m_Offset;
};

// The whole range in one block; ReadAt keeps the current position.
class VideoDataMemProvider : public VideoDataProvider
{
public:
    VideoDataMemProvider();
    // A range starting at the end of the file opens with no data and succeeds.
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* dst) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* dst) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Data.size(); }
    uint64_t GetPosition() const override { return m_Position; }

protected:
    dynamic_array<uint8_t> m_Data;
    uint64_t m_Position;
};

// Downloads the URL with a web request on the calling thread (a background job, never the main
// thread) and keeps the range of the body. An HTTP error or an empty body fails alike.
class VideoDataWebProvider : public VideoDataMemProvider
{
public:
    bool Init(const char* url, uint64_t offset, uint64_t size) override;
};

// "file://" (any letter case) is dropped and the rest made absolute; a URL with another scheme
// stays as it is (read through the web provider); anything else is made absolute.
basic_string VideoUrlToPath(const char* url);
// The provider for a path VideoUrlToPath gave: the web provider when it still has a scheme, else
// the file provider. Label Video.
VideoDataProvider* CreateVideoDataProvider(const basic_string& path);
