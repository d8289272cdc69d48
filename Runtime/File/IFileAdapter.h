// Serves one opening of an entry over an already open IFile (see CreateIFileAdapterEntry).
#pragma once
#include "Runtime/File/FileSystemHandler.h"

class IFile;

class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(MemLabelId label, IFile* file, bool ownsFile);

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written) override;
    // Closes and frees an owned file, then frees the adapter itself.
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t GetLength(FileEntryData& entry) override;

private:
    IFile* m_File;
    MemLabelId m_Label;
    uint32_t m_OwnsFile;
};
