// One opened serialized file: a 20-byte big-endian header, the metadata (type records with
// their type trees, the object table, script type references, references to other files) and
// the object data, read through a block cache. Format versions 0 and 2 to 17 are read, in
// either byte order. Every count, offset and range read from the file is checked against what
// is really there before anything is sized or read with it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

struct TypeRecord;
class TypeTree;
class CacheReaderBase;
class ResourceImage;
class Object;

struct SerializedType
{
    const TypeRecord* m_Type = nullptr;
    Hash128 m_ScriptID;
    Hash128 m_OldTypeHash;
    uint8_t m_IsStrippedType = 0;
    // 1 when the class came from the type record itself; 0 when an object or a variant gave it.
    uint8_t m_LayoutComparable = 1;
    int16_t m_ScriptTypeIndex = -1;
    // 1 when m_OldType belongs to this record. A variant record shares the stored tree of the
    // record it was made from (trees never change after reading): copying it for every variant
    // would let a small file ask for unbounded memory.
    uint8_t m_OwnsOldType = 0;
    // The stored type tree (label TypeTree); null when the file has none.
    TypeTree* m_OldType = nullptr;
    // -1 not compared yet, 0 the stored tree equals the running layout, 1 it differs.
    int32_t m_LayoutState = -1;
};
static_assert(sizeof(SerializedType) == 64, "type records are 64 bytes");

struct ObjectEntry
{
    int64_t pathID;
    // Absolute within the serialized file: the data offset is already added.
    uint32_t byteStart;
    uint32_t byteSize;
    // Into the file's type list. An object whose type the file does not describe keeps an index
    // outside the list (kInvalidTypeIndex before version 16) and can never be read.
    uint32_t typeIndex;
};
static_assert(sizeof(ObjectEntry) == 24, "object entries are 24 bytes");

struct LocalSerializedObjectIdentifier
{
    // 0 this file; n the file's external n - 1.
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;

    bool operator==(const LocalSerializedObjectIdentifier& other) const
    {
        return localSerializedFileIndex == other.localSerializedFileIndex && localIdentifierInFile == other.localIdentifierInFile;
    }
};

struct FileIdentifier
{
    basic_string pathName;
    int32_t type = 0;
    GUID guid;
};

// InitializeRead results.
enum SerializedFileLoadResult : int32_t
{
    kSerializedFileLoadSuccess = 0,
    kSerializedFileNewerVersion = 1,
    kSerializedFileTooLarge = 2,
    kSerializedFileUnknownError = -1,
};

// Options of a serialized file (transfer flags given by the opener).
enum SerializedFileOptions : uint32_t
{
    kSerializedFileAlwaysOption = 0x100,
    kSerializedFileSwapBytes = 0x200,
    kSerializedFileBuiltinResources = 0x1000000,
};

class SerializedFile
{
public:
    static constexpr int32_t kNewestFormatVersion = 17;
    static constexpr uint32_t kHeaderSize = 20;
    // This player's own build target; files for another one are refused.
    static constexpr int32_t kPlayerTargetPlatform = 9;
    static constexpr uint32_t kInvalidTypeIndex = 0xFFFFFFFFu;
    static constexpr int kResourceImageCount = 3;

