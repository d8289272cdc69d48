#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/BoundedRead.h"
#include <cstdio>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
constexpr int32_t kMonoBehaviourClass = 114;
// A class whose records without a script hash always read through the stored tree.
constexpr int32_t kAlwaysTolerantClassID = 2089858483;
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFull;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Smallest possible sizes of the metadata's list entries: a count whose entries cannot fit in
// the rest of the metadata is refused before anything is sized with it.
uint64_t MinimumTypeRecordSize(int32_t version, bool hasTypeTrees)
{
    uint64_t size = 4;
    if (version >= 16)
        size += 1;
    if (version >= 17)
        size += 2;
    if (version >= 13)
        size += 16;
    if (hasTypeTrees)
    {
        if (version == 10 || version >= 12)
            size += 8 + sizeof(TypeTreeNode);
        else
            size += 2 + 4 + (version == 2 ? 4 : 0) + (version != 3 ? 8 : 0) + 4 + 4 + 4;
    }
    return size;
}

uint64_t MinimumObjectEntrySize(int32_t version)
{
    uint64_t size = (version >= 14 ? 8 : 4) + 12;
    if (version < 16)
        size += 2;
    if (version <= 16)
        size += 2; // the skipped field before 11, the script type index from 11
    if (version == 15 || version == 16)
        size += 1;
    return size;
}

uint64_t MinimumScriptTypeSize(int32_t version)
{
    return version >= 14 ? 12 : 8;
}

uint64_t MinimumExternalSize(int32_t version)
{
    uint64_t size = 1;
    if (version >= 6)
        size += 1;
    if (version >= 5)
        size += 20;
    return size;
}
}

// The bounded cursor over the metadata block: every read checks the end first.
struct SerializedFile::MetadataCursor
{
    const uint8_t* begin;
    const uint8_t* position;
    const uint8_t* end;

    uint64_t Remaining() const { return uint64_t(end - position); }

    template<bool kSwap, typename T>
    bool Read(T& value)
    {
        return ReadBounded<kSwap>(position, end, value);
    }

    template<bool kSwap>
    bool ReadHash(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
        {
            if (!Read<kSwap>(word))
                return false;
        }
        return true;
    }

    bool Skip(uint64_t count)
    {
        if (Remaining() < count)
            return false;
        position += count;
        return true;
    }

    // Padding to a multiple of 4 counted from the first byte of the metadata block.
    bool Align4()
    {
        const uint64_t offset = uint64_t(position - begin);
        return Skip(((offset + 3) & ~uint64_t(3)) - offset);
    }

    // A NUL-terminated string; one that runs to the end of the metadata fails it.
    bool ReadString(const char*& text, size_t& length)
    {
        return ReadCString(position, end, text, length);
    }

    template<bool kSwap>
    bool ReadPathID(int32_t version, int64_t& pathID)
    {
        if (version < 14)
        {
            int32_t narrow = 0;
            if (!Read<kSwap>(narrow))
                return false;
            pathID = narrow;
            return true;
        }
        return Align4() && Read<kSwap>(pathID);
    }

    // The count is refused when negative or when its entries cannot fit in what is left.
    template<bool kSwap>
    bool ReadCount(int32_t& count, uint64_t minimumEntrySize)
    {
        if (!Read<kSwap>(count) || count < 0)
            return false;
        return uint64_t(count) <= Remaining() / minimumEntrySize;
    }
};

const TypeRecord* FindTypeOrPlaceholder(int32_t classID)
{
    if (classID == -1)
        return nullptr;
    const TypeRecord* type = FindTypeByClassID(classID);
    return type != nullptr ? type : FindOrCreateUnregisteredType(classID);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

SerializedFile::SerializedFile(MemLabelId label)
    : m_Types(MemLabelIdentifier::Serialization)
    , m_MemLabel(label)
    , m_StartOffset(0)
    , m_ReadableLength(0)
    , m_Objects(MemLabelIdentifier::Serialization)
    , m_IsBigEndian(0)
    , m_Options(0)
    , m_HasTypeTrees(0)
    , m_TargetPlatform(-2)
    , m_ScriptTypes(MemLabelIdentifier::Serialization)
    , m_ExternalBlocks(MemLabelIdentifier::Serialization)
    , m_ExternalCount(0)
    , m_Reader(nullptr)
    , m_RefCount(1)
{
    for (ResourceImage*& image : m_ResourceImages)
        image = nullptr;
}

SerializedFile::~SerializedFile()
{
    if (m_Reader != nullptr)
    {
        m_Reader->~CacheReaderBase();
        KESTU_FREE(m_MemLabel, m_Reader);
    }
    for (ResourceImage*& image : m_ResourceImages)
    {
        KESTU_DELETE(image, MemLabelIdentifier::File);
        image = nullptr;
    }
    ClearExternals();
    for (SerializedType& type : m_Types)
    {
        if (type.m_OwnsOldType != 0)
            KESTU_DELETE(type.m_OldType, MemLabelIdentifier::TypeTree);
    }
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KESTU_DELETE(this, MemLabelIdentifier::Serialization);
}

// ---------------------------------------------------------------------------------------------
// Externals

const FileIdentifier& SerializedFile::GetExternal(size_t index) const
{
    return m_ExternalBlocks[index / kExternalsPerBlock][index % kExternalsPerBlock];
}

FileIdentifier& SerializedFile::AppendExternal()
{
    if (m_ExternalCount == m_ExternalBlocks.size() * kExternalsPerBlock)
    {
        void* block = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Serialization, sizeof(FileIdentifier) * kExternalsPerBlock, alignof(FileIdentifier) > 16 ? alignof(FileIdentifier) : 16);
        m_ExternalBlocks.push_back(static_cast<FileIdentifier*>(block));
    }
    FileIdentifier* slot = m_ExternalBlocks[m_ExternalCount / kExternalsPerBlock] + m_ExternalCount % kExternalsPerBlock;
    new (slot) FileIdentifier();
    slot->pathName = basic_string(MemLabelIdentifier::Serialization);
    ++m_ExternalCount;
    return *slot;
}

