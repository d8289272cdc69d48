#include "Runtime/File/FileEntryData.h"
#include <cstring>
#include "Runtime/File/FileSystem.h"

// ---- FileEntryData ----

FileEntryData::FileEntryData()
    : m_Owner(nullptr)
    , m_OperatingHandler(nullptr)
    , m_Handle(nullptr)
    , m_LastError(kFileErrorNone)
    , m_PathTruncated(false)
{
    m_Path[0] = '\0';
}

FileEntryData::FileEntryData(const char* path)
    : FileEntryData()
{
    SetPath(path);
}

FileEntryData::FileEntryData(const FileEntryData& other)
    : FileEntryData()
{
    CopyFrom(other);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    if (this != &other)
    {
        if (m_Owner)
            m_Owner->ReleaseEntry(*this);
        CopyFrom(other);
    }
    return *this;
}

void FileEntryData::CopyFrom(const FileEntryData& other)
{
    memcpy(m_Path, other.m_Path, strlen(other.m_Path) + 1);
    m_PathTruncated = other.m_PathTruncated;
    m_Owner = other.m_Owner;
    m_OperatingHandler = other.m_OperatingHandler;
    m_Handle = nullptr;
    m_LastError = kFileErrorNone;
    if (m_Owner)
        m_Owner->BindEntry(*this);
}

FileEntryData::~FileEntryData()
{
    if (m_Owner)
        m_Owner->ReleaseEntry(*this);
}

void FileEntryData::Clear()
{
    if (m_Owner)
        m_Owner->ReleaseEntry(*this);
    m_Path[0] = '\0';
    m_PathTruncated = false;
    m_Owner = nullptr;
    m_OperatingHandler = nullptr;
}

void FileEntryData::SetPath(const char* path)
{
    if (m_Owner)
        m_Owner->ReleaseEntry(*this);
    m_Owner = nullptr;
    m_OperatingHandler = nullptr;
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    const size_t kept = length < kMaxPathLength ? length : kMaxPathLength - 1;
    m_PathTruncated = kept != length;
    for (size_t i = 0; i < kept; ++i)
        m_Path[i] = path[i] == '\\' ? '/' : path[i];
    m_Path[kept] = '\0';
    if (FileSystem* fileSystem = GetFileSystemPtr())
    {
        if (FileSystemHandler* handler = fileSystem->FindHandler(m_Path))
            handler->BindEntry(*this);
    }
}

bool FileEntryData::Exists() { return m_Owner && m_Owner->Exists(*this); }
bool FileEntryData::IsDirectory() { return m_Owner && m_Owner->IsDirectory(*this); }
bool FileEntryData::IsDirectoryAndExists() { return m_Owner && m_Owner->IsDirectory(*this) && m_Owner->Exists(*this); }
bool FileEntryData::CreateAsDir() { return m_Owner && m_Owner->CreateAsDir(*this); }
bool FileEntryData::Delete(bool recursive) { return m_Owner && m_Owner->Delete(*this, recursive); }
bool FileEntryData::IsLocked() { return m_Owner && m_Owner->IsLocked(*this); }

bool FileEntryData::GetFileLocation(basic_string& physicalPath, uint64_t& offset, uint64_t& size)
{
    return m_Owner && m_Owner->GetFileLocation(*this, physicalPath, offset, size);
}

uint64_t FileEntryData::GetLength()
{
    return m_OperatingHandler ? m_OperatingHandler->GetLength(*this) : 0;
}

bool FileEntryData::Lock(FileLockOperation operation, FileAccessor* accessor)
{
    if (m_Owner == nullptr || !m_Owner->Lock(*this, operation))
        return false;
    if (accessor != nullptr)
    {
        // Whatever the accessor had open is closed first, so its handle is not lost.
        accessor->Close();
        accessor->m_Entry = *this;
        accessor->m_Entry.SetOperatingHandler(m_OperatingHandler);
        accessor->m_Entry.SetHandle(m_Handle);
        accessor->m_IsOpen = true;
        m_Handle = nullptr;
    }
    return true;
}

// ---- FileAccessor ----

FileAccessor::FileAccessor()
    : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen)
        Close();
}

bool FileAccessor::Open(const char* path, FilePermission mode, uint32_t flags)
{
    FileEntryData entry(path);
    return OpenEntry(entry, mode, flags);
}

bool FileAccessor::OpenEntry(const FileEntryData& entry, FilePermission mode, uint32_t flags)
{
    // A previous opening, failed ones included, may still hold a handle: release it before the
    // entry is replaced, or it would be lost.
    if (m_IsOpen)
        Close();
    m_Entry = entry;
    m_IsOpen = true;
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    return handler != nullptr && handler->Open(m_Entry, mode, flags);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* actual)
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    if (handler == nullptr)
    {
        if (actual)
            *actual = 0;
        return false;
    }
    return handler->Read(m_Entry, size, buffer, actual);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    if (handler == nullptr)
    {
        if (actual)
            *actual = 0;
        return false;
    }
    return handler->ReadAt(m_Entry, position, size, buffer, actual);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* written)
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    if (handler == nullptr)
    {
        if (written)
            *written = 0;
        return false;
    }
    return handler->Write(m_Entry, size, data, written);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    if (handler == nullptr)
    {
        if (written)
            *written = 0;
        return false;
    }
    return handler->WriteAt(m_Entry, position, size, data, written);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

int64_t FileAccessor::GetPosition()
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    return handler ? handler->GetPosition(m_Entry) : 0;
}

uint64_t FileAccessor::GetFileLength()
{
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    return handler ? handler->GetLength(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    m_IsOpen = false;
    FileAccessorHandler* handler = m_Entry.GetOperatingHandler();
    return handler != nullptr && handler->Close(m_Entry);
}
