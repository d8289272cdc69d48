// The three vocabularies that game objects and renderers refer to by number: tags (values 0 to
// 7 built in, tags from data 20000, 20001, ...), the 32 layers (0 to 7 built in) and the sorting
// layers (renderers keep a sorting layer's unique ID; drawing order follows the layers' order
// relative to the default layer, whose unique ID is 0). Global manager of table slot 2.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"

struct SortingLayerEntry
{
    basic_string name;
    uint32_t uniqueID = 1;
    // Not serialized.
    bool flag = false;

    static const char* GetTypeString() { return "SortingLayerEntry"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    REGISTER_CLASS(TagManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kFirstUserTag = 20000;
    static constexpr int32_t kLastUserTag = 30000;
    static constexpr uint32_t kLayerCount = 32;
    static constexpr uint32_t kFirstUserLayer = 8;

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override { SetDefaults(); }
    // The unused-asset walk does not follow the tag manager.
    bool SkipsDependencyTracking() const override { return true; }

    // Clears everything, then the built-in tags, layers and the "Default" sorting layer.
    void SetDefaults();

    // Duplicates are logged and leave the existing entries unchanged.
    void RegisterTag(int32_t value, const char* name);
    void RegisterLayer(uint32_t index, const char* name);

    // -1 when unknown.
    int32_t StringToTag(const char* name) const;
    // Empty when unknown.
    const basic_string& TagToString(int32_t value) const;
    // -1 when unknown.
    int32_t StringToLayer(const char* name) const;
    // Logs "Layer index out of bounds" and gives the empty text for 32 and above.
    const basic_string& LayerToString(uint32_t index) const;

    // Sorting layers: value = position relative to the default layer.
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    uint32_t GetSortingLayerUniqueIDFromName(const char* name) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsValidSortingLayerUniqueID(uint32_t uniqueID) const;
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    // The serialized form, version 2: "tags" (user tags), "layers" (32 names), "m_SortingLayers".
    // Version 1 stored the layers as 32 fields "Builtin Layer %d" and "User Layer %d".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction>
    void Read(TransferFunction& transfer);
    template<class TransferFunction>
    void Write(TransferFunction& transfer);

    // The user tags in ascending value; with skipEmpty, unnamed ones are left out.
    void CollectUserTags(dynamic_array<basic_string>& tags, bool skipEmpty) const;
    // Registers the i-th name as tag 20000 + i, up to the last user tag.
    void RegisterUserTags(const dynamic_array<basic_string>& tags);
    // "Default" (unique ID 0) is put first when missing; the default index follows it.
    void EnsureDefaultSortingLayer();
    void LogRegistration(const basic_string& message) const;
    // "Builtin Layer %d" for 0 to 7, "User Layer %d" above.
    static basic_string Version1LayerFieldName(uint32_t index);

    HashMap<basic_string, int32_t> m_StringToTag;
    HashMap<int32_t, basic_string> m_TagToString;
    MemLabelId m_MapLabel;
    HashMap<basic_string, int32_t> m_StringToLayer;
    basic_string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex;
};

// The tag manager of table slot 2, or null while there is none.
TagManager* GetTagManagerPtr();
TagManager& GetTagManager();

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if (transfer.IsReading())
        Read(transfer);
    else
        Write(transfer);
}

template<class TransferFunction>
void TagManager::Write(TransferFunction& transfer)
{
    // Writer flag 1: unnamed user tags are left out.
    dynamic_array<basic_string> tags(MemLabelIdentifier::TempAlloc);
    CollectUserTags(tags, (transfer.GetFlags() & 1u) != 0);
    transfer.Transfer(tags, "tags");

    dynamic_array<basic_string> layers(MemLabelIdentifier::TempAlloc);
    layers.reserve(kLayerCount);
    for (uint32_t i = 0; i < kLayerCount; ++i)
        layers.push_back(LayerToString(i));
    transfer.Transfer(layers, "layers");

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::Read(TransferFunction& transfer)
{
    SetDefaults();

    dynamic_array<basic_string> tags(MemLabelIdentifier::TempAlloc);
    transfer.Transfer(tags, "tags");
    if (transfer.DidReadLastProperty())
        RegisterUserTags(tags);

    // Names stored for the built-in layers 0 to 7 are ignored.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        for (uint32_t i = 0; i < kLayerCount; ++i)
        {
            basic_string name;
            const basic_string field = Version1LayerFieldName(i);
            transfer.Transfer(name, field.c_str());
            if (i >= kFirstUserLayer && transfer.DidReadLastProperty())
                RegisterLayer(i, name.c_str());
        }
    }
    else
    {
        dynamic_array<basic_string> layers(MemLabelIdentifier::TempAlloc);
        transfer.Transfer(layers, "layers");
        if (transfer.DidReadLastProperty())
        {
            const size_t count = layers.size() < kLayerCount ? layers.size() : kLayerCount;
            for (size_t i = kFirstUserLayer; i < count; ++i)
                RegisterLayer(static_cast<uint32_t>(i), layers[i].c_str());
        }
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    EnsureDefaultSortingLayer();
}