void SerializedFile::AddExternal(const FileIdentifier& identifier)
{
    FileIdentifier& added = AppendExternal();
    added.pathName.assign(identifier.pathName.data(), identifier.pathName.size());
    added.type = identifier.type;
    added.guid = identifier.guid;
}

void SerializedFile::ClearExternals()
{
    for (size_t i = 0; i < m_ExternalCount; ++i)
        m_ExternalBlocks[i / kExternalsPerBlock][i % kExternalsPerBlock].~FileIdentifier();
    for (FileIdentifier* block : m_ExternalBlocks)
        KESTU_FREE(MemLabelIdentifier::Serialization, block);
    m_ExternalBlocks.clear();
    m_ExternalCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Look-ups

const ObjectEntry* SerializedFile::FindObjectEntry(int64_t pathID) const
{
    // A load asks for each entry twice (to produce its object, then to read it), in table order:
    // the entry found last and the one after it are tried first. With unique ascending IDs they
    // are the entry the search would find.
    const size_t count = m_Objects.size();
    if (m_ObjectsAscending)
    {
        const size_t last = m_LastFoundObject.load(std::memory_order_relaxed);
        if (last < count && m_Objects[last].pathID == pathID)
            return &m_Objects[last];
        if (last + 1 < count && m_Objects[last + 1].pathID == pathID)
        {
            m_LastFoundObject.store(last + 1, std::memory_order_relaxed);
            return &m_Objects[last + 1];
        }
    }
    const ObjectEntry* found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
        [](const ObjectEntry& entry, int64_t id) { return entry.pathID < id; });
    if (found == m_Objects.end() || found->pathID != pathID)
        return nullptr;
    m_LastFoundObject.store(size_t(found - m_Objects.begin()), std::memory_order_relaxed);
    return found;
}

const SerializedType* SerializedFile::GetObjectType(const ObjectEntry& entry) const
{
    return entry.typeIndex < m_Types.size() ? &m_Types[entry.typeIndex] : nullptr;
}

int32_t SerializedFile::FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t sourceTypeIndex)
{
    const int32_t classID = type != nullptr ? type->classID : -1;
    const bool haveSource = sourceTypeIndex >= 0 && size_t(sourceTypeIndex) < m_Types.size();
    const int32_t sourceClassID = haveSource && m_Types[size_t(sourceTypeIndex)].m_Type != nullptr
        ? m_Types[size_t(sourceTypeIndex)].m_Type->classID : -1;
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedType& candidate = m_Types[i];
        const int32_t candidateClassID = candidate.m_Type != nullptr ? candidate.m_Type->classID : -1;
        if (candidateClassID != classID || (candidate.m_IsStrippedType != 0) != stripped || candidate.m_ScriptTypeIndex != scriptTypeIndex)
            continue;
        if (!haveSource || sourceClassID == classID)
            return int32_t(i);
    }

    SerializedType added;
    added.m_Type = type;
    added.m_IsStrippedType = stripped ? 1 : 0;
    added.m_ScriptTypeIndex = scriptTypeIndex;
    if (haveSource)
    {
        const SerializedType& source = m_Types[size_t(sourceTypeIndex)];
        if (source.m_OldTypeHash != Hash128())
        {
            added.m_OldTypeHash = source.m_OldTypeHash;
            added.m_OldType = source.m_OldType;
        }
    }
    m_Types.push_back(added);
    return int32_t(m_Types.size() - 1);
}

