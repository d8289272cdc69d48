#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/Utilities/HashFNV1a.h"
#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// The block: its byte offsets are part of the serialized type-tree format.
const char kCommonStringBlock[] =
    "AABB\0" "AnimationClip\0" "AnimationCurve\0" "AnimationState\0" "Array\0" "Base\0"
    "BitField\0" "bitset\0" "bool\0" "char\0" "ColorRGBA\0" "Component\0" "data\0" "deque\0"
    "double\0" "dynamic_array\0" "FastPropertyName\0" "first\0" "float\0" "Font\0" "GameObject\0"
    "Generic Mono\0" "GradientNEW\0" "GUID\0" "GUIStyle\0" "int\0" "list\0" "long long\0" "map\0"
    "Matrix4x4f\0" "MdFour\0" "MonoBehaviour\0" "MonoScript\0" "m_ByteSize\0" "m_Curve\0"
    "m_EditorClassIdentifier\0" "m_EditorHideFlags\0" "m_Enabled\0" "m_ExtensionPtr\0"
    "m_GameObject\0" "m_Index\0" "m_IsArray\0" "m_IsStatic\0" "m_MetaFlag\0" "m_Name\0"
    "m_ObjectHideFlags\0" "m_PrefabInternal\0" "m_PrefabParentObject\0" "m_Script\0"
    "m_StaticEditorFlags\0" "m_Type\0" "m_Version\0" "Object\0" "pair\0" "PPtr<Component>\0"
    "PPtr<GameObject>\0" "PPtr<Material>\0" "PPtr<MonoBehaviour>\0" "PPtr<MonoScript>\0"
    "PPtr<Object>\0" "PPtr<Prefab>\0" "PPtr<Sprite>\0" "PPtr<TextAsset>\0" "PPtr<Texture>\0"
    "PPtr<Texture2D>\0" "PPtr<Transform>\0" "Prefab\0" "Quaternionf\0" "Rectf\0" "RectInt\0"
    "RectOffset\0" "second\0" "set\0" "short\0" "size\0" "SInt16\0" "SInt32\0" "SInt64\0" "SInt8\0"
    "staticvector\0" "string\0" "TextAsset\0" "TextMesh\0" "Texture\0" "Texture2D\0" "Transform\0"
    "TypelessData\0" "UInt16\0" "UInt32\0" "UInt64\0" "UInt8\0" "unsigned int\0"
    "unsigned long long\0" "unsigned short\0" "vector\0" "Vector2f\0" "Vector3f\0" "Vector4f\0"
    "m_ScriptingClassIdentifier\0" "Gradient\0" "Type*\0" "int2_storage\0" "int3_storage\0"
    "BoundsInt\0" "m_CorrespondingSourceObject\0" "m_PrefabInstance\0" "m_PrefabAsset\0";
static_assert(sizeof(kCommonStringBlock) == CommonString::kBufferSize, "the common-string block is 1153 bytes");

constexpr uint32_t kBucketCount = 21;
const char kEmptyLiteral[] = "";

struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringTable
{
    MemLabelId label = MemLabelIdentifier::String;
    dynamic_array<CommonStringEntry> buckets[kBucketCount];

    CommonStringTable()
    {
        for (dynamic_array<CommonStringEntry>& bucket : buckets)
            bucket = dynamic_array<CommonStringEntry>(label);
    }
};

CommonStringTable* s_Table = nullptr;

// The end of the strings: the block's last byte is the extra NUL.
constexpr const char* BlockStringsEnd() { return kCommonStringBlock + CommonString::kBufferSize - 1; }

void BuildCommonStringTable(void*)
{
    if (s_Table != nullptr)
        return;
    CommonStringTable* table = KESTU_NEW(CommonStringTable, MemLabelIdentifier::String);
    uint32_t counts[kBucketCount] = {};
    for (const char* p = kCommonStringBlock; p < BlockStringsEnd(); p += std::strlen(p) + 1)
        ++counts[HashFNV1a(p) % kBucketCount];
    // Storage of exactly each bucket's size.
    for (uint32_t i = 0; i < kBucketCount; ++i)
        table->buckets[i].reserve_exact(counts[i]);
    for (const char* p = kCommonStringBlock; p < BlockStringsEnd(); p += std::strlen(p) + 1)
    {
        const uint32_t hash = HashFNV1a(p);
        table->buckets[hash % kBucketCount].push_back(CommonStringEntry{hash, p});
    }
    s_Table = table;
}

void DestroyCommonStringTable(void*)
{
    KESTU_DELETE(s_Table, MemLabelIdentifier::String);
    s_Table = nullptr;
}

// Before the ordinary initialisers, which may already name objects.
InitCleanupCallback s_CommonStringCallbacks(&BuildCommonStringTable, &DestroyCommonStringTable, -1);

