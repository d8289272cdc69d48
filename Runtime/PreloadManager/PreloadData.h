// The list of assets a scene or the global managers need, stored as local identifier 1 of a
// shared-assets file; loading it first lets the loader fetch every listed asset in one batch.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"

class PreloadData : public NamedObject
{
    REGISTER_CLASS(PreloadData, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    // The unused-asset walk does not follow a preload list.
    bool SkipsDependencyTracking() const override { return true; }

    // After the name: "m_Assets" (vector of PPtr<Object>), "m_Dependencies" (vector of
    // string), "m_ExplicitDataLayout" (bool).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Instance IDs of the listed assets.
    const dynamic_array<int32_t>& GetAssets() const { return m_Assets; }
    dynamic_array<int32_t>& GetAssets() { return m_Assets; }
    const dynamic_array<ConstantString>& GetDependencies() const { return m_Dependencies; }
    bool GetExplicitDataLayout() const { return m_ExplicitDataLayout; }

private:
    dynamic_array<int32_t> m_Assets;
    dynamic_array<ConstantString> m_Dependencies;
    bool m_ExplicitDataLayout;
};

// The asset list (instance IDs) of a PreloadData; null for null and for any other object.
const dynamic_array<int32_t>* GetPreloadDataAssets(Object* object);

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The lists are kept as plain IDs and shared names; the transfers see their stored forms.
    dynamic_array<PPtr<Object>> assets(MemLabelIdentifier::TempAlloc);
    dynamic_array<basic_string> dependencies(MemLabelIdentifier::TempAlloc);
    if (!transfer.IsReading())
    {
        assets.reserve(m_Assets.size());
        for (int32_t instanceID : m_Assets)
            assets.push_back(PPtr<Object>(instanceID));
        dependencies.reserve(m_Dependencies.size());
        for (const ConstantString& dependency : m_Dependencies)
            dependencies.push_back(basic_string(dependency.c_str(), MemLabelIdentifier::TempAlloc));
    }
    transfer.Transfer(assets, "m_Assets");
    transfer.Align();
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_Assets.clear();
        m_Assets.reserve(assets.size());
        for (const PPtr<Object>& asset : assets)
            m_Assets.push_back(asset.GetInstanceID());
    }
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Dependencies.clear();
        m_Dependencies.reserve(dependencies.size());
        for (const basic_string& dependency : dependencies)
            m_Dependencies.push_back(ConstantString(dependency.c_str(), MemLabelIdentifier::String));
    }
    transfer.Transfer(m_ExplicitDataLayout, "m_ExplicitDataLayout");
}
