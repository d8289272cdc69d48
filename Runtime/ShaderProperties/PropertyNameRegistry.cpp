#include "Runtime/ShaderProperties/PropertyNameRegistry.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Utilities/InitCleanup.h"

std::atomic<PropertyNameRegistry*> PropertyNameRegistry::s_Instance{nullptr};

namespace
{
// Handles initialised before start-up, in blocks of 500: the first block is static storage
// (zero before any static initialiser runs), later ones come from the allocator, which serves
// static initialisation from its bootstrap heap, and go once start-up has drained them.
struct PendingPropertyName
{
    FastPropertyName* handle;
    const char* text;
};

struct PendingPropertyNameBlock
{
    static constexpr int32_t kCapacity = 500;
    PendingPropertyNameBlock* next;
    PendingPropertyName names[kCapacity];
};

PendingPropertyNameBlock s_FirstPendingPropertyNames;
PendingPropertyNameBlock* s_LastPendingPropertyNames;
int32_t s_PendingPropertyNamesInLast;

// The tagged handle of a built-in shader value's name (vector, matrix, texture environment, in
// that order), or -1. The per-draw matrices are not property names.
int32_t FindBuiltinPropertyHandle(const char* text)
{
    int32_t builtin = 0;
    if (BuiltinPropertyNameIndex::FindVector(text, &builtin))
        return int32_t(0x40000000u | uint32_t(builtin));
    if (BuiltinPropertyNameIndex::FindMatrix(text, &builtin))
        return int32_t(0x80000000u | uint32_t(builtin));
    if (BuiltinPropertyNameIndex::FindTexture(text, &builtin))
        return int32_t(0xC0000000u | uint32_t(builtin));
    return -1;
}

char* CopyPropertyNameText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Shader, size, 16));
    std::memcpy(copy, text, size);
    return copy;
}

void InitializePropertyNames(void*)
{
    PropertyNameRegistry::StaticInitialize();
}

void DestroyPropertyNames(void*)
{
    PropertyNameRegistry::StaticDestroy();
}

InitCleanupCallback s_PropertyNamesNode(&InitializePropertyNames, &DestroyPropertyNames, 0);
} // namespace

bool PropertyNameRegistry::TextLess::operator()(const char* a, const char* b) const
{
    return std::strcmp(a, b) < 0;
}

PropertyNameRegistry::PropertyNameRegistry(int32_t ordinalLimit)
    : m_Ordinals(MemLabelIdentifier::DynamicArray)
    , m_OrdinalLimit(ordinalLimit)
{
}

PropertyNameRegistry::~PropertyNameRegistry()
{
    for (const auto& entry : m_Map)
        KESTU_FREE(MemLabelIdentifier::Shader, const_cast<char*>(entry.first));
}

int32_t PropertyNameRegistry::Intern(const char* text)
{
    if (std::strcmp(text, "<noninit>") == 0)
        return -1;
    m_Lock.ReadLock();
    auto known = m_Map.find(text);
    const int32_t knownHandle = known != m_Map.end() ? known->second : -1;
    const bool isKnown = known != m_Map.end();
    m_Lock.ReadUnlock();
    if (isKnown)
        return knownHandle;

    // The built-in tables are immutable while the registry lives: no lock.
    const int32_t builtin = FindBuiltinPropertyHandle(text);
    char* copy = CopyPropertyNameText(text);
    m_Lock.WriteLock();
    auto raced = m_Map.find(copy);
    if (raced != m_Map.end())
    {
        // Another thread registered it since the lookup above.
        const int32_t handle = raced->second;
        m_Lock.WriteUnlock();
        KESTU_FREE(MemLabelIdentifier::Shader, copy);
        return handle;
    }
    int32_t handle = builtin;
    if (handle == -1)
    {
        if (m_NextOrdinal >= m_OrdinalLimit)
        {
            m_Lock.WriteUnlock();
            KESTU_FREE(MemLabelIdentifier::Shader, copy);
            ReportFull(text);
            return -1;
        }
        handle = m_NextOrdinal++;
        m_Ordinals.push_back(copy);
    }
    m_Map.emplace(copy, handle);
    m_Lock.WriteUnlock();
    return handle;
}

void PropertyNameRegistry::ReportFull(const char* text)
{
    if (m_ReportedFull.exchange(true))
        return;
    ErrorStringMsg("Shader property name '%s' is not registered: all %d property name ids are taken.", text, m_OrdinalLimit);
}

const char* PropertyNameRegistry::GetOrdinalName(int32_t ordinal)
{
    m_Lock.ReadLock();
    const char* text = ordinal >= 0 && size_t(ordinal) < m_Ordinals.size() ? m_Ordinals[size_t(ordinal)] : nullptr;
    m_Lock.ReadUnlock();
    return text;
}

int32_t PropertyNameRegistry::FindByHash(uint32_t hash)
{
    int32_t handle = -1;
    m_Lock.ReadLock();
    for (const auto& entry : m_Map)
    {
        if (ComputePropertyNameHash(entry.first) == hash)
            handle = entry.second;
    }
    m_Lock.ReadUnlock();
    return handle;
}

int32_t PropertyNameRegistry::GetOrdinalCount()
{
    m_Lock.ReadLock();
    const int32_t count = m_NextOrdinal;
    m_Lock.ReadUnlock();
    return count;
}

void PropertyNameRegistry::QueueUntilStartup(FastPropertyName* handle, const char* text)
{
    if (s_LastPendingPropertyNames == nullptr)
        s_LastPendingPropertyNames = &s_FirstPendingPropertyNames;
    if (s_PendingPropertyNamesInLast == PendingPropertyNameBlock::kCapacity)
    {
        PendingPropertyNameBlock* block = KESTU_NEW(PendingPropertyNameBlock, MemLabelIdentifier::Shader);
        block->next = nullptr;
        s_LastPendingPropertyNames->next = block;
        s_LastPendingPropertyNames = block;
        s_PendingPropertyNamesInLast = 0;
    }
    s_LastPendingPropertyNames->names[s_PendingPropertyNamesInLast++] = PendingPropertyName{handle, text};
}

void PropertyNameRegistry::StaticInitialize()
{
    if (Get() != nullptr)
        return;
    BuiltinPropertyNameIndex::Create();
    s_Instance.store(KESTU_NEW(PropertyNameRegistry, MemLabelIdentifier::Shader), std::memory_order_release);
    FastPropertyName empty;
    empty.Init("");

    // Queued handles in queue order; the blocks after the first go back to the allocator.
    PendingPropertyNameBlock* block = s_LastPendingPropertyNames != nullptr ? &s_FirstPendingPropertyNames : nullptr;
    while (block != nullptr)
    {
        const int32_t count = block == s_LastPendingPropertyNames ? s_PendingPropertyNamesInLast : PendingPropertyNameBlock::kCapacity;
        for (int32_t i = 0; i < count; ++i)
            block->names[i].handle->Init(block->names[i].text);
        PendingPropertyNameBlock* next = block->next;
        if (block != &s_FirstPendingPropertyNames)
            KESTU_DELETE(block, MemLabelIdentifier::Shader);
        block = next;
    }
    s_FirstPendingPropertyNames.next = nullptr;
    s_LastPendingPropertyNames = nullptr;
    s_PendingPropertyNamesInLast = 0;
}

void PropertyNameRegistry::StaticDestroy()
{
    PropertyNameRegistry* registry = s_Instance.exchange(nullptr, std::memory_order_acq_rel);
    KESTU_DELETE(registry, MemLabelIdentifier::Shader);
    BuiltinPropertyNameIndex::Destroy();
}
