#include "Runtime/Streaming/ArchiveFileSystem.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/IFile.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Utilities/PathNameUtility.h"

// One open file inside an archive: a node of the archive's directory read through its reader.
class ArchiveReadFile : public IFile
{
public:
    // Takes over one reference of reader and one use of its file.
    ArchiveReadFile(ArchiveStorageReader* reader, uint64_t offset, uint64_t size)
        : m_Reader(reader)
        , m_Offset(offset)
        , m_Size(size)
        , m_Position(0)
    {
    }
    ~ArchiveReadFile() override { Close(); }

    bool IsValid() const { return m_Reader != nullptr; }
    bool Open(FileEntryData&, FilePermission, uint32_t) override { return IsValid(); }

    bool Close() override
    {
        if (m_Reader != nullptr)
        {
            m_Reader->CloseArchiveFile();
            m_Reader->Release();
            m_Reader = nullptr;
        }
        return true;
    }

    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override
    {
        if (actual != nullptr)
            *actual = 0;
        if (m_Reader == nullptr || position > m_Size || m_Offset > UINT64_MAX - position)
            return false;
        const uint64_t count = std::min(size, m_Size - position);
        uint64_t got = 0;
        // Nothing left to read (at the end of the file) reads nothing and succeeds, wherever in
        // the archive's stream the file lies.
        const bool ok = count == 0 || m_Reader->Read(m_Offset + position, count, buffer, &got);
        m_Position = position + (ok ? got : 0);
        if (actual != nullptr)
            *actual = ok ? got : 0;
        return ok;
    }

    bool Read(uint64_t size, void* buffer, uint64_t* actual) override { return ReadAt(m_Position, size, buffer, actual); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* written) override { return NothingWritten(written); }
    bool Write(uint64_t, const void*, uint64_t* written) override { return NothingWritten(written); }

    // The target must lie inside the file: seeking to its end fails.
    bool Seek(int64_t offset, FileOrigin origin) override
    {
        int64_t target = 0;
        bool overflow = false;
        switch (origin)
        {
            case kFileOriginBegin: target = offset; break;
            case kFileOriginCurrent: overflow = __builtin_add_overflow(int64_t(m_Position), offset, &target); break;
            case kFileOriginEnd: overflow = __builtin_sub_overflow(int64_t(m_Size), offset, &target); break;
            default: return false;
        }
        if (overflow || target < 0 || uint64_t(target) >= m_Size)
            return false;
        m_Position = uint64_t(target);
        return true;
    }

    uint64_t GetPosition() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetLength() override { return m_Size; }

private:
    static bool NothingWritten(uint64_t* written)
    {
        if (written != nullptr)
            *written = 0;
        return false;
    }

    ArchiveStorageReader* m_Reader;
    uint64_t m_Offset;
    uint64_t m_Size;
    uint64_t m_Position;
};

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* root)
    : m_Label(label)
    , m_Root(root ? root : "", label)
    , m_Archives(label)
    , m_Entries(label)
{
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    m_Entries.clear();
    for (MountedArchive& archive : m_Archives)
        archive.reader->Release();
    m_Archives.clear();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPoint)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = KESTU_NEW(ArchiveStorageReader, MemLabelIdentifier::File, MemLabelIdentifier::File);
    if (reader->Open(FileEntryData(archivePath), 0, true, true) != 0)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPoint(mountPoint);

    bool added = false;
    {
        MutexLockScope lock(m_Mutex);
        added = std::none_of(m_Archives.begin(), m_Archives.end(),
            [archivePath](const MountedArchive& archive) { return archive.path == archivePath; });
        if (added)
        {
            reader->SetFolder(DeleteLastPathNameComponent(archivePath));
            MountedArchive archive = {basic_string(archivePath, m_Label), reader};
            m_Archives.push_back(archive);
            AddEntries(reader);
        }
    }
    // The archive's file stays closed until a file inside it is opened.
    reader->CloseArchiveFile();
    if (!added)
        reader->Release();
    return added;
}

