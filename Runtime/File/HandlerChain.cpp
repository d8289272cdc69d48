#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/FileEntryData.h"

// Handlers are asked newest first: the last one added is the first one asked.
#define KESTU_FOR_EACH_HANDLER(handler) \
    for (size_t index_ = m_Handlers.size(); index_-- > 0;) \
        if (FileSystemHandler* handler = m_Handlers[index_]; handler != nullptr)

FileSystemHandler* HandlerChain::FirstExisting(FileEntryData& entry)
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->Exists(entry))
            return handler;
    }
    return nullptr;
}

bool HandlerChain::Open(FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->Open(entry, mode, flags))
        {
            // Later per-file calls on the entry go straight to the handler that opened it.
            entry.SetOperatingHandler(handler);
            return true;
        }
        // A failed opening may leave a handle behind (the local handler's descriptor block):
        // release it before the next handler replaces it.
        if (entry.GetHandle() != nullptr && index_ != 0)
        {
            const int32_t error = entry.GetLastError();
            if (FileAccessorHandler* operating = entry.GetOperatingHandler())
                operating->Close(entry);
            entry.SetLastError(error);
        }
    }
    return false;
}

uint64_t HandlerChain::GetLength(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler ? handler->GetLength(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path) const
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->HandlesPath(path))
            return true;
    }
    return false;
}

basic_string HandlerChain::ToAbsolute(const char* path) const
{
    if (path == nullptr)
        return basic_string();
    KESTU_FOR_EACH_HANDLER(handler)
    {
        basic_string absolute = handler->ToAbsolute(path);
        if (!(absolute == path))
            return absolute;
    }
    return basic_string(path);
}

bool HandlerChain::IsAbsolute(const char* path) const
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->IsAbsolute(path))
            return true;
    }
    return false;
}

void HandlerChain::BindEntry(FileEntryData& entry)
{
    entry.SetHandlers(this, this);
}

void HandlerChain::ReleaseEntry(FileEntryData&) {}

bool HandlerChain::GetParentPath(const char* path, basic_string& parent) const
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->GetParentPath(path, parent))
            return true;
    }
    return false;
}

const char* HandlerChain::GetFileName(const char* path) const
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (const char* name = handler->GetFileName(path))
            return name;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler && handler->IsDirectory(entry);
}

bool HandlerChain::IsFlagSet(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler && handler->IsFlagSet(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler && handler->IsSymLink(entry);
}

DateTime HandlerChain::GetLastModificationDate(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler ? handler->GetLastModificationDate(entry) : DateTime();
}

#define KESTU_ANY_HANDLER(call) \
    KESTU_FOR_EACH_HANDLER(handler) \
    { \
        if (handler->call) \
            return true; \
    } \
    return false

bool HandlerChain::IsLocked(FileEntryData& entry) { KESTU_ANY_HANDLER(IsLocked(entry)); }
bool HandlerChain::GetFlags(FileEntryData& entry, uint32_t& flags) { KESTU_ANY_HANDLER(GetFlags(entry, flags)); }
bool HandlerChain::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) { KESTU_ANY_HANDLER(SetFlags(entry, mask, flags)); }
bool HandlerChain::CreateAsFile(FileEntryData& entry) { KESTU_ANY_HANDLER(CreateAsFile(entry)); }
bool HandlerChain::CreateAsDir(FileEntryData& entry) { KESTU_ANY_HANDLER(CreateAsDir(entry)); }
bool HandlerChain::Delete(FileEntryData& entry, bool recursive) { KESTU_ANY_HANDLER(Delete(entry, recursive)); }
bool HandlerChain::GetRealPath(FileEntryData& entry, FileEntryData& real) { KESTU_ANY_HANDLER(GetRealPath(entry, real)); }
bool HandlerChain::Lock(FileEntryData& entry, FileLockOperation operation) { KESTU_ANY_HANDLER(Lock(entry, operation)); }
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to) { KESTU_ANY_HANDLER(Copy(from, to)); }
bool HandlerChain::Move(FileEntryData& from, FileEntryData& to) { KESTU_ANY_HANDLER(Move(from, to)); }
bool HandlerChain::ExistsForWrite(FileEntryData& entry, uint32_t flag) { KESTU_ANY_HANDLER(ExistsForWrite(entry, flag)); }
bool HandlerChain::Exists(FileEntryData& entry) { KESTU_ANY_HANDLER(Exists(entry)); }

bool HandlerChain::GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size)
{
    KESTU_ANY_HANDLER(GetFileLocation(entry, physicalPath, offset, size));
}

FileExtraInfo HandlerChain::GetExtraInfo(FileEntryData& entry)
{
    KESTU_FOR_EACH_HANDLER(handler)
    {
        const FileExtraInfo info = handler->GetExtraInfo(entry);
        if (info.first != 0 || info.second != 0)
            return info;
    }
    return FileExtraInfo();
}

bool HandlerChain::Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t& totalSize, uint32_t flags)
{
    bool any = false;
    KESTU_FOR_EACH_HANDLER(handler)
    {
        if (handler->Enumerate(entry, result, recursive, totalSize, flags))
            any = true;
    }
    return any;
}

bool HandlerChain::Touch(FileEntryData&) { return false; }