bool SerializedFile::GetScriptReference(const TypeTree& tree, uint64_t position, uint64_t byteSize, CacheReaderBase& reader,
    bool swapBytes, LocalSerializedObjectIdentifier& reference)
{
    uint64_t offset = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeNode& node = child.GetNode();
        if (node.m_ByteSize < 0)
            return false;
        if (std::strcmp(child.Name(), "m_Script") == 0)
        {
            if (offset > byteSize || byteSize - offset < 8)
                return false;
            int32_t words[2];
            if (!ReadFromCacher(reader, words, position + offset, sizeof(words)))
                return false;
            if (swapBytes)
            {
                SwapEndianBytesInPlace(words[0]);
                SwapEndianBytesInPlace(words[1]);
            }
            reference.localSerializedFileIndex = words[0];
            reference.localIdentifierInFile = words[1];
            return true;
        }
        offset += uint64_t(node.m_ByteSize);
        if ((node.m_MetaFlag & kTypeTreeMetaAlign) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Opening

int SerializedFile::InitializeRead(const char* path, ResourceImage** images, uint64_t blockSize, bool prefetch, uint32_t options,
    uint32_t startOffset, int64_t length)
{
    m_StartOffset = startOffset;
    FileCacherRead* reader = static_cast<FileCacherRead*>(KESTU_MALLOC_ALIGNED(m_MemLabel, sizeof(FileCacherRead), alignof(FileCacherRead) > 16 ? alignof(FileCacherRead) : 16));
    m_Reader = new (reader) FileCacherRead(m_MemLabel, path, blockSize, prefetch);

    // The images belong to the file whatever the result, so a refused file frees them too.
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
    const uint64_t fileLength = m_Reader->GetFileLength();
    int result = kSerializedFileLoadSuccess;
    if (fileLength >= kMaxFileLength)
        result = kSerializedFileTooLarge;
    else
    {
        m_Options = options | kSerializedFileAlwaysOption;
        m_IsBigEndian = (options & kSerializedFileSwapBytes) != 0 ? 1 : 0;
        // The readable part must lie inside the file.
        const uint64_t readable = length < 0 ? (fileLength > startOffset ? fileLength - startOffset : 0) : uint64_t(length);
        if (length < -1 || startOffset > fileLength || readable > fileLength - startOffset)
            result = kSerializedFileUnknownError;
        else
        {
            m_ReadableLength = uint32_t(readable);
            result = ReadHeader();
        }
    }
    if (result != kSerializedFileLoadSuccess)
        ReportLoadError(path, fileLength, result);
    return result;
}

void SerializedFile::ReportLoadError(const char* path, uint64_t fileLength, int result)
{
    if (path == nullptr)
        path = "";
    switch (result)
    {
        case kSerializedFileNewerVersion:
            ErrorStringMsg("Failed to load '%s' because it was serialized with a newer version of Kestu. (Has a higher SerializedFile version)", path);
            break;
        case kSerializedFileTooLarge:
        {
            const basic_string size = FormatBytes(int64_t(fileLength));
            const basic_string limit = FormatBytes(int64_t(kMaxFileLength));
            ErrorStringMsg("Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                size.c_str(), (unsigned long long)fileLength, path, limit.c_str(), (unsigned long long)kMaxFileLength);
            break;
        }
        case kSerializedFileUnknownError:
            ErrorStringMsg("Unknown error occurred while loading '%s'.", path);
            break;
        default:
            break;
    }
}

int SerializedFile::ReadHeader()
{
    if (m_ReadableLength < kHeaderSize)
        return kSerializedFileUnknownError;
    uint8_t header[kHeaderSize];
    if (!ReadFromCacher(*m_Reader, header, m_StartOffset, kHeaderSize))
        return kSerializedFileUnknownError;
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kSerializedFileUnknownError;
    if (version > uint32_t(kNewestFormatVersion))
        return kSerializedFileNewerVersion;

    uint64_t metadataOffset = 0;
    uint64_t metadataLength = 0;
    uint64_t objectsDataOffset = 0;
    uint64_t endLimit = 0;
    uint8_t endianness = 0;
    if (version >= 9)
    {
        if (dataOffset > fileSize || fileSize > m_ReadableLength || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileUnknownError;
        // The metadata lies between the header and the object data, inside the file: checked
        // before its buffer is allocated.
        if (uint64_t(kHeaderSize) + metadataSize > fileSize || uint64_t(kHeaderSize) + metadataSize > dataOffset)
            return kSerializedFileUnknownError;
        endianness = header[16];
        metadataOffset = m_StartOffset + uint64_t(kHeaderSize);
        metadataLength = metadataSize;
        objectsDataOffset = dataOffset;
        endLimit = fileSize;
    }
    else
    {
        if (metadataSize == 0 || metadataSize > fileSize || fileSize > m_ReadableLength)
            return kSerializedFileUnknownError;
        // The metadata at the end must not overlap the header.
        if (uint64_t(kHeaderSize) + metadataSize > fileSize)
            return kSerializedFileUnknownError;
        const uint64_t metadataStart = m_StartOffset + uint64_t(fileSize - metadataSize);
        if (!ReadFromCacher(*m_Reader, &endianness, metadataStart, 1))
            return kSerializedFileUnknownError;
        metadataOffset = metadataStart + 1;
        metadataLength = metadataSize - 1;
        objectsDataOffset = 0;
        endLimit = fileSize - metadataSize;
    }
    if (endianness > 1)
        return kSerializedFileUnknownError;
    m_IsBigEndian = endianness;

    uint8_t* metadata = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::Serialization, metadataLength != 0 ? size_t(metadataLength) : 1));
    // Metadata larger than a cache block is read in one request rather than block by block
    // (its range is checked above to lie inside the file).
    bool ok = metadataLength > m_Reader->GetCacheSize() ? m_Reader->DirectRead(metadata, metadataOffset, metadataLength)
                                                       : ReadFromCacher(*m_Reader, metadata, metadataOffset, metadataLength);
    if (ok)
    {
        ok = endianness == 0 ? ReadMetadata(int32_t(version), objectsDataOffset, metadata, metadataLength, endLimit)
                             : ReadMetadataSwapped(int32_t(version), objectsDataOffset, metadata, metadataLength, endLimit);
    }
    KESTU_FREE(MemLabelIdentifier::Serialization, metadata);
    if (!ok)
        return kSerializedFileUnknownError;
    ApplyClassIDRemap();
    return kSerializedFileLoadSuccess;
}

// ---------------------------------------------------------------------------------------------
// Metadata

bool SerializedFile::ReadMetadata(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit)
{
    return ReadMetadataImpl<false>(version, dataOffset, metadata, size, endLimit);
}

bool SerializedFile::ReadMetadataSwapped(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit)
{
    return ReadMetadataImpl<true>(version, dataOffset, metadata, size, endLimit);
}

template<bool kSwap>
bool SerializedFile::ReadType(SerializedType& type, int32_t version, bool hasTypeTrees, MetadataCursor& cursor, int32_t& classIDAsRead)
{
    int32_t classID = 0;
    if (!cursor.Read<kSwap>(classID))
        return false;
    if (version >= 16)
    {
        uint8_t stripped = 0;
        if (!cursor.Read<kSwap>(stripped))
            return false;
        type.m_IsStrippedType = stripped;
    }
    else
    {
        type.m_IsStrippedType = 0;
        type.m_ScriptTypeIndex = -1;
        classIDAsRead = classID;
        if (classID < 0)
            classID = -1;
    }
    type.m_Type = FindTypeOrPlaceholder(classID);

    if (version >= 17 && !cursor.Read<kSwap>(type.m_ScriptTypeIndex))
        return false;
    if (version >= 13)
    {
        if (classID == -1 || classID == kMonoBehaviourClass || type.m_ScriptTypeIndex >= 0)
        {
            if (!cursor.ReadHash<kSwap>(type.m_ScriptID.hashData.u32))
                return false;
        }
        else if (classID == kAlwaysTolerantClassID)
            type.m_LayoutState = 1;
        if (!cursor.ReadHash<kSwap>(type.m_OldTypeHash.hashData.u32))
            return false;
    }

    if (hasTypeTrees)
    {
        TypeTree* tree = KESTU_NEW(TypeTree, MemLabelIdentifier::TypeTree, MemLabelIdentifier::TypeTree);
        if (!tree->Read(cursor.position, cursor.end, version, kSwap))
        {
            KESTU_DELETE(tree, MemLabelIdentifier::TypeTree);
            return false;
        }
        type.m_OldType = tree;
        type.m_OwnsOldType = 1;
    }
    return true;
}

// From version 17 an entry holds only its range and type index: each is decoded straight into
// the table, as an entry built on the stack and copied in stalls on the copy's wide load. A
// refused entry leaves the entries before it, as the general loop does.
template<bool kSwap>
bool SerializedFile::ReadObjectTableV17(MetadataCursor& cursor, int32_t objectCount, uint64_t dataOffset, uint64_t endLimit)
{
    m_Objects.resize_uninitialized(size_t(objectCount), true);
    ObjectEntry* entries = m_Objects.data();
    // A copy of the cursor: stores to the entries cannot alias it, so it stays in registers.
    MetadataCursor local = cursor;
    bool ascending = true;
    int64_t previous = 0;
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectEntry& entry = entries[i];
        uint32_t byteStart = 0;
        bool ok = local.ReadPathID<kSwap>(17, entry.pathID) && local.Read<kSwap>(byteStart) && local.Read<kSwap>(entry.byteSize) &&
            local.Read<kSwap>(entry.typeIndex);
        const uint64_t start = uint64_t(byteStart) + dataOffset;
        const uint64_t finish = start + entry.byteSize;
        ok = ok && start <= 0xFFFFFFFFull && finish <= 0xFFFFFFFFull && finish <= endLimit;
        if (!ok)
        {
            m_Objects.resize_uninitialized(size_t(i));
            return false;
        }
        entry.byteStart = uint32_t(start);
        ascending &= i == 0 || entry.pathID > previous;
        previous = entry.pathID;
    }
    cursor = local;
    m_ObjectsAscending = ascending;
    return true;
}

template<bool kSwap>
bool SerializedFile::ReadMetadataImpl(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit)
{
    MetadataCursor cursor{metadata, metadata, metadata + size};

    const char* engineVersion = "";
    size_t engineVersionLength = 0;
    if (version >= 7 && !cursor.ReadString(engineVersion, engineVersionLength))
        return false;
    if (version >= 8)
    {
        if (!cursor.Read<kSwap>(m_TargetPlatform))
            return false;
        if (m_TargetPlatform != kPlayerTargetPlatform)
        {
            ErrorStringMsg("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n", m_TargetPlatform);
            return false;
        }
    }
    bool hasTypeTrees = true;
    if (version >= 13)
    {
        uint8_t flag = 0;
        if (!cursor.Read<kSwap>(flag))
            return false;
        hasTypeTrees = flag != 0;
    }
    m_HasTypeTrees = hasTypeTrees ? 1 : 0;

    // Type records.
    int32_t typeCount = 0;
    if (!cursor.Read<kSwap>(typeCount))
        return false;
    if (version <= 15 && typeCount <= 0)
    {
        ErrorString("Unable to load type information from this file.");
        return false;
    }
    if (typeCount < 0 || uint64_t(typeCount) > cursor.Remaining() / MinimumTypeRecordSize(version, hasTypeTrees))
        return false;
    m_Types.resize_initialized(size_t(typeCount), SerializedType(), true);
    // Before version 16 objects name their type by class ID: the class ID as read -> type index.
    HashMap<int32_t, int32_t> typeIndexByClassID(MemLabelIdentifier::Serialization);
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t classIDAsRead = 0;
        if (!ReadType<kSwap>(m_Types[size_t(i)], version, hasTypeTrees, cursor, classIDAsRead))
            return false;
        if (version < 16)
            typeIndexByClassID.FindOrInsert(classIDAsRead) = i;
    }

    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return false;

    // Object table.
    int32_t objectCount = 0;
    if (!cursor.ReadCount<kSwap>(objectCount, MinimumObjectEntrySize(version)))
        return false;
    m_Objects.reserve(size_t(objectCount), true);
    if (version >= 17 && !ReadObjectTableV17<kSwap>(cursor, objectCount, dataOffset, endLimit))
        return false;
    // Up to version 16 the first object of each type sets the type's stripped flag and script
    // type index.
    dynamic_array<uint8_t> typeSeen(MemLabelIdentifier::Serialization);
    if (version < 17)
        typeSeen.resize_initialized(m_Types.size(), 0);
    for (int32_t i = 0; i < objectCount && version < 17; ++i)
    {
        int64_t pathID = 0;
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        uint32_t typeID = 0;
        int16_t classID = 0;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        if (!cursor.ReadPathID<kSwap>(version, pathID) || !cursor.Read<kSwap>(byteStart) || !cursor.Read<kSwap>(byteSize) ||
            !cursor.Read<kSwap>(typeID))
            return false;
        if (version < 16 && !cursor.Read<kSwap>(classID))
            return false;
        if (version < 11 && !cursor.Skip(2))
            return false;
        if (version >= 11 && version <= 16 && !cursor.Read<kSwap>(scriptTypeIndex))
            return false;
        if ((version == 15 || version == 16) && !cursor.Read<kSwap>(stripped))
            return false;

        // The range comes first: nothing is read inside an object before it is known to lie
        // within the object data.
        const uint64_t start = uint64_t(byteStart) + dataOffset;
        const uint64_t finish = start + byteSize;
        if (start > 0xFFFFFFFFull || finish > 0xFFFFFFFFull || finish > endLimit)
            return false;

        uint32_t typeIndex = typeID;
        if (version < 16)
        {
            auto found = typeIndexByClassID.Find(int32_t(typeID));
            // An object whose type no record describes is never read with another type's layout.
            typeIndex = found != typeIndexByClassID.end() ? uint32_t(found->value) : kInvalidTypeIndex;
            if (typeIndex == kInvalidTypeIndex)
                ReportObjectWithoutTypeRecord(pathID);
            else
            {
                SerializedType& type = m_Types[typeIndex];
                if (type.m_Type == nullptr || type.m_Type->classID == -1)
                {
                    type.m_Type = FindTypeOrPlaceholder(classID);
                    type.m_LayoutComparable = 0;
                }
                else if (type.m_Type->classID != classID)
                {
                    typeIndex = uint32_t(FindOrAddType(FindTypeOrPlaceholder(classID), stripped != 0, scriptTypeIndex, -1));
                    m_Types[typeIndex].m_LayoutComparable = 0;
                }
            }
        }

        if (typeIndex < m_Types.size() && version <= 16)
        {
            if (version < 11)
            {
                scriptTypeIndex = -1;
                const SerializedType& type = m_Types[typeIndex];
                if (type.m_Type != nullptr && type.m_Type->classID == kMonoBehaviourClass)
                {
                    LocalSerializedObjectIdentifier reference;
                    if (type.m_OldType == nullptr ||
                        !GetScriptReference(*type.m_OldType, m_StartOffset + start, byteSize, *m_Reader, kSwap, reference))
                    {
                        ErrorString("Script extraction failure");
                        return false;
                    }
                    const LocalSerializedObjectIdentifier* known = std::find(m_ScriptTypes.begin(), m_ScriptTypes.end(), reference);
                    size_t index = size_t(known - m_ScriptTypes.begin());
                    if (known == m_ScriptTypes.end())
                    {
                        m_ScriptTypes.push_back(reference);
                        index = m_ScriptTypes.size() - 1;
                    }
                    // The index is a 16-bit field.
                    if (index > 0x7FFF)
                        return false;
                    scriptTypeIndex = int16_t(index);
                }
            }

            if (typeSeen.size() < m_Types.size())
                typeSeen.resize_initialized(m_Types.size(), 0);
            SerializedType& type = m_Types[typeIndex];
            if (typeSeen[typeIndex] == 0)
            {
                typeSeen[typeIndex] = 1;
                type.m_IsStrippedType = stripped;
                type.m_ScriptTypeIndex = scriptTypeIndex;
            }
            else if (type.m_IsStrippedType != stripped)
            {
                ErrorStringMsg("Invalid serialized file. File: \"%s\"", m_Reader->GetPathName().c_str());
                return false;
            }
            else if (type.m_ScriptTypeIndex != scriptTypeIndex)
            {
                typeIndex = uint32_t(FindOrAddType(type.m_Type, stripped != 0, scriptTypeIndex, int32_t(typeIndex)));
                if (typeSeen.size() < m_Types.size())
                    typeSeen.resize_initialized(m_Types.size(), 0);
                typeSeen[typeIndex] = 1;
            }
        }

        ObjectEntry entry;
        entry.pathID = pathID;
        entry.byteStart = uint32_t(start);
        entry.byteSize = byteSize;
        entry.typeIndex = typeIndex;
        m_Objects.push_back(entry);
    }

    if (version < 17)
    {
        m_ObjectsAscending = std::adjacent_find(m_Objects.begin(), m_Objects.end(),
            [](const ObjectEntry& a, const ObjectEntry& b) { return a.pathID >= b.pathID; }) == m_Objects.end();
    }

    // Without type trees the data can only be read by the engine version that wrote it.
    if (!m_Objects.empty() && !hasTypeTrees && (m_Options & kSerializedFileBuiltinResources) == 0)
    {
        const basic_string actual(engineVersion, engineVersionLength, MemLabelIdentifier::TempAlloc);
        const char* lineFeed = static_cast<const char*>(std::memchr(engineVersion, '\n', engineVersionLength));
        const bool matches = lineFeed != nullptr ? std::strcmp(lineFeed + 1, "2") == 0 : std::strcmp(actual.c_str(), GetEngineVersion()) == 0;
        if (!matches)
        {
            ErrorStringMsg("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                m_Reader->GetPathName().c_str(), GetEngineVersion(), actual.c_str());
            return false;
        }
    }

    if (version >= 11)
    {
        int32_t scriptTypeCount = 0;
        if (!cursor.ReadCount<kSwap>(scriptTypeCount, MinimumScriptTypeSize(version)))
            return false;
        m_ScriptTypes.resize_initialized(size_t(scriptTypeCount), LocalSerializedObjectIdentifier(), true);
        for (LocalSerializedObjectIdentifier& script : m_ScriptTypes)
        {
            if (!cursor.Read<kSwap>(script.localSerializedFileIndex) || !cursor.ReadPathID<kSwap>(version, script.localIdentifierInFile))
                return false;
        }
    }

    int32_t externalCount = 0;
    if (!cursor.ReadCount<kSwap>(externalCount, MinimumExternalSize(version)))
        return false;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        const char* text = nullptr;
        size_t length = 0;
        if (version >= 6 && !cursor.ReadString(text, length))
            return false;
        GUID guid;
        int32_t type = 0;
        if (version >= 5 && (!cursor.ReadHash<kSwap>(guid.data) || !cursor.Read<kSwap>(type)))
            return false;
        if (!cursor.ReadString(text, length))
            return false;
        FileIdentifier& external = AppendExternal();
        external.pathName.assign(text, length);
        external.type = type;
        external.guid = guid;
    }

    if (version >= 5)
    {
        const char* userInformation = nullptr;
        size_t length = 0;
        if (!cursor.ReadString(userInformation, length))
            return false;
    }
    // Anything left over fails the file.
    return cursor.position == cursor.end;
}