void ArchiveFileSystem::AddEntries(ArchiveStorageReader* reader)
{
    // The archive's entries in key order; of equal keys the last node counts, and it replaces an
    // entry of an archive mounted before.
    const ArchiveDirectory& directory = reader->GetDirectory();
    dynamic_array<uint32_t> order(MemLabelIdentifier::TempAlloc);
    order.resize_uninitialized(directory.size());
    for (size_t i = 0; i < directory.size(); ++i)
        order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [&directory](uint32_t a, uint32_t b) {
        if (directory[a].path == directory[b].path)
            return a < b;
        return directory[a].path < directory[b].path;
    });
    dynamic_array<Entry> merged(m_Label);
    merged.reserve(m_Entries.size() + directory.size());
    size_t existing = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (i + 1 < order.size() && directory[order[i]].path == directory[order[i + 1]].path)
            continue;
        const ArchiveNode& node = directory[order[i]];
        Entry entry = {basic_string(reader->GetMountPoint().c_str(), m_Label), reader, node.offset, node.size, node.flags};
        entry.key.append(node.path.c_str(), node.path.size());
        while (existing < m_Entries.size() && m_Entries[existing].key < entry.key)
            merged.push_back(m_Entries[existing++]);
        if (existing < m_Entries.size() && m_Entries[existing].key == entry.key)
            ++existing;
        merged.push_back(entry);
    }
    while (existing < m_Entries.size())
        merged.push_back(m_Entries[existing++]);
    m_Entries.swap(merged);
}

basic_string ArchiveFileSystem::MakeKey(const char* path, bool* absolute) const
{
    const char* rest = path != nullptr ? path : "";
    bool prefixed = false;
    if (!m_Root.empty() && strncmp(rest, m_Root.c_str(), m_Root.size()) == 0)
    {
        rest += m_Root.size();
        prefixed = true;
    }
    else
    {
        for (const MountedArchive& archive : m_Archives)
        {
            const basic_string& folder = archive.reader->GetFolder();
            if (!folder.empty() && strncmp(rest, folder.c_str(), folder.size()) == 0)
            {
                rest += folder.size();
                prefixed = true;
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    if (absolute != nullptr)
        *absolute = prefixed;
    return basic_string(rest, MemLabelIdentifier::TempAlloc);
}

size_t ArchiveFileSystem::LowerBound(const basic_string& key) const
{
    return size_t(std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                      [](const Entry& entry, const basic_string& value) { return entry.key < value; }) -
        m_Entries.begin());
}

const ArchiveFileSystem::Entry* ArchiveFileSystem::Find(const basic_string& key) const
{
    const size_t index = LowerBound(key);
    return index < m_Entries.size() && m_Entries[index].key == key ? &m_Entries[index] : nullptr;
}

const ArchiveFileSystem::Entry* ArchiveFileSystem::FindPath(const char* path) const
{
    return Find(MakeKey(path, nullptr));
}

ArchiveReadFile* ArchiveFileSystem::OpenFileOf(FileEntryData& entry) const
{
    return entry.GetOwner() == this ? static_cast<ArchiveReadFile*>(entry.GetHandle()) : nullptr;
}

IFile* ArchiveFileSystem::GetOpenFile(FileEntryData& entry) const
{
    return OpenFileOf(entry);
}

// ---- per file ----

bool ArchiveFileSystem::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    if (mode != kFileRead)
        return false;
    ArchiveStorageReader* reader;
    uint64_t offset, size;
    {
        MutexLockScope lock(m_Mutex);
        const Entry* found = FindPath(entry.GetPath());
        if (found == nullptr)
            return false;
        reader = found->reader;
        reader->AddRef();
        offset = found->offset;
        size = found->size;
    }
    // The archive's file may fail to open again: the file then fails to open too, instead of
    // failing every read later.
    if (!reader->OpenArchiveFile(true))
    {
        reader->Release();
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    ArchiveReadFile* file = KESTU_NEW(ArchiveReadFile, MemLabelIdentifier::File, reader, offset, size);
    entry.SetHandlers(this, this);
    entry.SetHandle(file);
    return true;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    KESTU_DELETE(file, MemLabelIdentifier::File);
    entry.SetHandle(nullptr);
    entry.SetLastError(kFileErrorNone);
    return true;
}

uint64_t ArchiveFileSystem::GetLength(FileEntryData& entry)
{
    if (ArchiveReadFile* file = OpenFileOf(entry))
        return file->GetLength();
    MutexLockScope lock(m_Mutex);
    const Entry* found = FindPath(entry.GetPath());
    return found != nullptr ? found->size : 0;
}

// ---- paths ----

bool ArchiveFileSystem::HandlesPath(const char* path) const
{
    if (path == nullptr)
        return false;
    MutexLockScope lock(m_Mutex);
    if (!m_Root.empty() && strncmp(path, m_Root.c_str(), m_Root.size()) == 0)
        return true;
    for (const MountedArchive& archive : m_Archives)
    {
        const basic_string& folder = archive.reader->GetFolder();
        if (!folder.empty() && strncmp(path, folder.c_str(), folder.size()) == 0)
            return true;
    }
    return false;
}

basic_string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, path ? path : "");
}

