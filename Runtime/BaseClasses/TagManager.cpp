#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(TagManager, 78, .classFlag = true);
IMPLEMENT_OBJECT_SERIALIZE(TagManager)

namespace
{
const basic_string& EmptyText()
{
    static const basic_string s_Empty;
    return s_Empty;
}

// A key for lookups that borrows the caller's characters instead of copying them.
basic_string LookupKey(const char* name)
{
    return basic_string(core::kBorrowText, name != nullptr ? name : "", MemLabelIdentifier::String);
}

struct BuiltinTag
{
    int32_t value;
    const char* name;
};

const BuiltinTag kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};

struct BuiltinLayer
{
    uint32_t index;
    const char* name;
};

const BuiltinLayer kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_StringToTag(MemLabelIdentifier::Resource),
      m_TagToString(MemLabelIdentifier::Resource),
      m_MapLabel(MemLabelIdentifier::Resource),
      m_StringToLayer(MemLabelIdentifier::Resource),
      m_SortingLayers(MemLabelIdentifier::DynamicArray),
      m_DefaultSortingLayerIndex(0)
{
    SetDefaults();
}

TagManager::~TagManager()
{
}

void TagManager::SetDefaults()
{
    m_StringToTag.Clear();
    m_TagToString.Clear();
    m_StringToLayer.Clear();
    for (basic_string& name : m_LayerNames)
        name.resize(0);
    m_SortingLayers.clear();

    SortingLayerEntry& defaultLayer = m_SortingLayers.push_back();
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinTag& tag : kBuiltinTags)
        RegisterTag(tag.value, tag.name);
    for (const BuiltinLayer& layer : kBuiltinLayers)
        RegisterLayer(layer.index, layer.name);
}

void TagManager::LogRegistration(const basic_string& message) const
{
    DebugStringToFile(message.c_str(), kLogModeLog, __FILE__, __LINE__, GetInstanceID());
}

void TagManager::RegisterTag(int32_t value, const char* name)
{
    if (name == nullptr)
        name = "";
    if (!m_StringToTag.Insert(basic_string(name, MemLabelIdentifier::String), value).second && name[0] != '\0')
        LogRegistration(basic_string("Default GameObject Tag: ") + name + " already registered");
    if (!m_TagToString.Insert(value, basic_string(name, MemLabelIdentifier::String)).second)
        LogRegistration(basic_string("Default GameObject Tag for name: ") + name + " already registered");
}

void TagManager::RegisterLayer(uint32_t index, const char* name)
{
    if (index >= kLayerCount)
    {
        DebugStringToFile("Layer index out of bounds", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return;
    }
    if (name == nullptr)
        name = "";
    if (!m_StringToLayer.Insert(basic_string(name, MemLabelIdentifier::String), static_cast<int32_t>(index)).second && name[0] != '\0')
        LogRegistration(basic_string("Default GameObject BitMask: ") + name + " already registered");
    if (!m_LayerNames[index].empty())
        LogRegistration(basic_string("Default GameObject BitMask for name: ") + name + " already registered");
    else
        m_LayerNames[index].assign(name);
}

int32_t TagManager::StringToTag(const char* name) const
{
    HashMap<basic_string, int32_t>::const_iterator it = m_StringToTag.Find(LookupKey(name));
    return it != m_StringToTag.end() ? it->value : -1;
}

const basic_string& TagManager::TagToString(int32_t value) const
{
    HashMap<int32_t, basic_string>::const_iterator it = m_TagToString.Find(value);
    return it != m_TagToString.end() ? it->value : EmptyText();
}

int32_t TagManager::StringToLayer(const char* name) const
{
    HashMap<basic_string, int32_t>::const_iterator it = m_StringToLayer.Find(LookupKey(name));
    return it != m_StringToLayer.end() ? it->value : -1;
}

const basic_string& TagManager::LayerToString(uint32_t index) const
{
    if (index >= kLayerCount)
    {
        DebugStringToFile("Layer index out of bounds", kLogModeError, __FILE__, __LINE__, GetInstanceID());
        return EmptyText();
    }
    return m_LayerNames[index];
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    const int64_t position = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (position < 0 || position >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(position)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsValidSortingLayerUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::CollectUserTags(dynamic_array<basic_string>& tags, bool skipEmpty) const
{
    // Values are few and bounded: walk the range rather than sort the map.
    for (int32_t value = kFirstUserTag; value <= kLastUserTag; ++value)
    {
        HashMap<int32_t, basic_string>::const_iterator it = m_TagToString.Find(value);
        if (it == m_TagToString.end() || (skipEmpty && it->value.empty()))
            continue;
        tags.push_back(it->value);
    }
}

void TagManager::RegisterUserTags(const dynamic_array<basic_string>& tags)
{
    const size_t capacity = static_cast<size_t>(kLastUserTag - kFirstUserTag + 1);
    if (tags.size() > capacity)
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "%zu tags were stored; only the first %zu (values %d to %d) are used.", tags.size(), capacity, kFirstUserTag, kLastUserTag);
    for (size_t i = 0; i < tags.size() && i < capacity; ++i)
        RegisterTag(kFirstUserTag + static_cast<int32_t>(i), tags[i].c_str());
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            return;
        }
    }
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    m_DefaultSortingLayerIndex = 0;
}

basic_string TagManager::Version1LayerFieldName(uint32_t index)
{
    return index < kFirstUserLayer ? FormatString("Builtin Layer %u", index) : FormatString("User Layer %u", index);
}

TagManager* GetTagManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(kTagManager);
    return manager != nullptr && manager->Is<TagManager>() ? static_cast<TagManager*>(manager) : nullptr;
}

TagManager& GetTagManager()
{
    TagManager* manager = GetTagManagerPtr();
    Assert(manager != nullptr);
    return *manager;
}
