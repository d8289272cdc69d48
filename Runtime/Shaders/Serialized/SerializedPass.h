// The stored form of a shader pass: its kind (normal, borrowed from another shader, grab), its
// render state, one program per shader stage, its tags and the name table its programs'
// parameters and keywords point into.
//
// Every state value is a float paired with a property name: the name "<noninit>" (-1) makes the
// float the value; any other name makes the pass read the value from the material's property of
// that name when it is applied. The numbering of the values is the device's state records'
// (comparisons 0-8, cull 0-2, blend factors 0-10, blend operations 0-35, colour mask bits red 8,
// green 4, blue 2, alpha 1, stencil operations 0-7).
//
// Older data: a state of version 1 kept one blend state inline (it becomes rtBlend0); a pass
// without "m_HasProceduralInstancingVariant" used the older channel numbering, which its
// sub-programs of every stage are converted from when it is read.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/BasicString.h"

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    // -1 ("<noninit>"): val is the value.
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    static constexpr uint64_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(val, "val");
        transfer.Transfer(name, "name");
        transfer.Align();
    }
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;

    static constexpr uint64_t kMinimumStoredSize = 36;
    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
        transfer.Transfer(name, "name");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

// The blend state of one colour target.
struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferFields(transfer);
    }
    // Also the inline fields of a version 1 state.
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

constexpr int kSerializedBlendTargetCount = 8;

// Tags of a sub-shader, pass or state: tag ids (case-insensitive texts, ShaderTags.h) by key id,
// ordered by key. Stored as a "map" of texts, written in the order of the key texts.
struct SerializedTagMap
{
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>> tags{MemLabelIdentifier::Shader};

    // Replaces the value of an existing key.
    void Set(ShaderTagID key, ShaderTagID value);
    // The value of the key, 0 when absent.
    ShaderTagID Get(ShaderTagID key) const;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<std::pair<basic_string, basic_string>> texts(MemLabelIdentifier::TempAlloc);
        if (!transfer.IsReading())
            ToTexts(texts);
        const bool read = SerializedShaderDetail::TransferMapPairs(transfer, texts, "tags");
        if (transfer.IsReading() && read)
            FromTexts(texts);
    }

private:
    void ToTexts(dynamic_array<std::pair<basic_string, basic_string>>& texts) const;
    // Keys in text order, the first of equal texts kept; each sets its key id.
    void FromTexts(dynamic_array<std::pair<basic_string, basic_string>>& texts);
};

struct SerializedShaderState
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kSerializedBlendTargetCount];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    // False: rtBlend[0] serves every target.
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kBlendNames[kSerializedBlendTargetCount] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
            "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};
        transfer.SetVersion(2);
        transfer.Transfer(m_Name, "m_Name");
        for (int i = 0; i < kSerializedBlendTargetCount; ++i)
            transfer.Transfer(rtBlend[i], kBlendNames[i]);
        transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
        transfer.Align();
        if (transfer.IsReading() && transfer.IsVersion(1))
        {
            // One blend state for every target, stored in the state itself.
            rtBlend[0].TransferFields(transfer);
            rtSeparateBlend = false;
        }
        TransferValues(transfer);
    }

    // Fields 11 to 32 of the stored form: the values after the blend states, then the padding.
    template<class TransferFunction>
    void TransferValues(TransferFunction& transfer)
    {
        transfer.Transfer(zClip, "zClip");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(offsetFactor, "offsetFactor");
        transfer.Transfer(offsetUnits, "offsetUnits");
        transfer.Transfer(alphaToMask, "alphaToMask");
        transfer.Transfer(stencilOp, "stencilOp");
        transfer.Transfer(stencilOpFront, "stencilOpFront");
        transfer.Transfer(stencilOpBack, "stencilOpBack");
        transfer.Transfer(stencilReadMask, "stencilReadMask");
        transfer.Transfer(stencilWriteMask, "stencilWriteMask");
        transfer.Transfer(stencilRef, "stencilRef");
        transfer.Transfer(fogStart, "fogStart");
        transfer.Transfer(fogEnd, "fogEnd");
        transfer.Transfer(fogDensity, "fogDensity");
        transfer.Transfer(fogColor, "fogColor");
        transfer.Transfer(fogMode, "fogMode");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        transfer.Align();
    }
};

// The pass kinds of m_Type.
enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    // Named by m_UseName: "<shader name>/<pass name>", split at the last slash.
    kSerializedPassUse = 1,
    // Copies the screen into a texture (m_TextureName names its property, when not empty).
    kSerializedPassGrab = 2,
};

constexpr int kSerializedShaderStageCount = 6;
// The stored field of each stage's program (stage 0 is never stored).
inline constexpr const char* kSerializedProgramNames[kSerializedShaderStageCount] = {nullptr, "progVertex", "progFragment", "progGeometry",
    "progHull", "progDomain"};

struct SerializedPass
{
    // Text to index, ordered by the texts' bytes; indices dense from 0 in order of first use.
    dynamic_array<std::pair<basic_string, int32_t>> m_NameIndices{MemLabelIdentifier::Shader};
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    // Bit k: the program of stage k takes part.
    uint32_t m_ProgramMask = 0;
    // By stage: 0 none (never stored), 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    SerializedProgram m_Programs[kSerializedShaderStageCount];
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    basic_string m_UseName{MemLabelIdentifier::Shader};
    basic_string m_Name{MemLabelIdentifier::Shader};
    basic_string m_TextureName{MemLabelIdentifier::Shader};
    SerializedTagMap m_Tags;

    // Renumbers the name table from the names and keyword sets of the sub-programs of the
    // stages in m_ProgramMask (the writer's step before a pass is written). False, with an
    // error, when the pass uses more texts than 16-bit keyword indices reach (the indices are
    // then left as they were).
    bool BuildNameIndices();
    // Gives the records of those stages their names and keyword sets from the table.
    void ResolveNameIndices();
    // The index of a text in the table, -1 when absent.
    int32_t FindNameIndex(const char* text) const;

    // The fewest bytes a stored pass takes (its state alone is over 700).
    static constexpr uint64_t kMinimumStoredSize = 700;
    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
            BuildNameIndices();
        TransferNameIndices(transfer);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_ProgramMask, "m_ProgramMask");
        for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
            transfer.Transfer(m_Programs[stage], kSerializedProgramNames[stage]);
        transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Transfer(m_HasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
        if (transfer.IsReading() && !transfer.DidReadLastProperty())
            ConvertChannelsFromOldNumbering();
        transfer.Align();
        transfer.Transfer(m_UseName, "m_UseName");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_TextureName, "m_TextureName");
        transfer.Transfer(m_Tags, "m_Tags");
        if (transfer.IsReading())
            ResolveNameIndices();
    }

private:
    template<class TransferFunction>
    void TransferNameIndices(TransferFunction& transfer)
    {
        if constexpr (!TransferFunction::IsReading())
            transfer.TransferWithTypeString(m_NameIndices, "m_NameIndices", "map");
        else
        {
            dynamic_array<std::pair<basic_string, int32_t>> pairs(MemLabelIdentifier::Shader);
            if (SerializedShaderDetail::TransferMapPairs(transfer, pairs, "m_NameIndices"))
            {
                SerializedShaderDetail::OrderPairsFirstKeyWins(pairs);
                m_NameIndices.swap(pairs);
            }
        }
    }
    // Every sub-program of all six stages, whatever m_ProgramMask says.
    void ConvertChannelsFromOldNumbering();
};