// ---------------------------------------------------------------------------------------------
// Class-ID aliases

const char kOldClassIDListAttribute = 0;
const char kOldClassIDAttribute = 0;

namespace
{
typedef HashMap<int32_t, int32_t> ClassIDRemapMap;
ClassIDRemapMap* s_ClassIDRemap = nullptr;
constexpr int32_t kBuiltinScriptedReplacementClassID = 218;
constexpr int64_t kBuiltinScriptedReplacementPathID = 12000;
}

void BuildClassIDRemap()
{
    FreeClassIDRemap();
    s_ClassIDRemap = KESTU_NEW(ClassIDRemapMap, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t i = 0; i < registry.GetTypeCount(); ++i)
    {
        const TypeRecord* type = registry.GetTypeByIndex(i);
        if (type == nullptr)
            continue;
        if (const OldClassIDList* list = static_cast<const OldClassIDList*>(type->FindAttribute(&kOldClassIDListAttribute)))
        {
            for (size_t k = 0; k < list->count; ++k)
                (*s_ClassIDRemap)[list->classIDs[k]] = type->classID;
        }
        if (const int32_t* single = static_cast<const int32_t*>(type->FindAttribute(&kOldClassIDAttribute)))
            (*s_ClassIDRemap)[*single] = type->classID;
    }
}

