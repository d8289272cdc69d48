#include "Runtime/File/FileUtilities.h"
#include <cstring>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

basic_string PathToAbsolute(const char* path)
{
    FileSystem* fileSystem = GetFileSystemPtr();
    return fileSystem ? fileSystem->ToAbsolute(path) : basic_string(path ? path : "");
}

bool PathIsAbsolute(const char* path)
{
    FileSystem* fileSystem = GetFileSystemPtr();
    return fileSystem != nullptr && fileSystem->IsAbsolute(path);
}

bool IsDirectoryCreated(const char* path)
{
    FileEntryData entry(PathToAbsolute(path).c_str());
    return entry.IsDirectoryAndExists();
}

bool FileExistsAtPath(const char* path)
{
    FileEntryData entry(PathToAbsolute(path).c_str());
    if (entry.IsDirectory())
        return false;
    return entry.Exists();
}

uint64_t GetFileLengthAtPath(const char* path)
{
    FileEntryData entry(PathToAbsolute(path).c_str());
    return entry.GetLength();
}

bool IsFileLockedAtPath(const char* path)
{
    FileEntryData entry(path);
    return entry.IsLocked();
}

bool ReadFromFileAtPath(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFileRead, 0))
        return false;
    uint64_t actual = 0;
    return accessor.ReadAt(position, size, buffer, &actual);
}

bool CreateDirectory(const char* path)
{
    const basic_string absolute = PathToAbsolute(path);
    FileEntryData entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDir())
        return true;
    if (entry.GetLastError() == kFileErrorAlreadyExists && entry.IsDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystemPtr();
    const basic_string errorText = fileSystem ? fileSystem->GetLastErrorText() : basic_string();
    const basic_string current = GetCurrentDirectoryPath();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(), current.c_str());
    return false;
}

bool CreateDirectoryRecursive(const char* path)
{
    if (path != nullptr && path[0] != '\0')
    {
        const char* lastSlash = strrchr(path, '/');
        if (lastSlash != nullptr && lastSlash != path)
        {
            const basic_string parent(path, size_t(lastSlash - path), MemLabelIdentifier::TempAlloc);
            if (!IsDirectoryCreated(parent.c_str()) && !CreateDirectoryRecursive(parent.c_str()))
                return false;
        }
    }
    return CreateDirectory(path);
}

bool GetFolderContentsAtPath(const char* path, uint32_t flags, std::set<basic_string>& contents, int32_t mode,
    const char* base, bool* listingFailed)
{
    const basic_string absolute = PathToAbsolute(path);
    EnumerationResult listed(MemLabelIdentifier::DynamicArray);
    FileSystem* fileSystem = GetFileSystemPtr();
    const bool listedOk = fileSystem != nullptr && fileSystem->Enumerate(absolute.c_str(), listed, false, flags);
    if (listingFailed != nullptr)
        *listingFailed = !listedOk;

    const basic_string current = GetCurrentDirectoryPath();
    const char* prefix = mode == kFolderContentsRelativeToBase ? (base ? base : "") : current.c_str();
    const size_t prefixLength = strlen(prefix);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const char* fullPath = listed[i].path;
        switch (mode)
        {
            case kFolderContentsRelativeToCurrent:
            case kFolderContentsRelativeToBase:
                // Without a prefix the path stays whole: skipping its leading '/' alone would
                // turn it into a relative path.
                contents.insert(basic_string(prefixLength != 0 ? SkipPathPrefix(fullPath, prefix, prefixLength, true) : fullPath));
                break;
            case kFolderContentsFullPath:
                contents.insert(basic_string(fullPath));
                break;
            default:
                break;
        }
    }
    return true;
}

bool GetFolderContentsAtPathNoFilter(const char* path, std::set<basic_string>& contents, int32_t mode,
    const char* base, bool* listingFailed)
{
    return GetFolderContentsAtPath(path, 0, contents, mode, base, listingFailed);
}

void ResetWorkingDirectory()
{
    FileSystem::SetCurrentDirectory("");
}