// A heap text: the characters follow this header in one 16-aligned block.
struct HeapTextHeader
{
    std::atomic<int32_t> refCount;
    uint32_t label;
};
static_assert(sizeof(HeapTextHeader) == 8, "heap texts start 8 bytes into their block");

HeapTextHeader* HeaderOf(const char* text)
{
    return reinterpret_cast<HeapTextHeader*>(const_cast<char*>(text) - sizeof(HeapTextHeader));
}

const char* CreateHeapText(const char* text, MemLabelId label)
{
    const size_t length = std::strlen(text);
    char* block = static_cast<char*>(KESTU_MALLOC_ALIGNED(label, sizeof(HeapTextHeader) + length + 1, 16));
    HeapTextHeader* header = new (block) HeapTextHeader;
    header->refCount.store(1, std::memory_order_relaxed);
    header->label = MemLabelValue(label);
    char* characters = block + sizeof(HeapTextHeader);
    std::memcpy(characters, text, length + 1);
    return characters;
}

bool IsHeapText(const char* text)
{
    return text != nullptr && text != kEmptyLiteral && !CommonString::Contains(text);
}

void Retain(const char* text)
{
    if (IsHeapText(text))
        HeaderOf(text)->refCount.fetch_add(1, std::memory_order_relaxed);
}

void Release(const char* text)
{
    if (!IsHeapText(text))
        return;
    HeapTextHeader* header = HeaderOf(text);
    if (header->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId label = MemLabelFromValue(header->label);
    header->~HeapTextHeader();
    KESTU_FREE(label, header);
}
}

namespace CommonString
{
const char* GetBuffer()
{
    return kCommonStringBlock;
}

bool Contains(const char* text)
{
    // Compared as integers: pointers into different objects have no defined order.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(kCommonStringBlock);
    return address >= begin && address < begin + kBufferSize;
}

int32_t GetOffset(const char* name)
{
    const char* entry = LookupCommonString(name);
    return entry != nullptr ? static_cast<int32_t>(entry - kCommonStringBlock) : -1;
}

const char* GetString(uint32_t offset)
{
    if (offset >= kBufferSize - 1)
        return nullptr;
    if (offset != 0 && kCommonStringBlock[offset - 1] != '\0')
        return nullptr;
    return kCommonStringBlock[offset] != '\0' ? kCommonStringBlock + offset : nullptr;
}
}

const char* LookupCommonString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (CommonString::Contains(text))
        return text;
    const uint32_t hash = HashFNV1a(text);
    if (s_Table == nullptr)
    {
        // Before the start-up built the table (static constructors): a plain scan.
        for (const char* p = kCommonStringBlock; p < BlockStringsEnd(); p += std::strlen(p) + 1)
            if (std::strcmp(p, text) == 0)
                return p;
        return nullptr;
    }
    for (const CommonStringEntry& entry : s_Table->buckets[hash % kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

ConstantString::ConstantString() : m_Buffer(kEmptyLiteral)
{
}

ConstantString::ConstantString(const char* text, MemLabelId label) : m_Buffer(kEmptyLiteral)
{
    assign(text, label);
}

ConstantString::ConstantString(const ConstantString& other) : m_Buffer(other.m_Buffer)
{
    Retain(m_Buffer);
}

ConstantString::~ConstantString()
{
    Release(m_Buffer);
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    // Taking the new reference first keeps self-assignment from freeing the shared text.
    const char* previous = m_Buffer;
    Retain(other.m_Buffer);
    m_Buffer = other.m_Buffer;
    Release(previous);
    return *this;
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    // The new text is made before the old one is released: text may be our own characters.
    const char* previous = m_Buffer;
    if (text == nullptr || text[0] == '\0')
        m_Buffer = kEmptyLiteral;
    else if (const char* common = LookupCommonString(text))
        m_Buffer = common;
    else
        m_Buffer = CreateHeapText(text, label);
    Release(previous);
}

void ConstantString::cleanup()
{
    Release(m_Buffer);
    m_Buffer = nullptr;
}

void ConstantString::reset()
{
    Release(m_Buffer);
    m_Buffer = kEmptyLiteral;
}

bool ConstantString::operator==(const char* text) const
{
    const char* own = c_str();
    if (text == nullptr)
        return own[0] == '\0';
    return own == text || std::strcmp(own, text) == 0;
}

bool ConstantString::IsCommonString() const
{
    return CommonString::Contains(m_Buffer);
}

bool ConstantString::IsHeapString() const
{
    return IsHeapText(m_Buffer);
}

int32_t ConstantString::GetReferenceCount() const
{
    return IsHeapText(m_Buffer) ? HeaderOf(m_Buffer)->refCount.load(std::memory_order_relaxed) : 0;
}