void FreeClassIDRemap()
{
    if (s_ClassIDRemap != nullptr)
        KESTU_DELETE(s_ClassIDRemap, MemLabelIdentifier::Serialization);
    s_ClassIDRemap = nullptr;
}

int32_t RemapClassID(int32_t classID)
{
    if (classID < 0)
        return -1;
    if (s_ClassIDRemap == nullptr)
        return classID;
    auto found = s_ClassIDRemap->Find(classID);
    return found != s_ClassIDRemap->end() ? found->value : classID;
}

bool SerializedFile::ClassIDRemapsTo(size_t typeIndex, int32_t& targetClassID) const
{
    const SerializedType& type = m_Types[typeIndex];
    if (type.m_Type == nullptr || type.m_Type->classID == -1 || type.m_Type->classID == kMonoBehaviourClass)
    {
        const int16_t scriptIndex = type.m_ScriptTypeIndex;
        if (scriptIndex < 0 || size_t(scriptIndex) >= m_ScriptTypes.size())
            return false;
        const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(scriptIndex)];
        if (script.localSerializedFileIndex < 1 || size_t(script.localSerializedFileIndex) > m_ExternalCount)
            return false;
        const FileIdentifier& external = GetExternal(size_t(script.localSerializedFileIndex - 1));
        if (script.localIdentifierInFile != kBuiltinScriptedReplacementPathID ||
            !(external.pathName == kBuiltinResourcesPath || external.guid == kBuiltinResourcesGUID))
            return false;
        targetClassID = kBuiltinScriptedReplacementClassID;
        return true;
    }
    targetClassID = RemapClassID(type.m_Type->classID);
    return targetClassID != type.m_Type->classID;
}

