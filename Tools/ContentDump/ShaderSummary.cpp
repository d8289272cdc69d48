#include "Tools/ContentDump/ShaderSummary.h"
#include <cinttypes>
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Tools/ContentDump/ObjectValues.h"

namespace
{
const char* const kPropertyTypeNames[] = {"colour", "vector", "float", "range", "texture"};
const char* const kPassTypeNames[] = {"normal", "use", "grab"};

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

// A state value: the number, or the property that gives it.
std::string Value(const SerializedShaderFloatValue& value)
{
    return value.name.IsValid() ? std::string(value.name.GetName()) : Number(value.val);
}

std::string Tags(const SerializedTagMap& map)
{
    std::string text = "{";
    for (const std::pair<ShaderTagID, ShaderTagID>& tag : map.tags)
        text += std::string(text.size() > 1 ? ", " : "") + GetShaderTagName(tag.first) + ": " + GetShaderTagName(tag.second);
    return text + "}";
}

void PrintProperty(const SerializedProperty& property, int indent)
{
    const char* type = property.m_Type >= 0 && property.m_Type < 5 ? kPropertyTypeNames[property.m_Type] : "unknown";
    std::string value;
    switch (property.m_Type)
    {
        case kSerializedPropertyColor:
        case kSerializedPropertyVector:
            value = "(" + Number(property.m_DefValue[0]) + ", " + Number(property.m_DefValue[1]) + ", " + Number(property.m_DefValue[2]) + ", " +
                    Number(property.m_DefValue[3]) + ")";
            break;
        case kSerializedPropertyFloat:
            value = Number(property.m_DefValue[0]);
            break;
        case kSerializedPropertyRange:
            value = Number(property.m_DefValue[0]) + " in [" + Number(property.m_DefValue[1]) + ", " + Number(property.m_DefValue[2]) + "]";
            break;
        case kSerializedPropertyTexture:
            value = "\"" + std::string(property.m_DefTexture.m_DefaultName.c_str()) + "\", dimension " + std::to_string(property.m_DefTexture.m_TexDim);
            break;
        default:
            value = "(type " + std::to_string(property.m_Type) + ")";
            break;
    }
    std::printf("%*s\"%s\" %s %s, flags 0x%x\n", indent, "", property.m_Name.c_str(), type, value.c_str(), property.m_Flags);
}

void PrintState(const SerializedShaderState& state, int indent)
{
    const SerializedShaderRTBlendState& blend = state.rtBlend[0];
    std::printf("%*sstate: culling %s, zTest %s, zWrite %s, zClip %s, blend %s %s %s %s, blendOp %s %s, colMask %s%s\n", indent, "",
        Value(state.culling).c_str(), Value(state.zTest).c_str(), Value(state.zWrite).c_str(), Value(state.zClip).c_str(), Value(blend.srcBlend).c_str(),
        Value(blend.destBlend).c_str(), Value(blend.srcBlendAlpha).c_str(), Value(blend.destBlendAlpha).c_str(), Value(blend.blendOp).c_str(),
        Value(blend.blendOpAlpha).c_str(), Value(blend.colMask).c_str(), state.rtSeparateBlend ? ", separate blend per target" : "");
    std::printf("%*s       offset %s %s, alphaToMask %s, stencil ref %s read %s write %s comp %s pass %s fail %s zFail %s, lighting %s, tags %s\n", indent,
        "", Value(state.offsetFactor).c_str(), Value(state.offsetUnits).c_str(), Value(state.alphaToMask).c_str(), Value(state.stencilRef).c_str(),
        Value(state.stencilReadMask).c_str(), Value(state.stencilWriteMask).c_str(), Value(state.stencilOp.comp).c_str(),
        Value(state.stencilOp.pass).c_str(), Value(state.stencilOp.fail).c_str(), Value(state.stencilOp.zFail).c_str(),
        state.lighting ? "on" : "off", Tags(state.m_Tags).c_str());
}

void PrintSubProgram(int stage, size_t index, const SerializedSubProgram& subProgram, int indent)
{
    std::string channels;
    for (const ShaderBindChannel& channel : subProgram.m_Channels.m_Channels)
        channels += (channels.empty() ? "" : " ") + std::to_string(channel.source) + "->" + std::to_string(channel.target);
    basic_string keywords(MemLabelIdentifier::TempAlloc);
    ShaderKeywordSetToString(subProgram.m_KeywordSet, keywords);
    std::printf("%*sstage %d [%zu]: type %d, blob entry %d, tier %d, channels {%s} map 0x%x, keywords \"%s\"\n", indent, "", stage, index,
        subProgram.m_GpuProgramType, int32_t(subProgram.m_BlobIndex), subProgram.m_ShaderHardwareTier, channels.c_str(),
        subProgram.m_Channels.m_SourceMap, keywords.c_str());
}

void PrintPass(size_t index, const SerializedPass& pass, int indent)
{
    const char* type = pass.m_Type >= 0 && pass.m_Type < 3 ? kPassTypeNames[pass.m_Type] : "unknown";
    std::printf("%*spass [%zu]: %s", indent, "", index, type);
    if (pass.m_Type == kSerializedPassUse)
    {
        std::printf(" \"%s\"\n", pass.m_UseName.c_str());
        return;
    }
    if (pass.m_Type == kSerializedPassGrab)
    {
        std::printf(" \"%s\" into \"%s\", tags %s\n", pass.m_Name.c_str(), pass.m_TextureName.c_str(), Tags(pass.m_Tags).c_str());
        return;
    }
    std::printf(" \"%s\", program mask 0x%x, %zu names\n", pass.m_State.m_Name.c_str(), pass.m_ProgramMask, pass.m_NameIndices.size());
    PrintState(pass.m_State, indent + 2);
    for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
    {
        const dynamic_array<SerializedSubProgram>& subPrograms = pass.m_Programs[stage].m_SubPrograms;
        for (size_t i = 0; i < subPrograms.size(); ++i)
            PrintSubProgram(stage, i, subPrograms[i], indent + 2);
    }
}

void PrintParsedForm(const SerializedShader& form, int indent)
{
    std::printf("%*sm_ParsedForm: \"%s\", fallback \"%s\", %zu dependencies\n", indent, "", form.m_Name.c_str(), form.m_FallbackName.c_str(),
        form.m_Dependencies.size());
    std::printf("%*sproperties: %zu\n", indent + 2, "", form.m_PropInfo.m_Props.size());
    for (const SerializedProperty& property : form.m_PropInfo.m_Props)
        PrintProperty(property, indent + 4);
    std::printf("%*ssub-shaders: %zu\n", indent + 2, "", form.m_SubShaders.size());
    for (size_t s = 0; s < form.m_SubShaders.size(); ++s)
    {
        const SerializedSubShader& subShader = form.m_SubShaders[s];
        std::printf("%*s[%zu] LOD %d, tags %s, %zu passes\n", indent + 4, "", s, subShader.m_LOD, Tags(subShader.m_Tags).c_str(), subShader.m_Passes.size());
        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
            PrintPass(p, subShader.m_Passes[p], indent + 6);
    }
}
} // namespace

bool PrintShaderSummary(SerializedFile& file, const ObjectEntry& entry, const ObjectValue& values, int indent)
{
    Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    const bool read = shader != nullptr && file.ReadObject(entry.pathID, 0, false, nullptr, nullptr, *shader) && shader->GetParsedForm() != nullptr;
    if (read)
    {
        for (const ObjectValue& value : values.children)
        {
            if (value.name == "m_ParsedForm")
                PrintParsedForm(*shader->GetParsedForm(), indent);
            else
                PrintObjectValue(value, indent);
        }
    }
    if (shader != nullptr)
        DestroySingleObject(shader);
    return read;
}
