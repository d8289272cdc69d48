#include "Runtime/File/MemoryFileSystem.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

// ---- SingleBlockMemoryFileData ----
// Bytes between the length and the capacity are kept zero, so a length that grows again over
// them never shows old contents.

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* memory, uint64_t size, bool takeOwnership)
    : MemoryFileData(label)
    , m_Data(nullptr)
    , m_Length(0)
    , m_Capacity(0)
    , m_Owned(true)
{
    if (memory != nullptr)
    {
        m_Data = static_cast<uint8_t*>(memory);
        m_Length = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (size != 0)
    {
        Reallocate(size);
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Data != nullptr)
        FreeMemory(m_Data, GetMemoryLabel());
}

void SingleBlockMemoryFileData::Reallocate(uint64_t capacity)
{
    uint8_t* data = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(GetMemoryLabel(), size_t(capacity), 16));
    if (m_Length != 0)
        std::memcpy(data, m_Data, size_t(m_Length));
    std::memset(data + m_Length, 0, size_t(capacity - m_Length));
    if (m_Owned && m_Data != nullptr)
        FreeMemory(m_Data, GetMemoryLabel());
    m_Data = data;
    m_Capacity = capacity;
    m_Owned = true;
}

bool SingleBlockMemoryFileData::Lock(void*& view)
{
    m_Mutex.Lock();
    view = m_Length != 0 ? m_Data : nullptr;
    return true;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    MutexLockScope lock(m_Mutex);
    if (position > m_Length)
        return 0;
    const uint64_t count = size < m_Length - position ? size : m_Length - position;
    if (count != 0)
        std::memcpy(destination, m_Data + position, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    MutexLockScope lock(m_Mutex);
    uint64_t count = size;
    if (!m_Owned)
    {
        // Borrowed memory never grows.
        if (position >= m_Capacity)
            return 0;
        if (count > m_Capacity - position)
            count = m_Capacity - position;
    }
    else
    {
        if (size > UINT64_MAX - position)
            return 0;
        if (position + size > m_Capacity)
            Reallocate(position + size);
    }
    if (count != 0)
        std::memcpy(m_Data + position, source, size_t(count));
    if (position + count > m_Length)
        m_Length = position + count;
    return count;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    MutexLockScope lock(m_Mutex);
    if (length > m_Capacity)
        Reallocate(length > m_Capacity * 2 ? length : m_Capacity * 2);
    else if (length < m_Length)
        std::memset(m_Data + length, 0, size_t(m_Length - length));
    m_Length = length;
}

uint64_t SingleBlockMemoryFileData::GetLength()
{
    MutexLockScope lock(m_Mutex);
    return m_Length;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    MutexLockScope lock(m_Mutex);
    SingleBlockMemoryFileData* clone = KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File,
        nullptr, m_Length, false);
    clone->Write(0, m_Length, m_Data);
    return clone;
}

// ---- MultiBlocksMemoryFileData ----
// Blocks are zero-filled when made and their part beyond the length is cleared when the length
// shrinks, so everything past the length reads as zeros.

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label)
    , m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize)
    , m_Blocks(label)
    , m_Length(0)
{
    m_Blocks.reserve(64, true);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    ResizeTable(0);
}

void MultiBlocksMemoryFileData::ResizeTable(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            FreeMemory(m_Blocks[i], GetMemoryLabel());
    }
    m_Blocks.resize_initialized(count, nullptr);
}

bool MultiBlocksMemoryFileData::Lock(void*& view)
{
    m_Mutex.Lock();
    view = nullptr;
    if (m_Length == 0)
        return true;
    if (m_Length <= m_BlockSize)
    {
        // A length set without writing leaves the block unmade: the view still holds the bytes.
        if (m_Blocks[0] == nullptr)
        {
            m_Blocks[0] = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(GetMemoryLabel(), size_t(m_BlockSize), 16));
            std::memset(m_Blocks[0], 0, size_t(m_BlockSize));
        }
        view = m_Blocks[0];
        return true;
    }
    view = KESTU_MALLOC_ALIGNED(GetMemoryLabel(), size_t(m_Length), 16);
    ReadLocked(0, m_Length, view);
    return true;
}

