#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/HashFNV1a.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct TypeNameHash
{
    uint32_t operator()(const char* name) const { return HashFNV1a(name); }
};

struct TypeNameEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

struct ClassCallbacks
{
    int32_t classID;
    TypeCallback initialize;
    TypeCallback postInitialize;
    TypeCallback cleanup;
};

TypeAttributeKind* s_AttributeKinds = nullptr;
TypeRegistry* s_GlobalRegistry = nullptr;
}

struct TypeRegistry::Data
{
    dynamic_array<const TypeRecord*> typeTable{MemLabelIdentifier::BaseObject};
    dynamic_array<ClassCallbacks> classCallbacks{MemLabelIdentifier::BaseObject}; // ascending ClassID
    HashMap<const char*, TypeRecord*, TypeNameHash, TypeNameEqual> nameToType{MemLabelIdentifier::HashMap};
    HashMap<int32_t, TypeRecord*> classIDToType{MemLabelIdentifier::HashMap};
    ReadWriteLock placeholderLock;
    HashMap<int32_t, TypeRecord*> placeholders{MemLabelIdentifier::HashMap};
    TypeAttributeKind** attributeKinds = nullptr;
};

const void* TypeRecord::FindAttribute(const void* kindKey) const
{
    for (uint64_t i = 0; i < attributeCount; ++i)
        if (attributes[i].kindKey == kindKey)
            return attributes[i].value;
    return nullptr;
}

void RegisterTypeAttributeKind(TypeAttributeKind& kind)
{
    if (kind.registered)
        return;
    kind.registered = true;
    kind.next = s_AttributeKinds;
    s_AttributeKinds = &kind;
}

TypeAttributeKind** GetTypeAttributeKindList()
{
    return &s_AttributeKinds;
}

bool HasTypeAttribute(const TypeAttributeKind& kind, const TypeRecord* type)
{
    const uint32_t index = type->typeIndex;
    if (index >= static_cast<uint32_t>(kMaxRuntimeTypeCount))
        return false;
    return (kind.typeBits[index >> 5] >> (index & 31)) & 1u;
}

TypeRegistry::TypeRegistry(TypeAttributeKind** attributeKinds)
    : m_Data(KESTU_NEW(Data, MemLabelIdentifier::BaseObject))
{
    m_Data->attributeKinds = attributeKinds;
}

TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_Data->placeholders)
        KESTU_DELETE(entry.value, MemLabelIdentifier::BaseObject);
    KESTU_DELETE(m_Data, MemLabelIdentifier::BaseObject);
}

bool TypeRegistry::CheckClassIDConflict(int32_t classID, const char* name) const
{
    auto it = m_Data->classIDToType.Find(classID);
    if (it == m_Data->classIDToType.end())
        return false;
    DebugStringToFileFormat(kLogModeFatalError, __FILE__, __LINE__, 0,
        "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
        classID, name, it->value->className);
    return true;
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    TypeRecord* type = desc.type;
    // The same record registering again is no conflict.
    const TypeRecord* registered = FindTypeByClassID(desc.init.classID);
    if (registered != nullptr && registered != type)
        CheckClassIDConflict(desc.init.classID, desc.init.className);

    // The numbering fields belong to InitializeAllTypes; a re-registration keeps them.
    const uint32_t typeIndex = type->typeIndex;
    const uint32_t descendantCount = type->descendantCount;
    *type = desc.init;
    type->typeIndex = typeIndex;
    type->descendantCount = descendantCount;

    m_Data->classIDToType[type->classID] = type;

    if (desc.initializeCallback != nullptr || desc.postInitializeCallback != nullptr || desc.cleanupCallback != nullptr)
    {
        const ClassCallbacks callbacks = {type->classID, desc.initializeCallback, desc.postInitializeCallback, desc.cleanupCallback};
        dynamic_array<ClassCallbacks>& list = m_Data->classCallbacks;
        size_t at = 0;
        while (at < list.size() && list[at].classID < type->classID)
            ++at;
        if (at < list.size() && list[at].classID == type->classID)
            list[at] = callbacks;
        else
            list.insert(list.begin() + at, &callbacks, &callbacks + 1);
    }

    if (!type->isExcluded)
        m_Data->nameToType[type->className] = type;
}

void TypeRegistry::RegisterNonObjectType(int32_t classID, TypeRecord* type, const char* name, const char* classNamespace)
{
    TypeRegistrationDesc desc;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.classID = classID;
    desc.init.size = 0;
    desc.type = type;
    RegisterType(desc);
}

