#include "Runtime/File/IFileAdapter.h"
#include "Runtime/Allocator/MemoryMacros.h"

FileEntryData CreateIFileAdapterEntry(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    entry.SetOperatingHandler(KESTU_NEW(IFileAdapter, label, label, file, ownsFile));
    return entry;
}

IFileAdapter::IFileAdapter(MemLabelId label, IFile* file, bool ownsFile)
    : m_File(file)
    , m_Label(label)
    , m_OwnsFile(ownsFile ? 1 : 0)
{
}

bool IFileAdapter::Open(FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    if (m_File == nullptr || !m_File->Open(entry, mode, flags))
        return false;
    entry.SetHandle(m_File);
    return true;
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        KESTU_DELETE(m_File, m_Label);
    }
    entry.SetHandle(nullptr);
    entry.SetOperatingHandler(nullptr);
    // The adapter served this one opening.
    KESTU_DELETE(this, m_Label);
    return result;
}
