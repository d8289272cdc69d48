// Path-level helpers: each resolves a path through the file system and answers one question or
// does one thing. Safe to call from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/Utilities/BasicString.h"

// The path made absolute by the file system (FileSystem::ToAbsolute); unchanged while there is
// no file system.
basic_string PathToAbsolute(const char* path);
bool PathIsAbsolute(const char* path);
bool IsDirectoryCreated(const char* path);
// False for a directory.
bool FileExistsAtPath(const char* path);
uint64_t GetFileLengthAtPath(const char* path);
bool IsFileLockedAtPath(const char* path);
// Opens for reading, reads size bytes at position, closes. True when open and read worked.
bool ReadFromFileAtPath(const char* path, void* buffer, uint64_t position, uint64_t size);

// Creates the last component of the path (a missing parent fails, with a console message).
// True when the directory exists afterwards.
bool CreateDirectory(const char* path);
// Creates every missing directory of the path, parents first. False when any step fails.
bool CreateDirectoryRecursive(const char* path);

// What GetFolderContentsAtPath puts into the set.
enum FolderContentsMode : int32_t
{
    kFolderContentsRelativeToCurrent = 0, // without the current directory in front
    kFolderContentsRelativeToBase = 1,    // without base in front
    kFolderContentsFullPath = 2,
};

// Lists the folder (not recursively, with the enumeration filter flags) into the set. Answers
// true also when the folder cannot be listed; callers that must tell an empty folder from an
// unlistable one pass listingFailed.
bool GetFolderContentsAtPath(const char* path, uint32_t flags, std::set<basic_string>& contents, int32_t mode,
    const char* base, bool* listingFailed = nullptr);
bool GetFolderContentsAtPathNoFilter(const char* path, std::set<basic_string>& contents, int32_t mode,
    const char* base, bool* listingFailed = nullptr);

// Clears the file system's current directory (FileSystem::SetCurrentDirectory sets it).
void ResetWorkingDirectory();
