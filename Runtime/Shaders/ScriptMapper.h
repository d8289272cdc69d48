// The script mapper: the global manager (slot 4) that finds shaders by the names their sources
// give, for the fallbacks, borrowed passes and dependencies of other shaders and for the engine's
// own lookups. Old names are translated through a fixed table. Main thread only.
//
// Stored form after the manager's: "m_Shaders" ("NameToObjectMap" holding "m_ObjectToName", a
// "map" of PPtr<Shader> and "string" pairs), then "m_PreloadShaders" (one byte, unpadded). With
// transfer flag kTransferSkipShadersUnlessPreloaded and m_PreloadShaders false, "m_Shaders" is
// neither read nor written and the maps keep what they hold.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Utilities/BasicString.h"

class Shader;

constexpr uint32_t kTransferSkipShadersUnlessPreloaded = 0x02000000u;

struct ScriptMapperShaderName
{
    PPtr<Shader> first;
    basic_string second{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(first, "first", "PPtr<Shader>");
        transfer.Transfer(second, "second");
    }
};

struct NameToObjectMap
{
    // By instance ID, one name per shader.
    dynamic_array<ScriptMapperShaderName> m_ObjectToName{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_ObjectToName, "m_ObjectToName", "map");
    }
};

class ScriptMapper : public GlobalGameManager
{
    REGISTER_CLASS(ScriptMapper, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The shader of that name (loaded when needed): of several, the last in instance-ID order
    // unless it is hidden and unsaved (all of hide flags 61), then the earlier one; failing that,
    // the shader of the name's new name. Null when none.
    Shader* FindShader(const char* name) const;
    // The new name of an old shader name (exact, case-sensitive), or null.
    static const char* GetLegacyShaderName(const char* name);

    // Adds the shader under the name unless the shader is listed already.
    void AddShader(PPtr<Shader> shader, const char* name);
    const dynamic_array<ScriptMapperShaderName>& GetShaderNames() const { return m_Shaders.m_ObjectToName; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    Shader* FindShaderExact(const char* name) const;
    // Orders the pairs by instance ID, the first of one ID kept, and rebuilds the name index.
    void OrderAndIndex(dynamic_array<ScriptMapperShaderName>& pairs);

    NameToObjectMap m_Shaders;
    bool m_PreloadShaders;
    // By name bytes; one name's shaders in instance-ID order.
    dynamic_array<std::pair<basic_string, PPtr<Shader>>> m_NameIndex;
};

// The script mapper of slot 4; null while none is loaded.
ScriptMapper* GetScriptMapperPtr();

// The shader a shader's source names: for a baked shader among its dependencies (by name or the
// name's new name), parsing them as needed; otherwise through the script mapper, the shader
// found being added to the dependencies. Null when none.
Shader* FindShaderByName(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked);

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    const bool shaders = (transfer.GetFlags() & kTransferSkipShadersUnlessPreloaded) == 0 || m_PreloadShaders;
    if (shaders)
    {
        if constexpr (TransferFunction::IsReading())
        {
            NameToObjectMap read;
            transfer.Transfer(read, "m_Shaders");
            if (transfer.DidReadLastProperty())
                OrderAndIndex(read.m_ObjectToName);
        }
        else
        {
            transfer.Transfer(m_Shaders, "m_Shaders");
            // A remapping visit may have changed the IDs.
            if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
            {
                dynamic_array<ScriptMapperShaderName> pairs(m_Shaders.m_ObjectToName);
                OrderAndIndex(pairs);
            }
        }
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}
