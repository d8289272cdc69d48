// An open file whose bytes a handler keeps itself (a file inside an archive, a file in memory).
// An IFileAdapter entry lets such a file be read and written through a FileAccessor.
#pragma once
#include <cstdint>
#include "Runtime/File/FileSystemHandler.h"

class IFile : public NonCopyable
{
public:
    virtual ~IFile() {}

    // Called when an entry over the file is opened; false refuses the opening.
    virtual bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* actual) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetLength() = 0;
};