void MultiBlocksMemoryFileData::Unlock(void* view)
{
    if (view != nullptr && (m_Blocks.empty() || view != m_Blocks[0]))
        FreeMemory(view, GetMemoryLabel());
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::ReadLocked(uint64_t position, uint64_t size, void* destination)
{
    if (position > m_Length)
        return 0;
    const uint64_t count = size < m_Length - position ? size : m_Length - position;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count)
    {
        const uint64_t at = position + done;
        const size_t block = size_t(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        uint64_t part = m_BlockSize - offset;
        if (part > count - done)
            part = count - done;
        if (block < m_Blocks.size() && m_Blocks[block] != nullptr)
            std::memcpy(out + done, m_Blocks[block] + offset, size_t(part));
        else
            std::memset(out + done, 0, size_t(part));
        done += part;
    }
    return count;
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    MutexLockScope lock(m_Mutex);
    return ReadLocked(position, size, destination);
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    MutexLockScope lock(m_Mutex);
    if (size > UINT64_MAX - position)
        return 0;
    const uint64_t end = position + size;
    const size_t needed = size_t(end / m_BlockSize + 1);
    if (needed > m_Blocks.size())
        ResizeTable(needed);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t at = position + done;
        const size_t block = size_t(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        uint64_t part = m_BlockSize - offset;
        if (part > size - done)
            part = size - done;
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(GetMemoryLabel(), size_t(m_BlockSize), 16));
            std::memset(m_Blocks[block], 0, size_t(m_BlockSize));
        }
        std::memcpy(m_Blocks[block] + offset, in + done, size_t(part));
        done += part;
    }
    if (end > m_Length)
        m_Length = end;
    return size;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    MutexLockScope lock(m_Mutex);
    ResizeTable(size_t(length / m_BlockSize + 1));
    if (length < m_Length)
    {
        uint8_t* last = m_Blocks[size_t(length / m_BlockSize)];
        const uint64_t offset = length % m_BlockSize;
        if (last != nullptr)
            std::memset(last + offset, 0, size_t(m_BlockSize - offset));
    }
    m_Length = length;
}

uint64_t MultiBlocksMemoryFileData::GetLength()
{
    MutexLockScope lock(m_Mutex);
    return m_Length;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    MutexLockScope lock(m_Mutex);
    MultiBlocksMemoryFileData* clone = KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File,
        m_BlockSize);
    clone->m_Blocks.resize_initialized(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        clone->m_Blocks[i] = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::File, size_t(m_BlockSize), 16));
        std::memcpy(clone->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    clone->m_Length = m_Length;
    return clone;
}

// ---- MemoryFile ----

bool OpenMemoryFileForReading(FileAccessor& accessor, MemoryFileData* data, MemLabelId label)
{
    MemoryFile* file = KESTU_NEW(MemoryFile, label, label, data, kFileRead);
    return accessor.OpenEntry(CreateIFileAdapterEntry(label, file, true), kFileRead, 0);
}

bool OpenMemoryFileForReading(FileAccessor& accessor, const void* bytes, size_t size, MemLabelId label)
{
    SingleBlockMemoryFileData* data = KESTU_NEW(SingleBlockMemoryFileData, label, label, const_cast<void*>(bytes), size, false);
    const bool opened = OpenMemoryFileForReading(accessor, data, label);
    data->Release();
    return opened;
}

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, FilePermission mode)
    : m_Data(data)
    , m_Mode(mode)
    , m_Position(0)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = KESTU_NEW(MultiBlocksMemoryFileData, label, label);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Open(FileEntryData&, FilePermission, uint32_t)
{
    return IsValid();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    if (actual)
        *actual = 0;
    if (m_Data == nullptr || (m_Mode != kFileRead && m_Mode != kFileReadWrite))
        return false;
    const uint64_t count = m_Data->Read(position, size, buffer);
    if (actual)
        *actual = count;
    if (count > 0)
    {
        m_Position = position + count;
        return true;
    }
    return position <= m_Data->GetLength();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* actual)
{
    return ReadAt(m_Position, size, buffer, actual);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (written)
        *written = 0;
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    const uint64_t count = m_Data->Write(position, size, data);
    m_Position = position + count;
    if (written)
        *written = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* written)
{
    return WriteAt(m_Position, size, data, written);
}

bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    const uint64_t length = GetLength();
    int64_t target;
    switch (origin)
    {
        case kFileOriginBegin: target = offset; break;
        case kFileOriginCurrent: target = int64_t(m_Position) + offset; break;
        case kFileOriginEnd: target = int64_t(length) - offset; break;
        default: return false;
    }
    if (target < 0 || uint64_t(target) > length)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::GetLength()
{
    return m_Data != nullptr ? m_Data->GetLength() : 0;
}

// ---- MemoryFileSystem ----

struct MemoryFileNode
{
    enum : uint32_t
    {
        kIdle = 8,
        kOpenForReading = 1,
        kOpenForWriting = 2,
    };

    explicit MemoryFileNode(const basic_string& entryKey)
        : key(entryKey, MemLabelIdentifier::File)
        , data(nullptr)
        , state(kIdle)
        , attributes(0)
        , shared(false)
        , name(MemLabelIdentifier::String)
        , openCount(0)
    {
    }

    basic_string key;
    MemoryFileData* data; // null for a folder
    DateTime date;        // always the zero date
    uint32_t state;
    uint32_t attributes;
    bool shared; // the target of a copy that still shares the source's bytes
    basic_string name; // the path as given when its letter case differs from the key
    uint32_t openCount; // files opened over the entry and not yet closed
};

namespace
{
// The part of a path behind the root (or behind its leading '/' when the root does not occur),
// less one trailing '/'.
basic_string RootRelativePath(const char* path, const basic_string& root)
{
    const char* rest = SkipPathPrefix(path, root.c_str(), root.size(), false);
    size_t length = std::strlen(rest);
    if (length != 0 && rest[length - 1] == '/')
        --length;
    return basic_string(rest, length, MemLabelIdentifier::TempAlloc);
}

inline MemoryFile* OpenMemoryFileOf(FileEntryData& entry)
{
    return static_cast<MemoryFile*>(entry.GetHandle());
}

// The key lies inside the folder: it continues the folder key with '/' (every key lies inside
// the root's empty key).
bool IsBelow(const basic_string& key, const basic_string& folder)
{
    if (folder.empty())
        return !key.empty();
    return key.size() > folder.size() && key[folder.size()] == '/' && std::memcmp(key.data(), folder.data(), folder.size()) == 0;
}
} // namespace

MemoryFileSystem::MemoryFileSystem(MemLabelId label, const char* root)
    : m_Entries(label)
    , m_Root(root ? root : "", label)
{
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
    m_Entries.push_back(KESTU_NEW(MemoryFileNode, MemLabelIdentifier::File, basic_string()));
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (MemoryFileNode* node : m_Entries)
    {
        if (node->data != nullptr)
            node->data->Release();
        KESTU_DELETE(node, MemLabelIdentifier::File);
    }
}

basic_string MemoryFileSystem::MakeKey(const char* path) const
{
    basic_string key = RootRelativePath(path ? path : "", m_Root);
    ToLowerInPlace(key);
    return key;
}