const TypeRecord* TypeRegistry::FindTypeByClassID(int32_t classID) const
{
    auto it = m_Data->classIDToType.Find(classID);
    return it != m_Data->classIDToType.end() ? it->value : nullptr;
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, uint32_t flags) const
{
    if (name == nullptr)
        return nullptr;
    if ((flags & kCaseInsensitiveName) == 0)
    {
        auto it = m_Data->nameToType.Find(name);
        return it != m_Data->nameToType.end() ? it->value : nullptr;
    }
    for (const auto& entry : m_Data->nameToType)
        if (StrICmp(entry.key, name) == 0)
            return entry.value;
    return nullptr;
}

void TypeRegistry::FindAllDerivedClasses(const TypeRecord* type, dynamic_array<const TypeRecord*, 0>& result, bool onlyConcrete) const
{
    if (type == nullptr || !type->HasTypeIndex())
        return;
    const size_t count = m_Data->typeTable.size();
    const size_t first = type->typeIndex;
    // A record of another registry, or one numbered before this registry's last numbering.
    if (first >= count || m_Data->typeTable[first] != type)
        return;
    const size_t last = first + type->descendantCount < count ? first + type->descendantCount : count;
    result.reserve(result.size() + (last - first));
    for (size_t i = first; i < last; ++i)
    {
        const TypeRecord* derived = m_Data->typeTable[i];
        if (derived == nullptr || (onlyConcrete && derived->isAbstract))
            continue;
        result.push_back(derived);
    }
}

const TypeRecord* TypeRegistry::FindOrCreateUnregisteredType(int32_t classID)
{
    m_Data->placeholderLock.ReadLock();
    auto it = m_Data->placeholders.Find(classID);
    if (it != m_Data->placeholders.end())
    {
        const TypeRecord* found = it->value;
        m_Data->placeholderLock.ReadUnlock();
        return found;
    }
    m_Data->placeholderLock.ReadUnlock();

    TypeRecord* created = KESTU_NEW(TypeRecord, MemLabelIdentifier::BaseObject);
    created->classID = classID;

    ReadWriteLock::AutoWriteLock lock(m_Data->placeholderLock);
    auto inserted = m_Data->placeholders.Insert(classID, created);
    if (!inserted.second)
        KESTU_DELETE(created, MemLabelIdentifier::BaseObject); // another thread made it meanwhile
    return inserted.first->value;
}

namespace
{
struct TypeNode
{
    TypeRecord* type;
    int32_t firstChild;
    int32_t nextSibling;
};

class TypeNumbering
{
public:
    explicit TypeNumbering(size_t expected)
        : m_Nodes(MemLabelIdentifier::TempAlloc), m_NodeOf(MemLabelIdentifier::TempAlloc)
    {
        m_Nodes.reserve(expected);
    }

    // Adds the record after its base, keeping every child list sorted by class name.
    int32_t Add(TypeRecord* type)
    {
        auto found = m_NodeOf.Find(type);
        if (found != m_NodeOf.end())
            return found->value;
        int32_t baseNode = -1;
        if (type->base != nullptr)
            baseNode = Add(const_cast<TypeRecord*>(type->base));

        const int32_t node = static_cast<int32_t>(m_Nodes.size());
        m_Nodes.push_back(TypeNode{type, -1, -1});
        m_NodeOf.Insert(type, node);
        if (baseNode >= 0)
        {
            int32_t* link = &m_Nodes[baseNode].firstChild;
            while (*link != -1 && std::strcmp(m_Nodes[*link].type->className, type->className) < 0)
                link = &m_Nodes[*link].nextSibling;
            m_Nodes[node].nextSibling = *link;
            *link = node;
        }
        return node;
    }

    bool Contains(const TypeRecord* type) const { return m_NodeOf.Find(const_cast<TypeRecord*>(type)) != m_NodeOf.end(); }

    // Numbers every tree depth-first in pre-order, roots in node order. Returns the count.
    uint32_t Number()
    {
        for (TypeNode& node : m_Nodes)
            node.type->typeIndex = TypeRecord::kUnassignedTypeIndex;
        uint32_t counter = 0;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (!m_Nodes[i].type->HasTypeIndex())
                NumberSubtree(static_cast<int32_t>(i), counter);
        return counter;
    }

    const dynamic_array<TypeNode>& Nodes() const { return m_Nodes; }

private:
    uint32_t NumberSubtree(int32_t node, uint32_t& counter)
    {
        TypeRecord* type = m_Nodes[node].type;
        type->typeIndex = counter++;
        uint32_t descendants = 1;
        for (int32_t child = m_Nodes[node].firstChild; child != -1; child = m_Nodes[child].nextSibling)
            descendants += NumberSubtree(child, counter);
        type->descendantCount = descendants;
        return descendants;
    }