    explicit SerializedFile(MemLabelId label);
    // Use Release: the last reference destroys the file.
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file and reads its header and metadata. images: three resource images (or
    // null), owned by the file from now on. length -1 reads to the end of the file. Returns a
    // SerializedFileLoadResult after reporting a failure.
    int InitializeRead(const char* path, ResourceImage** images, uint64_t blockSize, bool prefetch, uint32_t options,
        uint32_t startOffset, int64_t length);
    static void ReportLoadError(const char* path, uint64_t fileLength, int result);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Binary search by path ID; null when no entry has it.
    const ObjectEntry* FindObjectEntry(int64_t pathID) const;
    // The type record of an entry, or null when its index lies outside the type list.
    const SerializedType* GetObjectType(const ObjectEntry& entry) const;

    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    size_t GetExternalCount() const { return m_ExternalCount; }
    const FileIdentifier& GetExternal(size_t index) const;
    // Appends a copy of the path name, type and GUID.
    void AddExternal(const FileIdentifier& identifier);

    bool IsBigEndian() const { return m_IsBigEndian != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees != 0; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetStartOffset() const { return m_StartOffset; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }

    // The index of a type record with that class, stripped flag and script type index,
    // appended when there is none. With a source record whose old type hash is set, a new
    // record takes its hash and shares its stored tree.
    int32_t FindOrAddType(const TypeRecord* type, bool stripped, int16_t scriptTypeIndex, int32_t sourceTypeIndex);

    // ReadObject's mode for a read on the loading thread: references read then resolve there.
    static constexpr int32_t kReadModeLoadingThread = 1;
    // Reads the object's data (mode: kReadModeLoadingThread or 0). False without touching the object
    // when the file has no such path ID or the entry's type index is out of range. oldType
    // receives the stored tree (or null), usedStoredTree whether the tolerant reader ran.
    bool ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** oldType, bool* usedStoredTree, Object& object);
    // What the persistent manager needs to produce an object: its class record (null when the
    // file names none) and its script reference ({-1, 0} without one). False for a missing
    // path ID or an index outside the type, script type or external lists.
    bool GetProduceData(int64_t pathID, const TypeRecord*& type, LocalSerializedObjectIdentifier& scriptReference) const;
    static void ReportSizeMismatch(const TypeRecord* type, uint64_t expected, uint64_t read, Object& object);
    // 0 when both trees exist and are equal, else 1.
    static int32_t CompareWithRunningLayout(const TypeTree* generated, const TypeTree* stored);

    // Finds the m_Script reference of an old-format object through its stored tree: the fixed
    // size fields before it give its offset from position. False when a variable-size field
    // comes first, there is no m_Script field, or it does not lie inside the object's byteSize.
    static bool GetScriptReference(const TypeTree& tree, uint64_t position, uint64_t byteSize, CacheReaderBase& reader,
        bool swapBytes, LocalSerializedObjectIdentifier& reference);

private:
    struct MetadataCursor;
    static constexpr size_t kExternalsPerBlock = 64;

    int ReadHeader();
    bool ReadMetadata(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit);
    bool ReadMetadataSwapped(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit);
    template<bool kSwap>
    bool ReadMetadataImpl(int32_t version, uint64_t dataOffset, const uint8_t* metadata, uint64_t size, uint64_t endLimit);
    template<bool kSwap>
    bool ReadType(SerializedType& type, int32_t version, bool hasTypeTrees, MetadataCursor& cursor, int32_t& classIDAsRead);
    template<bool kSwap>
    bool ReadObjectTableV17(MetadataCursor& cursor, int32_t objectCount, uint64_t dataOffset, uint64_t endLimit);
    friend class ScopedLargeFileCache;
    void ApplyClassIDRemap();
    // The class a type of the file is read as when it differs from its own (remapped true).
    const TypeRecord* ClassIDRemapTarget(size_t typeIndex, bool& remapped);
    // Whether a type of the file is read as another class, without creating that class's record.
    bool ClassIDRemapsTo(size_t typeIndex, int32_t& targetClassID) const;
    void ReportObjectWithoutTypeRecord(int64_t pathID) const;
    CacheReaderBase* SwapReader(CacheReaderBase* reader);
    FileIdentifier& AppendExternal();
    void ClearExternals();

    dynamic_array<SerializedType> m_Types;
    MemLabelId m_MemLabel;
    uint32_t m_StartOffset;
    uint32_t m_ReadableLength;
    dynamic_array<ObjectEntry> m_Objects;
    // Path IDs strictly ascending: the last entry found may then answer a look-up by itself.
    bool m_ObjectsAscending = false;
    mutable std::atomic<size_t> m_LastFoundObject{0};
    uint8_t m_IsBigEndian;
    uint32_t m_Options;
    uint8_t m_HasTypeTrees;
    int32_t m_TargetPlatform;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    // Blocks of 64, so that appending never moves an external.
    dynamic_array<FileIdentifier*> m_ExternalBlocks;
    size_t m_ExternalCount;
    CacheReaderBase* m_Reader;
    ResourceImage* m_ResourceImages[kResourceImageCount];
    std::atomic<int32_t> m_RefCount;
};

// For its lifetime the file reads through a temporary cacher with 1 MiB blocks and read-ahead.
class ScopedLargeFileCache
{
public:
    explicit ScopedLargeFileCache(SerializedFile& file);
    ~ScopedLargeFileCache();
    ScopedLargeFileCache(const ScopedLargeFileCache&) = delete;
    ScopedLargeFileCache& operator=(const ScopedLargeFileCache&) = delete;

private:
    SerializedFile* m_File;
    CacheReaderBase* m_Saved;
    CacheReaderBase* m_Large;
};

// Registration attributes of classes that were once stored under other class IDs: the list kind
// (an OldClassIDList value) and the single kind (an int32_t value).
struct OldClassIDList
{
    const int32_t* classIDs;
    size_t count;
};
extern const char kOldClassIDListAttribute;
extern const char kOldClassIDAttribute;
// Builds the process-wide old -> current class-ID map from the registered classes (start-up,
// after the classes are registered and before any file opens); freed by FreeClassIDRemap.
void BuildClassIDRemap();
void FreeClassIDRemap();
// -1 for a negative ID, the current ID of an old one, else the ID itself.
int32_t RemapClassID(int32_t classID);

// The class record of a class ID: none for -1, the registered class, or a placeholder for an
// ID that is not registered.
const TypeRecord* FindTypeOrPlaceholder(int32_t classID);

// The built-in resource file as other files name it among their externals: by this path or by
// this GUID.
constexpr const char* kBuiltinResourcesPath = "library/kestu default resources";
inline const GUID kBuiltinResourcesGUID(0, 0, 14, 0);