size_t MemoryFileSystem::LowerBound(const basic_string& key) const
{
    size_t low = 0, high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (m_Entries[middle]->key < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

MemoryFileNode* MemoryFileSystem::Find(const basic_string& key) const
{
    const size_t index = LowerBound(key);
    return index < m_Entries.size() && m_Entries[index]->key == key ? m_Entries[index] : nullptr;
}

MemoryFileNode* MemoryFileSystem::FindOrCreate(const char* path, bool asFolder)
{
    const basic_string relative = RootRelativePath(path, m_Root);
    basic_string key = relative;
    ToLowerInPlace(key);
    const size_t index = LowerBound(key);
    if (index < m_Entries.size() && m_Entries[index]->key == key)
        return m_Entries[index];
    MemoryFileNode* node = KESTU_NEW(MemoryFileNode, MemLabelIdentifier::File, key);
    if (!asFolder)
        node->data = KESTU_NEW(MultiBlocksMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File);
    if (!(relative == key))
        node->name.assign(relative.c_str(), relative.size());
    m_Entries.insert(m_Entries.begin() + index, node);
    return node;
}

void MemoryFileSystem::Remove(size_t index)
{
    MemoryFileNode* node = m_Entries[index];
    if (node->data != nullptr)
        node->data->Release();
    KESTU_DELETE(node, MemLabelIdentifier::File);
    m_Entries.erase(m_Entries.begin() + index);
}

void MemoryFileSystem::CollectBelow(const basic_string& key, bool recursive, dynamic_array<size_t>& indices) const
{
    size_t index = key.empty() ? 0 : LowerBound(key);
    if (index < m_Entries.size() && m_Entries[index]->key == key)
        ++index;
    for (; index < m_Entries.size(); ++index)
    {
        const basic_string& candidate = m_Entries[index]->key;
        if (!key.empty() && (candidate.size() < key.size() || std::memcmp(candidate.data(), key.data(), key.size()) != 0))
            break;
        if (!IsBelow(candidate, key))
            continue; // beside the folder ("a.txt" next to "a"), not in it
        if (!recursive)
        {
            const size_t from = key.empty() ? 0 : key.size() + 1;
            if (candidate.find('/', from) != basic_string::npos)
                continue;
        }
        indices.push_back(index);
    }
}

bool MemoryFileSystem::Open(FileEntryData& entry, FilePermission mode, uint32_t)
{
    if (uint32_t(mode) > uint32_t(kFileAppend))
        return false;
    MemoryFile* file = nullptr;
    MemoryFileNode* node = nullptr;
    {
        MutexLockScope lock(m_Mutex);
        if (mode == kFileRead)
        {
            node = Find(MakeKey(entry.GetPath()));
            if (node == nullptr || (node->data != nullptr && node->state == MemoryFileNode::kOpenForWriting))
                return false;
            node->state = MemoryFileNode::kOpenForReading;
            // A folder has no bytes: it opens as an empty file of its own.
            file = KESTU_NEW(MemoryFile, MemLabelIdentifier::File, MemLabelIdentifier::File, node->data, kFileRead);
        }
        else
        {
            if (entry.IsPathTruncated())
                return false;
            node = FindOrCreate(entry.GetPath(), false);
            if (node->data == nullptr || node->state == MemoryFileNode::kOpenForWriting)
                return false;
            if (node->shared)
            {
                MemoryFileData* clone = node->data->Clone();
                node->data->Release();
                node->data = clone;
                node->shared = false;
            }
            node->state = MemoryFileNode::kOpenForWriting;
            file = KESTU_NEW(MemoryFile, MemLabelIdentifier::File, MemLabelIdentifier::File, node->data, mode);
            if (mode == kFileWrite)
                file->SetLength(0);
            else if (mode == kFileAppend && !file->Seek(0, kFileOriginEnd))
                file->Close();
        }
        if (file->IsValid())
            ++node->openCount;
    }
    if (!file->IsValid())
    {
        KESTU_DELETE(file, MemLabelIdentifier::File);
        entry.SetLastError(kFileErrorOther);
        return false;
    }
    entry.SetHandle(file);
    entry.SetHandlers(this, this);
    return true;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* file = OpenMemoryFileOf(entry);
    KESTU_DELETE(file, MemLabelIdentifier::File);
    entry.SetHandle(nullptr);
    entry.SetLastError(kFileErrorNone);
    if (file == nullptr)
        return true;
    MutexLockScope lock(m_Mutex);
    // Idle once the last file opened over the entry is closed. (Counting open files rather than
    // references to the bytes: the target of a copy also holds them.)
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    if (node != nullptr && node->openCount > 0 && --node->openCount == 0)
        node->state = MemoryFileNode::kIdle;
    return true;
}

uint64_t MemoryFileSystem::GetLength(FileEntryData& entry)
{
    MemoryFile* file = OpenMemoryFileOf(entry);
    if (file != nullptr)
        return file->GetLength();
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    return node != nullptr && node->data != nullptr ? node->data->GetLength() : 0;
}

bool MemoryFileSystem::HandlesPath(const char* path) const
{
    return path != nullptr && !m_Root.empty() && std::strstr(path, m_Root.c_str()) != nullptr;
}

basic_string MemoryFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, basic_string_ref(path ? path : "", path ? std::strlen(path) : 0));
}