    dynamic_array<TypeNode> m_Nodes;
    HashMap<TypeRecord*, int32_t> m_NodeOf;
};
}

void TypeRegistry::InitializeAllTypes()
{
    TypeNumbering numbering(m_Data->classIDToType.size());

    // Object first, then every other registered class in the map's storage order.
    auto root = m_Data->classIDToType.Find(0);
    if (root != m_Data->classIDToType.end() && !root->value->isExcluded)
        numbering.Add(root->value);
    for (auto& entry : m_Data->classIDToType)
        if (!entry.value->isExcluded)
            numbering.Add(entry.value);

    for (auto& entry : m_Data->classIDToType)
        if (!numbering.Contains(entry.value))
        {
            entry.value->typeIndex = TypeRecord::kUnassignedTypeIndex;
            entry.value->descendantCount = 0;
        }

    const uint32_t count = numbering.Number();
    if (count > static_cast<uint32_t>(kMaxRuntimeTypeCount))
        ErrorStringMsg("%u classes are registered; type indices from %d on cannot be tracked by the object registry.", count, kMaxRuntimeTypeCount);

    dynamic_array<const TypeRecord*>& table = m_Data->typeTable;
    table.clear();
    table.resize_initialized(count, nullptr);
    for (const TypeNode& node : numbering.Nodes())
        if (!node.type->isExcluded)
            table[node.type->typeIndex] = node.type;

    TypeAttributeKind* kinds = m_Data->attributeKinds != nullptr ? *m_Data->attributeKinds : nullptr;
    for (TypeAttributeKind* kind = kinds; kind != nullptr; kind = kind->next)
    {
        std::memset(kind->typeBits, 0, sizeof(kind->typeBits));
        for (const TypeNode& node : numbering.Nodes())
        {
            const uint32_t index = node.type->typeIndex;
            if (index < static_cast<uint32_t>(kMaxRuntimeTypeCount) && node.type->FindAttribute(kind->key) != nullptr)
                kind->typeBits[index >> 5] |= 1u << (index & 31);
        }
    }
    // Objects made before hold the indices of the numbering before.
    if (this == s_GlobalRegistry)
        RefileObjectsByTypeIndex();
}

void TypeRegistry::CallInitializeClassCallbacks() const
{
    for (const ClassCallbacks& entry : m_Data->classCallbacks)
        if (entry.initialize != nullptr)
            entry.initialize();
}

void TypeRegistry::CallPostInitializeClassCallbacks() const
{
    for (const ClassCallbacks& entry : m_Data->classCallbacks)
        if (entry.postInitialize != nullptr)
            entry.postInitialize();
}

void TypeRegistry::CallCleanupClassCallbacks() const
{
    for (size_t i = m_Data->classCallbacks.size(); i-- > 0;)
        if (m_Data->classCallbacks[i].cleanup != nullptr)
            m_Data->classCallbacks[i].cleanup();
}

uint32_t TypeRegistry::GetTypeCount() const
{
    return static_cast<uint32_t>(m_Data->typeTable.size());
}

const TypeRecord* TypeRegistry::GetTypeByIndex(uint32_t typeIndex) const
{
    return typeIndex < m_Data->typeTable.size() ? m_Data->typeTable[typeIndex] : nullptr;
}

void TypeRegistry::StaticInitialize()
{
    if (s_GlobalRegistry == nullptr)
        s_GlobalRegistry = KESTU_NEW(TypeRegistry, MemLabelIdentifier::BaseObject, GetTypeAttributeKindList());
}

void TypeRegistry::StaticDestroy()
{
    KESTU_DELETE(s_GlobalRegistry, MemLabelIdentifier::BaseObject);
    s_GlobalRegistry = nullptr;
}

TypeRegistry& GetTypeRegistry()
{
    Assert(s_GlobalRegistry != nullptr);
    return *s_GlobalRegistry;
}

void RegisterTypeInGlobalRegistry(const TypeRegistrationDesc& desc)
{
    GetTypeRegistry().RegisterType(desc);
}

const TypeRecord* FindTypeByClassID(int32_t classID)
{
    return GetTypeRegistry().FindTypeByClassID(classID);
}

const TypeRecord* FindTypeByName(const char* name, uint32_t flags)
{
    return GetTypeRegistry().FindTypeByName(name, flags);
}

const TypeRecord* FindOrCreateUnregisteredType(int32_t classID)
{
    return GetTypeRegistry().FindOrCreateUnregisteredType(classID);
}
