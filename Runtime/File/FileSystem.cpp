#include "Runtime/File/FileSystem.h"
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystemHandler.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BootConfig.h"

// The files served over HTTP: declared for the boot configuration; nothing in this player reads
// them.
constinit const BootConfig::Parameter<bool> g_HttpFileSystemEnable("http-filesystem-enable", false);
constinit const BootConfig::Parameter<const char*> g_HttpFileSystemPrefix("http-filesystem-prefix", "");
constinit const BootConfig::Parameter<const char*> g_HttpFileSystemApiKey("http-filesystem-apikey", "");
constinit const BootConfig::Parameter<const char*> g_HttpFileSystemPubKey("http-filesystem-pubkey", "");

namespace
{
std::atomic<FileSystem*> s_FileSystem{nullptr};
const PlayerDataArchiveFunctions* s_PlayerDataArchive = nullptr;

// The current directory outlives the file system (it is reset after the file system is gone).
char s_CurrentDirectory[kMaxPathLength];
Mutex s_CurrentDirectoryMutex;

class ReadLockScope
{
public:
    explicit ReadLockScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};
}

void SetPlayerDataArchiveFunctions(const PlayerDataArchiveFunctions* functions)
{
    s_PlayerDataArchive = functions;
}

FileSystem::FileSystem(MemLabelId label)
    : m_Label(label)
    , m_DefaultHandler(nullptr)
    , m_LocalHandler(nullptr)
    , m_ArchiveHandler(nullptr)
    , m_MemoryFileSystem(nullptr)
    , m_Chain(nullptr)
    , m_MountedHandlers(label)
{
    m_LocalHandler = CreatePlatformLocalFileSystemHandler(label);
    m_DefaultHandler = m_LocalHandler;
    m_MemoryFileSystem = KESTU_NEW(MemoryFileSystem, label, label, "mem:/");
}

FileSystem::~FileSystem()
{
    KESTU_DELETE(m_MemoryFileSystem, m_Label);
    m_MemoryFileSystem = nullptr;
    if (m_ArchiveHandler != nullptr)
        s_PlayerDataArchive->destroy(m_ArchiveHandler, m_Label);
    m_ArchiveHandler = nullptr;
    // The chain only refers to the handlers; it is freed with them.
    KESTU_DELETE(m_Chain, m_Label);
    m_Chain = nullptr;
    m_DefaultHandler = nullptr;
    // The local handler may unmount handlers it mounted: the mounted list is still there.
    KESTU_DELETE(m_LocalHandler, m_Label);
    m_LocalHandler = nullptr;
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadLockScope lock(m_Lock);
    for (size_t i = m_MountedHandlers.size(); i-- > 0;)
    {
        if (m_MountedHandlers[i]->HandlesPath(path))
            return m_MountedHandlers[i];
    }
    return m_DefaultHandler;
}

bool FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler* mounted : m_MountedHandlers)
    {
        if (mounted == handler)
            return false;
    }
    m_MountedHandlers.push_back(handler);
    return true;
}

bool FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler** it = m_MountedHandlers.begin(); it != m_MountedHandlers.end(); ++it)
    {
        if (*it == handler)
        {
            m_MountedHandlers.erase(it);
            return true;
        }
    }
    return false;
}

bool FileSystem::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    {
        FileEntryData archive(archivePath);
        if (archive.GetOwner() == nullptr || !archive.GetOwner()->Exists(archive))
            return false;
    }
    if (s_PlayerDataArchive == nullptr)
        return false;
    PrintConsole("Loading player data from %s\n", archivePath);

    MutexLockScope installing(m_Mutex);
    ArchiveFileSystem* archiveHandler;
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        if (m_ArchiveHandler == nullptr)
        {
            m_ArchiveHandler = s_PlayerDataArchive->create(m_Label, dataFolder);
            m_Chain = KESTU_NEW(HandlerChain, m_Label);
            m_Chain->AddHandler(m_LocalHandler);
            m_Chain->AddHandler(s_PlayerDataArchive->asHandler(*m_ArchiveHandler));
            m_DefaultHandler = m_Chain;
        }
        archiveHandler = m_ArchiveHandler;
    }
    if (!s_PlayerDataArchive->mount(*archiveHandler, archivePath))
    {
        PrintConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

basic_string FileSystem::ToAbsolute(const char* path)
{
    FileSystemHandler* local;
    {
        ReadLockScope lock(m_Lock);
        for (size_t i = m_MountedHandlers.size(); i-- > 0;)
        {
            FileSystemHandler* handler = m_MountedHandlers[i];
            if (handler->IsAbsolute(path))
                return basic_string(path);
            if (handler->ResolvesRelativePaths(path))
                return handler->ToAbsolute(path);
        }
        local = m_LocalHandler;
    }
    return local->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    ReadLockScope lock(m_Lock);
    for (size_t i = m_MountedHandlers.size(); i-- > 0;)
    {
        if (m_MountedHandlers[i]->IsAbsolute(path))
            return true;
    }
    return m_LocalHandler->IsAbsolute(path);
}

bool FileSystem::Enumerate(const char* path, EnumerationResult& result, bool recursive, uint32_t flags)
{
    FileEntryData entry(path);
    FileSystemHandler* handler = entry.GetOwner();
    uint64_t totalSize = 0;
    return handler != nullptr && handler->Enumerate(entry, result, recursive, totalSize, flags);
}

basic_string FileSystem::GetLastErrorText() const
{
    return m_LocalHandler->GetLastErrorText();
}

basic_string FileSystem::SetCurrentDirectory(const char* path)
{
    MutexLockScope lock(s_CurrentDirectoryMutex);
    basic_string previous(s_CurrentDirectory);
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    const size_t kept = length < kMaxPathLength ? length : kMaxPathLength - 1;
    memcpy(s_CurrentDirectory, path, kept);
    s_CurrentDirectory[kept] = '\0';
    return previous;
}

basic_string GetCurrentDirectoryPath()
{
    MutexLockScope lock(s_CurrentDirectoryMutex);
    return basic_string(s_CurrentDirectory);
}

void CreateFileSystem()
{
    if (s_FileSystem.load() != nullptr)
        return;
    s_FileSystem.store(KESTU_NEW(FileSystem, MemLabelIdentifier::File, MemLabelIdentifier::File));
}

void DestroyFileSystem()
{
    FileSystem* fileSystem = s_FileSystem.load();
    if (fileSystem == nullptr)
        return;
    // Still reachable while it is torn down: the local handler unmounts what it mounted.
    KESTU_DELETE(fileSystem, MemLabelIdentifier::File);
    s_FileSystem.store(nullptr);
}

FileSystem& GetFileSystem()
{
    return *s_FileSystem.load();
}

FileSystem* GetFileSystemPtr()
{
    return s_FileSystem.load();
}
