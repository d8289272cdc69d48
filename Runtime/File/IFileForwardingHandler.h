// The per-file operations of a handler whose open entries hold an IFile as their handle: each
// forwards to the entry's open file and, without one, answers as FileAccessorHandler does.
// Base is FileAccessorHandler or FileSystemHandler; the handler itself opens and closes.
#pragma once
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/IFile.h"

template<class Base>
class IFileForwardingHandler : public Base
{
public:
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override
    {
        IFile* file = GetOpenFile(entry);
        return file ? file->ReadAt(position, size, buffer, actual) : FileAccessorHandler::ReadAt(entry, position, size, buffer, actual);
    }

    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* actual) override
    {
        IFile* file = GetOpenFile(entry);
        return file ? file->Read(size, buffer, actual) : FileAccessorHandler::Read(entry, size, buffer, actual);
    }

    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) override
    {
        IFile* file = GetOpenFile(entry);
        return file ? file->WriteAt(position, size, data, written) : FileAccessorHandler::WriteAt(entry, position, size, data, written);
    }

    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* written) override
    {
        IFile* file = GetOpenFile(entry);
        return file ? file->Write(size, data, written) : FileAccessorHandler::Write(entry, size, data, written);
    }

    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override
    {
        IFile* file = GetOpenFile(entry);
        return file != nullptr && file->Seek(offset, origin);
    }

    int64_t GetPosition(FileEntryData& entry) override
    {
        IFile* file = GetOpenFile(entry);
        return file != nullptr ? int64_t(file->GetPosition()) : 0;
    }

    bool SetLength(FileEntryData& entry, uint64_t length) override
    {
        IFile* file = GetOpenFile(entry);
        return file != nullptr && file->SetLength(length);
    }

    uint64_t GetLength(FileEntryData& entry) override
    {
        IFile* file = GetOpenFile(entry);
        return file != nullptr ? file->GetLength() : 0;
    }

protected:
    // The entry's open file, or null.
    virtual IFile* GetOpenFile(FileEntryData& entry) const { return static_cast<IFile*>(entry.GetHandle()); }
};
