#include "Runtime/File/FileSystemHandler.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Utilities/Word.h"

// ---- EnumerationResult ----

EnumerationResult::EnumerationResult(MemLabelId label)
    : m_Chunks(label)
    , m_Size(0)
    , m_Label(label)
{
}

EnumerationResult::~EnumerationResult()
{
    clear();
}

void EnumerationResult::Reserve(size_t count)
{
    while (m_Chunks.size() * kChunkSize < count)
    {
        void* chunk = KESTU_MALLOC(m_Label, sizeof(FileEnumerationRecord) * kChunkSize);
        m_Chunks.push_back(static_cast<FileEnumerationRecord*>(chunk));
    }
}

FileEnumerationRecord& EnumerationResult::push_back()
{
    Reserve(m_Size + 1);
    // Value-initialised: every byte of the path starts zeroed.
    FileEnumerationRecord* record = new (&m_Chunks[m_Size / kChunkSize][m_Size % kChunkSize]) FileEnumerationRecord();
    ++m_Size;
    return *record;
}

void EnumerationResult::clear()
{
    for (FileEnumerationRecord* chunk : m_Chunks)
        KESTU_FREE(m_Label, chunk);
    m_Chunks.clear();
    m_Size = 0;
}

bool ShouldSkipEnumeratedEntry(const char* name, bool isDirectory, bool isHidden, uint32_t flags)
{
    if (flags == 0)
        return false;
    uint32_t kindBit;
    if (isDirectory)
        kindBit = isHidden ? kEnumerateSkipHiddenFolders : kEnumerateSkipFolders;
    else
        kindBit = isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles;
    if (flags & kindBit)
        return true;
    const size_t length = strlen(name);
    if (flags & kEnumerateSkipSystemNames)
    {
        if (name[0] == '.' || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
            return true;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return true;
    return false;
}

// ---- FileAccessorHandler defaults ----

bool FileAccessorHandler::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t* actual)
{
    if (actual)
        *actual = 0;
    return false;
}

bool FileAccessorHandler::Read(FileEntryData&, uint64_t, void*, uint64_t* actual)
{
    if (actual)
        *actual = 0;
    return false;
}

bool FileAccessorHandler::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t* written)
{
    if (written)
        *written = 0;
    return false;
}

bool FileAccessorHandler::Write(FileEntryData&, uint64_t, const void*, uint64_t* written)
{
    if (written)
        *written = 0;
    return false;
}

bool FileAccessorHandler::Close(FileEntryData&) { return true; }
bool FileAccessorHandler::Seek(FileEntryData&, int64_t, FileOrigin) { return false; }
int64_t FileAccessorHandler::GetPosition(FileEntryData&) { return 0; }
bool FileAccessorHandler::SetLength(FileEntryData&, uint64_t) { return false; }
uint64_t FileAccessorHandler::GetLength(FileEntryData&) { return 0; }

// ---- FileSystemHandler defaults ----

basic_string FileSystemHandler::ToAbsolute(const char* path) const { return basic_string(path ? path : ""); }
bool FileSystemHandler::IsAbsolute(const char*) const { return false; }

void FileSystemHandler::BindEntry(FileEntryData& entry)
{
    entry.SetHandlers(this, this);
}

void FileSystemHandler::ReleaseEntry(FileEntryData&) {}
bool FileSystemHandler::GetParentPath(const char*, basic_string&) const { return false; }
const char* FileSystemHandler::GetFileName(const char*) const { return nullptr; }
bool FileSystemHandler::IsDirectory(FileEntryData&) { return false; }
bool FileSystemHandler::IsFlagSet(FileEntryData&) { return false; }
bool FileSystemHandler::IsSymLink(FileEntryData&) { return false; }
bool FileSystemHandler::IsReadOnly(FileEntryData& entry) { return UnsupportedOperation(entry); }
DateTime FileSystemHandler::GetLastModificationDate(FileEntryData&) { return DateTime(); }
bool FileSystemHandler::IsLocked(FileEntryData&) { return false; }
bool FileSystemHandler::GetFlags(FileEntryData&, uint32_t&) { return false; }
bool FileSystemHandler::SetFlags(FileEntryData&, uint32_t, uint32_t) { return false; }
bool FileSystemHandler::CreateAsFile(FileEntryData&) { return false; }
bool FileSystemHandler::CreateAsDir(FileEntryData&) { return false; }
bool FileSystemHandler::Delete(FileEntryData&, bool) { return false; }
bool FileSystemHandler::DeleteRecursive(FileEntryData& entry) { return Delete(entry, true); }
bool FileSystemHandler::GetRealPath(FileEntryData&, FileEntryData&) { return false; }
bool FileSystemHandler::Lock(FileEntryData&, FileLockOperation) { return false; }
bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool) { return UnsupportedOperation(entry); }
bool FileSystemHandler::Copy(FileEntryData&, FileEntryData&) { return false; }
bool FileSystemHandler::Move(FileEntryData& from, FileEntryData&) { return UnsupportedOperation(from); }
FileExtraInfo FileSystemHandler::GetExtraInfo(FileEntryData&) { return FileExtraInfo(); }
bool FileSystemHandler::ExistsForWrite(FileEntryData& entry, uint32_t) { return UnsupportedOperation(entry); }

bool FileSystemHandler::GetFileLocation(FileEntryData&, basic_string&, uint64_t&, uint64_t&)
{
    return false;
}

bool FileSystemHandler::Enumerate(FileEntryData&, EnumerationResult&, bool, uint64_t&, uint32_t) { return false; }
bool FileSystemHandler::Touch(FileEntryData&) { return false; }
bool FileSystemHandler::Exists(FileEntryData&) { return false; }

bool FileSystemHandler::UnsupportedOperation(FileEntryData& entry)
{
    entry.SetLastError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::ResolvesRelativePaths(const char*) const { return false; }
basic_string FileSystemHandler::GetLocalPath(const char*) const { return basic_string(); }
