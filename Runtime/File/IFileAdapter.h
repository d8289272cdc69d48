// Serves one opening of an entry over an already open IFile (see CreateIFileAdapterEntry).
#pragma once
#include "Runtime/File/IFileForwardingHandler.h"

class IFileAdapter : public IFileForwardingHandler<FileAccessorHandler>
{
public:
    IFileAdapter(MemLabelId label, IFile* file, bool ownsFile);

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override;
    // Closes and frees an owned file, then frees the adapter itself.
    bool Close(FileEntryData& entry) override;

private:
    IFile* m_File;
    MemLabelId m_Label;
    uint32_t m_OwnsFile;
};
