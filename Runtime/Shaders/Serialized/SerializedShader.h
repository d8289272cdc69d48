// The parsed form of a shader as its asset stores it: the properties with their defaults, the
// sub-shaders (passes, tags, level of detail), the fallback and the shaders it depends on. The
// compiled code is not here: it sits in the shader's platform blobs, which sub-programs point
// into by index.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/Utilities/BasicString.h"

// The kinds of SerializedProperty::m_Type.
enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3, // a float, like 2
    kSerializedPropertyTexture = 4,
};

// Bits of SerializedProperty::m_Flags the defaults depend on: a colour default is gamma-encoded
// unless 0x10 is set without 0x20; a vector or float default only when 0x20 is set.
constexpr uint32_t kSerializedPropertyFlagNotGamma = 0x10;
constexpr uint32_t kSerializedPropertyFlagGamma = 0x20;

struct SerializedTextureProperty
{
    // A built-in default texture's name ("white", "black", "gray", "bump" ...).
    basic_string m_DefaultName{MemLabelIdentifier::Shader};
    // 1 any (served by the 2D default), 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    int32_t m_TexDim = 1;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
    }
};

struct SerializedProperty
{
    basic_string m_Name{MemLabelIdentifier::Shader};
    basic_string m_Description{MemLabelIdentifier::Shader};
    dynamic_array<basic_string> m_Attributes{MemLabelIdentifier::Shader};
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    static constexpr uint64_t kMinimumStoredSize = 40;
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        SerializedShaderDetail::TransferVector(transfer, m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{MemLabelIdentifier::Shader};

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferVector(transfer, m_Props, "m_Props");
    }
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{MemLabelIdentifier::Shader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static constexpr uint64_t kMinimumStoredSize = 12;
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferVector(transfer, m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

// A shader named under another name: "from" as the shader refers to it, "to" its own name.
struct SerializedShaderDependency
{
    basic_string from{MemLabelIdentifier::Shader};
    basic_string to{MemLabelIdentifier::Shader};

    static constexpr uint64_t kMinimumStoredSize = 8;
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{MemLabelIdentifier::Shader};
    // The shader's name as its source gives it; when not empty it names the shader object.
    basic_string m_Name{MemLabelIdentifier::Shader};
    basic_string m_CustomEditorName{MemLabelIdentifier::Shader};
    // The shader whose sub-shaders follow when none of these can run (ignored when it is m_Name).
    basic_string m_FallbackName{MemLabelIdentifier::Shader};
    dynamic_array<SerializedShaderDependency> m_Dependencies{MemLabelIdentifier::Shader};
    // No error text when no sub-shader or fallback can run.
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        SerializedShaderDetail::TransferVector(transfer, m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        SerializedShaderDetail::TransferVector(transfer, m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};