bool MemoryFileSystem::IsAbsolute(const char* path) const
{
    return path != nullptr && !m_Root.empty() && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::GetParentPath(const char* path, basic_string& parent) const
{
    parent = DeleteLastPathNameComponent(basic_string_ref(path, std::strlen(path)));
    MutexLockScope lock(m_Mutex);
    return Find(MakeKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path) const
{
    return FindFileNameInPath(path);
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::IsFlagSet(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    return node != nullptr && (node->attributes & 4) != 0;
}

bool MemoryFileSystem::IsSymLink(FileEntryData&)
{
    return false;
}

DateTime MemoryFileSystem::GetLastModificationDate(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    return node != nullptr ? node->date : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    return node != nullptr && node->data != nullptr && node->state == MemoryFileNode::kOpenForWriting;
}

bool MemoryFileSystem::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* node = Find(MakeKey(entry.GetPath()));
    if (node == nullptr)
        return false;
    node->attributes = (node->attributes & ~mask) | flags;
    return true;
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    if (entry.IsPathTruncated())
        return false;
    MutexLockScope lock(m_Mutex);
    if (Find(MakeKey(entry.GetPath())) != nullptr)
        return false;
    FindOrCreate(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateAsDir(FileEntryData& entry)
{
    if (entry.IsPathTruncated())
        return false;
    const char* path = entry.GetPath();
    if (path[0] == '/' && path[1] != '\0' && path[1] != '/')
        ++path;
    MutexLockScope lock(m_Mutex);
    if (Find(MakeKey(path)) != nullptr)
    {
        entry.SetLastError(kFileErrorAlreadyExists);
        return false;
    }
    FindOrCreate(path, true);
    entry.SetLastError(kFileErrorNone);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const basic_string key = MakeKey(entry.GetPath());
    if (key.empty())
        return false;
    MutexLockScope lock(m_Mutex);
    const size_t index = LowerBound(key);
    if (index >= m_Entries.size() || !(m_Entries[index]->key == key))
        return false;
    if (m_Entries[index]->data != nullptr)
    {
        Remove(index);
        return true;
    }
    dynamic_array<size_t> below(MemLabelIdentifier::TempAlloc);
    CollectBelow(key, true, below);
    if (!below.empty() && !recursive)
        return false;
    // Later entries first, so the indices collected stay valid.
    for (size_t i = below.size(); i-- > 0;)
        Remove(below[i]);
    Remove(index);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::GetRealPath(FileEntryData&, FileEntryData&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntryData&, FileLockOperation)
{
    MutexLockScope lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    if (to.IsPathTruncated())
        return false;
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* source = Find(MakeKey(from.GetPath()));
    if (source == nullptr || source->data == nullptr || source->state == MemoryFileNode::kOpenForWriting)
        return false;
    MemoryFileNode* target = FindOrCreate(to.GetPath(), true);
    if (target->data != source->data)
    {
        if (target->data != nullptr)
            target->data->Release();
        target->data = source->data;
        target->data->AddRef();
    }
    target->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    const basic_string sourceKey = MakeKey(from.GetPath());
    if (sourceKey.empty() || to.IsPathTruncated())
        return false;
    const basic_string targetKey = MakeKey(to.GetPath());
    MutexLockScope lock(m_Mutex);
    MemoryFileNode* source = Find(sourceKey);
    MemoryFileNode* target = Find(targetKey);
    if (source == nullptr || targetKey == sourceKey)
        return false;
    if (target != nullptr && (target->data == nullptr || target->state == MemoryFileNode::kOpenForWriting))
        return false;

    // The entries to move, by key: the source, then everything below a folder source.
    dynamic_array<basic_string> keys(MemLabelIdentifier::TempAlloc);
    keys.push_back(sourceKey);
    if (source->data == nullptr)
    {
        dynamic_array<size_t> below(MemLabelIdentifier::TempAlloc);
        CollectBelow(sourceKey, true, below);
        for (size_t index : below)
        {
            const MemoryFileNode* node = m_Entries[index];
            if (node->data != nullptr && node->state == MemoryFileNode::kOpenForWriting)
                return false;
            keys.push_back(node->key);
        }
    }

    const basic_string targetPath(to.GetPath(), MemLabelIdentifier::TempAlloc);
    for (const basic_string& key : keys)
    {
        MemoryFileNode* old = Find(key);
        if (old == nullptr)
            continue;
        // The part of the entry's own path (letter case kept) behind the source.
        const basic_string& path = old->name.empty() ? old->key : old->name;
        const basic_string_ref rest(path.c_str() + sourceKey.size(), path.size() - sourceKey.size());
        const basic_string newPath = rest.size() != 0 ? AppendPathName(targetPath, rest) : targetPath;
        MemoryFileNode* moved = Find(MakeKey(newPath.c_str()));
        if (moved != nullptr)
        {
            if (moved->data != nullptr)
                moved->data->Release();
            moved->data = nullptr;
            moved->shared = false;
        }
        else
        {
            moved = FindOrCreate(newPath.c_str(), true);
        }
        moved->data = old->data;
        moved->date = old->date;
        moved->attributes = old->attributes;
        moved->shared = old->shared;
        old->data = nullptr;
        Remove(LowerBound(key));
    }
    return true;
}

bool MemoryFileSystem::ExistsForWrite(FileEntryData&, uint32_t)
{
    return false;
}

bool MemoryFileSystem::GetFileLocation(FileEntryData&, basic_string&, uint64_t&, uint64_t&)
{
    return false;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, EnumerationResult& result, bool recursive, uint64_t&, uint32_t flags)
{
    const char* path = entry.GetPath();
    const bool fromRoot = IsAbsolute(path);
    const basic_string key = MakeKey(path);
    MutexLockScope lock(m_Mutex);
    if (!key.empty() && Find(key) == nullptr)
        return false;
    dynamic_array<size_t> listed(MemLabelIdentifier::TempAlloc);
    CollectBelow(key, recursive, listed);
    for (size_t index : listed)
    {
        const MemoryFileNode* node = m_Entries[index];
        const basic_string& name = node->name.empty() ? node->key : node->name;
        basic_string listedPath(MemLabelIdentifier::TempAlloc);
        if (fromRoot)
        {
            listedPath.append(m_Root);
            listedPath.append("/");
        }
        listedPath.append(name);
        const bool isDirectory = node->data == nullptr;
        if (ShouldSkipEnumeratedEntry(GetFileName(listedPath.c_str()), isDirectory, false, flags))
            continue;
        FileEnumerationRecord& record = result.push_back();
        StrNCpySafe(record.path, listedPath.c_str(), sizeof(record.path), listedPath.size());
        record.modificationDate = node->date;
        record.isDirectory = isDirectory;
        record.isSymLink = false;
        record.isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Touch(FileEntryData&)
{
    MutexLockScope lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    MutexLockScope lock(m_Mutex);
    return Find(MakeKey(entry.GetPath())) != nullptr;
}