const TypeRecord* SerializedFile::ClassIDRemapTarget(size_t typeIndex, bool& remapped)
{
    int32_t targetClassID = 0;
    remapped = ClassIDRemapsTo(typeIndex, targetClassID);
    return remapped ? FindTypeOrPlaceholder(targetClassID) : nullptr;
}

void SerializedFile::ApplyClassIDRemap()
{
    // Whether an entry keeps its type depends only on the type index: found once per index of
    // the file's own types. Most files have no type that moves: their entries are left
    // untouched. Entries that move still get their type one by one.
    const size_t fileTypeCount = m_Types.size();
    dynamic_array<uint8_t> moves(MemLabelIdentifier::TempAlloc);
    moves.resize_initialized(fileTypeCount, 0);
    bool anyMoves = false;
    for (size_t i = 0; i < fileTypeCount; ++i)
    {
        int32_t targetClassID = 0;
        moves[i] = ClassIDRemapsTo(i, targetClassID) ? 1 : 0;
        anyMoves |= moves[i] != 0;
    }
    if (!anyMoves)
        return;
    for (ObjectEntry& entry : m_Objects)
    {
        // Entries whose type the file does not describe are never read.
        if (entry.typeIndex >= m_Types.size() || (entry.typeIndex < fileTypeCount && moves[entry.typeIndex] == 0))
            continue;
        bool remapped = false;
        const TypeRecord* target = ClassIDRemapTarget(entry.typeIndex, remapped);
        if (!remapped)
            continue;
        const bool stripped = m_Types[entry.typeIndex].m_IsStrippedType != 0;
        entry.typeIndex = uint32_t(FindOrAddType(target, stripped, -1, int32_t(entry.typeIndex)));
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

bool SerializedFile::GetProduceData(int64_t pathID, const TypeRecord*& type, LocalSerializedObjectIdentifier& scriptReference) const
{
    type = nullptr;
    scriptReference.localSerializedFileIndex = -1;
    scriptReference.localIdentifierInFile = 0;
    const ObjectEntry* entry = FindObjectEntry(pathID);
    if (entry == nullptr || entry->typeIndex >= m_Types.size())
        return false;
    const SerializedType& record = m_Types[entry->typeIndex];
    type = record.m_Type;
    if (record.m_ScriptTypeIndex >= 0)
    {
        if (size_t(record.m_ScriptTypeIndex) >= m_ScriptTypes.size())
            return false;
        const LocalSerializedObjectIdentifier& script = m_ScriptTypes[size_t(record.m_ScriptTypeIndex)];
        if (script.localSerializedFileIndex < 0 || size_t(script.localSerializedFileIndex) > m_ExternalCount)
            return false;
        scriptReference = script;
    }
    return true;
}

int32_t SerializedFile::CompareWithRunningLayout(const TypeTree* generated, const TypeTree* stored)
{
    if (generated == nullptr || stored == nullptr)
        return 1;
    return TypeTree::Equal(generated->Root(), stored->Root()) ? 0 : 1;
}

void SerializedFile::ReportSizeMismatch(const TypeRecord* type, uint64_t expected, uint64_t read, Object& object)
{
    const int readBytes = int(read);
    const int expectedBytes = int(expected);
    if (type == nullptr)
        ErrorStringMsg("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", readBytes, expectedBytes);
    else if (object.IsScriptHost() || type->classID == kMonoBehaviourClass)
    {
        char scriptName[512];
        char shown[560];
        if (object.GetLoadedScriptFullClassName(scriptName, sizeof(scriptName)))
            std::snprintf(shown, sizeof(shown), "probably %s?", scriptName);
        else
            std::snprintf(shown, sizeof(shown), "%s", "script unknown or not yet loaded");
        ErrorStringMsg("A scripted object (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef KESTU_EDITOR a section of your serialized properties in any of your scripts?",
            shown, readBytes, expectedBytes);
    }
    else if (type->factory != nullptr)
        ErrorStringMsg("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, readBytes, expectedBytes);
    else
        ErrorStringMsg("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)", type->classID, readBytes, expectedBytes);
}

void SerializedFile::ReportObjectWithoutTypeRecord(int64_t pathID) const
{
    ErrorStringMsg("The object %lld of '%s' has no type record and cannot be read.", (long long)pathID, m_Reader->GetPathName().c_str());
}

bool SerializedFile::ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** oldType, bool* usedStoredTree, Object& object)
{
    if (usedStoredTree != nullptr)
        *usedStoredTree = false;
    const ObjectEntry* entry = FindObjectEntry(pathID);
    if (entry == nullptr)
        return false;
    if (entry->typeIndex >= m_Types.size())
    {
        ReportObjectWithoutTypeRecord(pathID);
        return false;
    }
    SerializedType& type = m_Types[entry->typeIndex];
    if (m_HasTypeTrees && type.m_LayoutComparable != 0 && type.m_LayoutState == -1)
    {
        TypeTree* generated = KESTU_NEW(TypeTree, MemLabelIdentifier::TypeTree, MemLabelIdentifier::TypeTree);
        GenerateTypeTree(object, *generated, m_Options | kTransferCompareStoredTree);
        type.m_LayoutState = CompareWithRunningLayout(generated, type.m_OldType);
        KESTU_DELETE(generated, MemLabelIdentifier::TypeTree);
    }

    uint32_t options = m_Options | kTransferPersistentReferences;
    if (m_IsBigEndian != 0)
        options |= kTransferSwapEndianess;
    if (mode == kReadModeLoadingThread)
        options |= kTransferLoadingThread;
    object.SetIsPersistent(persistent);
    const uint64_t position = uint64_t(m_StartOffset) + entry->byteStart;
    const uint64_t size = entry->byteSize;

    if (type.m_OldType != nullptr && (type.m_LayoutState != 0 || m_IsBigEndian != 0))
    {
        TypeTreeBinaryReader reader(type.m_OldType->Root(), options);
        reader.SetMemLabel(object.GetMemoryLabel());
        reader.BeginReading(*m_Reader, position, size);
        object.Reset();
        reader.TransferObject(object);
        const uint64_t end = reader.EndReading();
        // The tolerant reader may skip trailing fields; only reading past the object is wrong.
        if (end > position + size)
            ReportSizeMismatch(type.m_Type, size, end - position, object);
        if (usedStoredTree != nullptr)
            *usedStoredTree = true;
    }
    else if (type.m_OldType == nullptr && m_IsBigEndian != 0)
    {
        // No description of the other byte order: nothing can be read.
    }
    else
    {
        LayoutBinaryReader reader(options);
        reader.SetMemLabel(object.GetMemoryLabel());
        reader.BeginReading(*m_Reader, position, size);
        reader.GetCachedReader().SetResourceImages(m_ResourceImages);
        reader.TransferObject(object);
        const uint64_t end = reader.EndReading();
        if (end != position + size)
            ReportSizeMismatch(type.m_Type, size, end >= position ? end - position : 0, object);
    }

    if (oldType != nullptr)
        *oldType = type.m_OldType;
    if ((m_Options & kSerializedFileBuiltinResources) != 0)
        object.SetHideFlags(Object::kBuiltinResourceHideFlags);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Large reads

CacheReaderBase* SerializedFile::SwapReader(CacheReaderBase* reader)
{
    CacheReaderBase* previous = m_Reader;
    m_Reader = reader;
    return previous;
}

ScopedLargeFileCache::ScopedLargeFileCache(SerializedFile& file)
    : m_File(&file)
    , m_Saved(nullptr)
    , m_Large(nullptr)
{
    CacheReaderBase* current = file.GetReader();
    if (current == nullptr)
        return;
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, sizeof(FileCacherRead), alignof(FileCacherRead) > 16 ? alignof(FileCacherRead) : 16);
    m_Large = new (memory) FileCacherRead(MemLabelIdentifier::TempAlloc, current->GetPathName().c_str(), FileCacherRead::kLargeBlockSize, true);
    m_Saved = file.SwapReader(m_Large);
}

ScopedLargeFileCache::~ScopedLargeFileCache()
{
    if (m_Large == nullptr)
        return;
    m_File->SwapReader(m_Saved);
    m_Large->~CacheReaderBase();
    KESTU_FREE(MemLabelIdentifier::TempAlloc, m_Large);
}