bool ArchiveFileSystem::IsAbsolute(const char* path) const
{
    return HandlesPath(path);
}

bool ArchiveFileSystem::GetParentPath(const char* path, basic_string& parent) const
{
    parent = DeleteLastPathNameComponent(path ? path : "");
    MutexLockScope lock(m_Mutex);
    return FindPath(parent.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    const Entry* found = FindPath(entry.GetPath());
    return found != nullptr && (found->flags & ArchiveNodeFlags::DirectoryNode) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    return FindPath(entry.GetPath()) != nullptr;
}

bool ArchiveFileSystem::GetFileLocation(FileEntryData& entry, basic_string& physicalPath, uint64_t& offset, uint64_t& size)
{
    MutexLockScope lock(m_Mutex);
    const Entry* found = FindPath(entry.GetPath());
    if (found == nullptr)
        return false;
    ArchiveNode node;
    node.offset = found->offset;
    node.size = found->size;
    node.flags = found->flags;
    return found->reader->GetNodeFileLocation(node, physicalPath, offset, size);
}

bool ArchiveFileSystem::Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t&, uint32_t flags)
{
    MutexLockScope lock(m_Mutex);
    bool absolute = false;
    basic_string key = MakeKey(entry.GetPath(), &absolute);
    if (!key.empty() && key[key.size() - 1] == '/')
        key.resize(key.size() - 1);

    size_t index = 0;
    if (!key.empty())
    {
        const Entry* folder = Find(key);
        if (folder == nullptr)
            return false;
        index = size_t(folder - m_Entries.begin()) + 1;
    }
    const size_t childrenFrom = key.empty() ? 0 : key.size() + 1;
    for (; index < m_Entries.size(); ++index)
    {
        const Entry& child = m_Entries[index];
        if (!key.empty())
        {
            if (child.key.size() < key.size() || std::memcmp(child.key.c_str(), key.c_str(), key.size()) != 0)
                break;
            // Beside the folder ("a.txt", "ab" for "a"), not in it.
            if (child.key.size() == key.size() || child.key[key.size()] != '/')
                continue;
        }
        if (!recursive && child.key.find('/', childrenFrom) != basic_string::npos)
            continue;
        const basic_string path = absolute ? AppendPathName(child.reader->GetFolder(), child.key) : child.key;
        const basic_string name = GetLastPathNameComponent(path);
        const bool isDirectory = (child.flags & ArchiveNodeFlags::DirectoryNode) != 0;
        if (ShouldSkipEnumeratedEntry(name.c_str(), isDirectory, false, flags))
            continue;
        FileEnumerationRecord& record = result.push_back();
        const size_t length = std::min(path.size(), kMaxPathLength - 1);
        std::memcpy(record.path, path.c_str(), length);
        record.path[length] = '\0';
        record.isDirectory = isDirectory;
    }
    return true;
}

namespace
{
ArchiveFileSystem* CreatePlayerDataArchive(MemLabelId label, const char* dataFolder)
{
    return KESTU_NEW(ArchiveFileSystem, label, label, dataFolder);
}

FileSystemHandler* PlayerDataArchiveHandler(ArchiveFileSystem& archive)
{
    return &archive;
}

bool MountPlayerDataArchive(ArchiveFileSystem& archive, const char* archivePath)
{
    return archive.MountArchive(archivePath, nullptr);
}

void DestroyPlayerDataArchive(ArchiveFileSystem* archive, MemLabelId label)
{
    KESTU_DELETE(archive, label);
}

constexpr PlayerDataArchiveFunctions kPlayerDataArchive = {
    &CreatePlayerDataArchive, &PlayerDataArchiveHandler, &MountPlayerDataArchive, &DestroyPlayerDataArchive};
const bool s_PlayerDataArchiveInstalled = (SetPlayerDataArchiveFunctions(&kPlayerDataArchive), true);
} // namespace
