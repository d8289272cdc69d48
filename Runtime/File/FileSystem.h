// The process-wide file system: chooses the handler that serves each path. Mounted handlers are
// asked newest first; the default handler (the local one, or the chain of local and player data
// archive once that is installed) serves the rest.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/BootConfig.h"

class FileSystemHandler;
class LocalFileSystemHandler;
class ArchiveFileSystem;
class MemoryFileSystem;
class HandlerChain;
class EnumerationResult;

// The player data archive's handler (ArchiveFileSystem) reads archives, which sit above the file
// system: it installs how one is made for a data folder, how the chain reaches it as a handler, how
// it mounts an archive and how it is freed. None installed: no archive installs.
struct PlayerDataArchiveFunctions
{
    ArchiveFileSystem* (*create)(MemLabelId label, const char* dataFolder);
    FileSystemHandler* (*asHandler)(ArchiveFileSystem& archive);
    bool (*mount)(ArchiveFileSystem& archive, const char* archivePath);
    void (*destroy)(ArchiveFileSystem* archive, MemLabelId label);
};
void SetPlayerDataArchiveFunctions(const PlayerDataArchiveFunctions* functions);

class FileSystem
{
public:
    explicit FileSystem(MemLabelId label);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    FileSystemHandler* FindHandler(const char* path);
    bool MountHandler(FileSystemHandler* handler);
    bool UnmountHandler(FileSystemHandler* handler);

    // Serves the data folder from the archive first and from disk second ("Loading player data
    // from %s"; "Failed to install Player data archive: %s!" when the archive cannot be mounted).
    // False without a message when the archive does not exist.
    bool InstallPlayerDataArchive(const char* dataFolder, const char* archivePath);

    // Newest handler first; code outside the file system asks PathToAbsolute.
    basic_string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);
    bool Enumerate(const char* path, EnumerationResult& result, bool recursive, uint32_t flags);

    LocalFileSystemHandler* GetLocalHandler() const { return m_LocalHandler; }
    ArchiveFileSystem* GetPlayerDataArchive() const { return m_ArchiveHandler; }
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    basic_string GetLastErrorText() const;

    // Sets the process-wide current directory and returns the previous one.
    static basic_string SetCurrentDirectory(const char* path);

private:
    MemLabelId m_Label;
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    ArchiveFileSystem* m_ArchiveHandler;
    MemoryFileSystem* m_MemoryFileSystem;
    HandlerChain* m_Chain;
    dynamic_array<FileSystemHandler*> m_MountedHandlers;
    ReadWriteLock m_Lock;
    Mutex m_Mutex;
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem& GetFileSystem();
// Null before CreateFileSystem and after DestroyFileSystem.
FileSystem* GetFileSystemPtr();

// The engine's current directory: relative paths resolve against it.
basic_string GetCurrentDirectoryPath();

// The local handler of the platform, created by the file system (label File).
LocalFileSystemHandler* CreatePlatformLocalFileSystemHandler(MemLabelId label);

// Boot options of files served over HTTP; declared, no reader.
extern const BootConfig::Parameter<bool> g_HttpFileSystemEnable;
extern const BootConfig::Parameter<const char*> g_HttpFileSystemPrefix;
extern const BootConfig::Parameter<const char*> g_HttpFileSystemApiKey;
extern const BootConfig::Parameter<const char*> g_HttpFileSystemPubKey;
