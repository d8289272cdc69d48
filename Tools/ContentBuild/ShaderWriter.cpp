#include "Tools/ContentBuild/ShaderWriter.h"
#include <algorithm>
#include <sstream>
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/ContentBuild/BinaryProgramWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
bool StartsWithDirective(const std::string& line, const char* directive, const char* argument)
{
    std::istringstream words(line);
    std::string first, second;
    words >> first;
    if (first != directive)
        return false;
    if (argument == nullptr)
        return true;
    words >> second;
    return second == argument;
}

constexpr uint32_t kGlesPlatform = 9;
constexpr uint32_t kMetalPlatform = 14;
constexpr uint32_t kGlesProgramType = 4;
constexpr uint32_t kMetalVertexProgramType = 23;
constexpr uint32_t kMetalFragmentProgramType = 24;
constexpr int32_t kMetalFirstVertexInput = 13;
constexpr const char* kMetalEntryName = "xlatMtlMain";

SerializedShaderFloatValue StateValue(const ShaderDescriptionValue& value)
{
    SerializedShaderFloatValue out(value.value);
    if (!value.property.empty())
        out.name.Init(value.property.c_str());
    return out;
}

void SetTags(const ShaderDescriptionTags& tags, SerializedTagMap& out)
{
    for (const std::pair<std::string, std::string>& tag : tags)
        out.Set(GetShaderTagID(tag.first.c_str()), GetShaderTagID(tag.second.c_str()));
}

void FillState(const ShaderDescriptionPass& pass, SerializedShaderState& state)
{
    const ShaderDescriptionState& described = pass.state;
    state.m_Name = pass.name.c_str();
    SetTags(pass.tags, state.m_Tags);
    state.culling = StateValue(described.cull);
    state.zTest = StateValue(described.zTest);
    state.zWrite = StateValue(described.zWrite);
    state.zClip = StateValue(described.zClip);
    SerializedShaderRTBlendState& blend = state.rtBlend[0];
    blend.srcBlend = StateValue(described.srcBlend);
    blend.destBlend = StateValue(described.destBlend);
    blend.srcBlendAlpha = StateValue(described.srcBlendAlpha);
    blend.destBlendAlpha = StateValue(described.destBlendAlpha);
    blend.blendOp = StateValue(described.blendOp);
    blend.blendOpAlpha = StateValue(described.blendOpAlpha);
    blend.colMask = StateValue(described.colorMask);
    state.offsetFactor = StateValue(described.offsetFactor);
    state.offsetUnits = StateValue(described.offsetUnits);
    state.alphaToMask = StateValue(described.alphaToMask);
    if (described.hasStencil)
    {
        state.stencilRef = StateValue(described.stencilRef);
        state.stencilReadMask = StateValue(described.stencilReadMask);
        state.stencilWriteMask = StateValue(described.stencilWriteMask);
        state.stencilOp.comp = StateValue(described.stencilComp);
        state.stencilOp.pass = StateValue(described.stencilPass);
        state.stencilOp.fail = StateValue(described.stencilFail);
        state.stencilOp.zFail = StateValue(described.stencilZFail);
    }
    state.lighting = described.lighting;
}

std::string KeywordDefines(const std::vector<std::string>& keywords)
{
    std::string defines;
    for (const std::string& keyword : keywords)
        defines += "#define " + keyword + " 1\n";
    return defines;
}

// A serialized sub-program pointing at its entry, and the entry.
void AddSubProgram(SerializedProgram& program, std::vector<BinarySubProgram>& entries, uint32_t type, const std::vector<std::string>& keywords,
    std::string code, const std::vector<std::pair<int32_t, int32_t>>& bindings)
{
    SerializedSubProgram& subProgram = program.m_SubPrograms.push_back();
    subProgram.m_BlobIndex = uint32_t(entries.size());
    subProgram.m_GpuProgramType = int32_t(type);
    for (const std::string& keyword : keywords)
        subProgram.m_KeywordSet.Enable(GetOrCreateShaderKeyword(keyword.c_str(), kShaderKeywordTypeKeep));
    BinarySubProgram& entry = entries.emplace_back();
    entry.programType = type;
    entry.keywords = keywords;
    entry.code = std::move(code);
    for (const std::pair<int32_t, int32_t>& binding : bindings)
    {
        subProgram.m_Channels.Bind(binding.first, binding.second);
        entry.bindings.emplace_back(uint32_t(binding.first), uint32_t(binding.second));
    }
    entry.sourceMap = subProgram.m_Channels.m_SourceMap;
}

class ShaderBuilder
{
public:
    ShaderBuilder(const std::string& file, ShaderWriteOutput& output) : m_File(file), m_Output(output) {}

    bool Build(const ShaderDescription& description, Shader& shader)
    {
        SerializedShader& form = *shader.GetParsedForm();
        shader.SetName(description.name.c_str());
        form.m_Name = description.name.c_str();
        form.m_FallbackName = description.fallback.c_str();
        form.m_CustomEditorName = description.customEditor.c_str();
        form.m_DisableNoSubshadersMessage = description.disableNoSubshadersMessage;
        for (const std::pair<std::string, std::string>& dependency : description.dependencies)
        {
            SerializedShaderDependency& stored = form.m_Dependencies.push_back();
            stored.from = dependency.first.c_str();
            stored.to = dependency.second.c_str();
        }
        for (const ShaderDescriptionProperty& property : description.properties)
            AddProperty(property, form.m_PropInfo.m_Props.push_back());
        for (size_t s = 0; s < description.subShaders.size(); ++s)
        {
            const ShaderDescriptionSubShader& subShader = description.subShaders[s];
            SerializedSubShader& stored = form.m_SubShaders.push_back();
            SetTags(subShader.tags, stored.m_Tags);
            stored.m_LOD = subShader.lod;
            for (size_t p = 0; p < subShader.passes.size(); ++p)
                AddPass(subShader.passes[p], stored.m_Passes.push_back(), "$.subShaders[" + std::to_string(s) + "].passes[" + std::to_string(p) + "]");
        }
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> platforms;
        if (m_HasGles)
            platforms.emplace_back(kGlesPlatform, WriteBinaryProgramData(m_GlesEntries));
        if (m_HasMetal)
            platforms.emplace_back(kMetalPlatform, WriteBinaryProgramData(m_MetalEntries));
        ShaderProgramBlobs blobs(MemLabelIdentifier::Shader);
        std::string problem;
        if (!PackShaderPlatforms(platforms, blobs, problem))
            Fail("$", problem);
        shader.SetProgramBlobsToWrite(blobs);
        m_Output.name = description.FileStem();
        return m_Output.errors.empty();
    }

private:
    void Fail(const std::string& path, const std::string& message) { m_Output.errors.push_back(m_File + ": " + path + ": " + message); }

    static void AddProperty(const ShaderDescriptionProperty& property, SerializedProperty& stored)
    {
        stored.m_Name = property.name.c_str();
        stored.m_Description = property.description.c_str();
        for (const std::string& attribute : property.attributes)
            stored.m_Attributes.push_back(basic_string(attribute.c_str(), MemLabelIdentifier::Shader));
        stored.m_Type = property.type;
        stored.m_Flags = property.flags;
        for (int i = 0; i < 4; ++i)
            stored.m_DefValue[i] = property.defaults[i];
        if (property.type == kSerializedPropertyTexture)
        {
            stored.m_DefTexture.m_DefaultName = property.texture.c_str();
            stored.m_DefTexture.m_TexDim = property.dimension;
        }
    }

    void AddPass(const ShaderDescriptionPass& pass, SerializedPass& stored, const std::string& path)
    {
        stored.m_Type = pass.type;
        if (pass.type == kSerializedPassUse)
        {
            stored.m_UseName = pass.useName.c_str();
            return;
        }
        if (pass.type == kSerializedPassGrab)
        {
            stored.m_Name = pass.name.c_str();
            stored.m_TextureName = pass.textureName.c_str();
            SetTags(pass.tags, stored.m_Tags);
            return;
        }
        FillState(pass, stored.m_State);
        stored.m_ProgramMask = (1u << 1) | (1u << 2);
        SerializedProgram& vertex = stored.m_Programs[1];
        SerializedProgram& fragment = stored.m_Programs[2];
        std::string metalVertex, metalFragment, unused;
        if (!pass.glslPath.empty())
        {
            m_HasGles = true;
            if (!ExtractShaderStageText(pass.glsl, "VERTEX", unused) || !ExtractShaderStageText(pass.glsl, "FRAGMENT", unused))
                Fail(path + ".glsl", "the GLSL text has an \"#ifdef VERTEX\" and an \"#ifdef FRAGMENT\" block");
        }
        if (!pass.metalPath.empty())
        {
            m_HasMetal = true;
            if (!ExtractShaderStageText(pass.metal, "VERTEX", metalVertex) || !ExtractShaderStageText(pass.metal, "FRAGMENT", metalFragment))
                Fail(path + ".metal", "the Metal text has an \"#ifdef VERTEX\" and an \"#ifdef FRAGMENT\" block");
        }
        std::vector<std::pair<int32_t, int32_t>> metalBindings;
        for (size_t i = 0; i < pass.channels.size(); ++i)
            metalBindings.emplace_back(pass.channels[i].first, kMetalFirstVertexInput + int32_t(i));
        for (const std::vector<std::string>& keywords : pass.variants)
        {
            // Renderers that draw from instance records look for a pass compiled with this variant.
            if (std::find(keywords.begin(), keywords.end(), "PROCEDURAL_INSTANCING_ON") != keywords.end())
                stored.m_HasProceduralInstancingVariant = true;
            const std::string defines = KeywordDefines(keywords);
            if (!pass.glslPath.empty())
            {
                AddSubProgram(vertex, m_GlesEntries, kGlesProgramType, keywords, DefineInGlsl(pass.glsl, defines), pass.channels);
                AddSubProgram(fragment, m_GlesEntries, kGlesProgramType, keywords, std::string(), {});
            }
            if (!pass.metalPath.empty())
            {
                AddSubProgram(vertex, m_MetalEntries, kMetalVertexProgramType, keywords, WriteMetalProgramBlob(kMetalEntryName, defines + metalVertex),
                    metalBindings);
                ReflectMetal(metalVertex, path);
                AddSubProgram(fragment, m_MetalEntries, kMetalFragmentProgramType, keywords,
                    WriteMetalProgramBlob(kMetalEntryName, defines + metalFragment), {});
                ReflectMetal(metalFragment, path);
            }
        }
        if (!stored.BuildNameIndices())
            Fail(path, "the pass uses more names and keywords than its name table holds");
    }

    // The constant buffers and textures the last Metal entry's stage reads.
    void ReflectMetal(const std::string& stageText, const std::string& path)
    {
        std::string problem;
        if (!ReflectMetalStage(stageText, kMetalEntryName, m_MetalEntries.back(), problem))
            Fail(path + ".metal", problem);
    }

    const std::string& m_File;
    ShaderWriteOutput& m_Output;
    bool m_HasGles = false;
    bool m_HasMetal = false;
    std::vector<BinarySubProgram> m_GlesEntries;
    std::vector<BinarySubProgram> m_MetalEntries;
};

} // namespace

std::string DefineInGlsl(const std::string& text, const std::string& defines)
{
    if (defines.empty())
        return text;
    std::string out;
    size_t start = 0;
    bool placed = false;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        out += line;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 8, "#version") == 0)
        {
            if (out.back() != '\n')
                out += '\n';
            out += defines;
            placed = true;
        }
        start = end;
    }
    return placed ? out : defines + text;
}

bool ExtractShaderStageText(const std::string& text, const char* stage, std::string& out)
{
    out.clear();
    std::istringstream lines(text);
    std::string line;
    // Inside a stage block: its kind and the depth of the conditionals opened in it.
    const char* block = nullptr;
    int depth = 0;
    bool found = false;
    while (std::getline(lines, line))
    {
        if (block == nullptr)
        {
            if (StartsWithDirective(line, "#ifdef", "VERTEX") || StartsWithDirective(line, "#ifdef", "FRAGMENT"))
            {
                block = StartsWithDirective(line, "#ifdef", "VERTEX") ? "VERTEX" : "FRAGMENT";
                depth = 0;
                found = found || std::string(block) == stage;
                continue;
            }
            out += line + "\n";
            continue;
        }
        if (StartsWithDirective(line, "#if", nullptr) || StartsWithDirective(line, "#ifdef", nullptr) || StartsWithDirective(line, "#ifndef", nullptr))
            ++depth;
        else if (StartsWithDirective(line, "#endif", nullptr))
        {
            if (depth == 0)
            {
                block = nullptr;
                continue;
            }
            --depth;
        }
        if (std::string(block) == stage)
            out += line + "\n";
    }
    return found && block == nullptr;
}

bool BuildShaderFromDescription(const std::string& file, const ShaderDescription& description, Shader& shader, ShaderWriteOutput& output)
{
    SerializedShader* form = shader.GetParsedForm();
    if (form == nullptr || !form->m_SubShaders.empty() || !form->m_PropInfo.m_Props.empty())
    {
        output.errors.push_back(file + ": the shader is not new");
        return false;
    }
    ShaderBuilder builder(file, output);
    return builder.Build(description, shader);
}

bool BuildShaderFromFile(const std::string& path, Shader& shader, ShaderWriteOutput& output)
{
    ShaderDescription description;
    if (!ReadShaderDescriptionFile(path, description, output.errors))
        return false;
    return BuildShaderFromDescription(path, description, shader, output);
}

namespace
{
// The stored forms of version 1, around the current records (read only through them).
template<class Record>
const Record& OrDefault(const Record* record)
{
    static const Record s_Default;
    return record != nullptr ? *record : s_Default;
}

struct StateVersion1
{
    SerializedShaderState* state = nullptr;
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderState& record = const_cast<SerializedShaderState&>(OrDefault(state));
        transfer.Transfer(record.m_Name, "m_Name");
        record.rtBlend[0].TransferFields(transfer);
        record.TransferValues(transfer);
    }
};

struct PassVersion1
{
    SerializedPass* pass = nullptr;
    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedPass& record = const_cast<SerializedPass&>(OrDefault(pass));
        transfer.TransferWithTypeString(record.m_NameIndices, "m_NameIndices", "map");
        transfer.Transfer(record.m_Type, "m_Type");
        StateVersion1 state{&record.m_State};
        transfer.Transfer(state, "m_State");
        transfer.Transfer(record.m_ProgramMask, "m_ProgramMask");
        for (int stage = 1; stage < kSerializedShaderStageCount; ++stage)
            transfer.Transfer(record.m_Programs[stage], kSerializedProgramNames[stage]);
        transfer.Transfer(record.m_HasInstancingVariant, "m_HasInstancingVariant");
        transfer.Align();
        transfer.Transfer(record.m_UseName, "m_UseName");
        transfer.Transfer(record.m_Name, "m_Name");
        transfer.Transfer(record.m_TextureName, "m_TextureName");
        transfer.Transfer(record.m_Tags, "m_Tags");
    }
};

struct SubShaderVersion1
{
    SerializedSubShader* subShader = nullptr;
    dynamic_array<PassVersion1> passes{MemLabelIdentifier::TempAlloc};
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedSubShader& record = const_cast<SerializedSubShader&>(OrDefault(subShader));
        SerializedShaderDetail::TransferVector(transfer, passes, "m_Passes");
        transfer.Transfer(record.m_Tags, "m_Tags");
        transfer.Transfer(record.m_LOD, "m_LOD");
    }
};

struct ParsedFormVersion1
{
    SerializedShader* form = nullptr;
    dynamic_array<SubShaderVersion1> subShaders{MemLabelIdentifier::TempAlloc};
    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShader& record = const_cast<SerializedShader&>(OrDefault(form));
        transfer.Transfer(record.m_PropInfo, "m_PropInfo");
        SerializedShaderDetail::TransferVector(transfer, subShaders, "m_SubShaders");
        transfer.Transfer(record.m_Name, "m_Name");
        transfer.Transfer(record.m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(record.m_FallbackName, "m_FallbackName");
        SerializedShaderDetail::TransferVector(transfer, record.m_Dependencies, "m_Dependencies");
        transfer.Transfer(record.m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};

struct ShaderVersion1
{
    Shader* shader;
    ParsedFormVersion1 form;
    ShaderProgramBlobs blobs{MemLabelIdentifier::TempAlloc};
    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using SerializedShaderDetail::TransferVector;
        basic_string name(shader->GetName(), MemLabelIdentifier::TempAlloc);
        transfer.Transfer(name, "m_Name", NamedObject::kNameMetaFlags);
        transfer.Transfer(form, "m_ParsedForm");
        TransferVector(transfer, blobs.platforms, "platforms");
        TransferVector(transfer, blobs.offsets, "offsets");
        TransferVector(transfer, blobs.compressedLengths, "compressedLengths");
        TransferVector(transfer, blobs.decompressedLengths, "decompressedLengths");
        TransferVector(transfer, blobs.compressedBlob, "compressedBlob");
        TransferVector(transfer, shader->GetDependencies(), "m_Dependencies");
        dynamic_array<ShaderNonModifiableTexture> textures(MemLabelIdentifier::TempAlloc);
        textures = shader->GetNonModifiableTextures();
        transfer.TransferWithTypeString(textures, "m_NonModifiableTextures", "map");
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }
};

// The older numbering of a binding: channels put tangent after the texture coordinates, inputs
// colour before normal.
bool ToOldNumbering(ParserBindChannels& channels)
{
    const uint32_t mask = channels.m_SourceMap;
    if ((mask & (1u << 8)) != 0)
        return false;
    channels.m_SourceMap = (mask & 0x3u) | ((mask >> 2 & 1u) << 7) | ((mask >> 1) & 0x7Cu) | ((mask & ~0x1FFu) >> 1);
    for (ShaderBindChannel& channel : channels.m_Channels)
    {
        if (channel.source == 8 || channel.target == 2)
            return false;
        if (channel.source == 2)
            channel.source = 7;
        else if (channel.source > 2)
            channel.source -= 1;
        if (channel.target == 3)
            channel.target = 1;
        else if (channel.target == 1)
            channel.target = 2;
        else if (channel.target > 3)
            channel.target -= 1;
    }
    return true;
}
} // namespace

bool DescribeShaderVersion1(Shader& shader, TypeTree& tree, dynamic_array<uint8_t>& data, std::string& problem)
{
    if (shader.GetParsedForm() == nullptr)
    {
        problem = "the shader has no parsed form";
        return false;
    }
    SerializedShader form = *shader.GetParsedForm();
    ShaderVersion1 stored{&shader};
    stored.form.form = &form;
    for (SerializedSubShader& subShader : form.m_SubShaders)
    {
        SubShaderVersion1& storedSubShader = stored.form.subShaders.push_back();
        storedSubShader.subShader = &subShader;
        for (SerializedPass& pass : subShader.m_Passes)
        {
            pass.BuildNameIndices();
            for (SerializedProgram& program : pass.m_Programs)
                for (SerializedSubProgram& subProgram : program.m_SubPrograms)
                    if (!ToOldNumbering(subProgram.m_Channels))
                    {
                        problem = "a channel binding has no number in the older numbering (tangent input 2 or channel 8)";
                        return false;
                    }
            storedSubShader.passes.push_back(PassVersion1{&pass});
        }
    }
    if (const ShaderProgramBlobs* blobs = shader.GetProgramBlobsToWrite())
    {
        stored.blobs.platforms = blobs->platforms;
        stored.blobs.offsets = blobs->offsets;
        stored.blobs.compressedLengths = blobs->compressedLengths;
        stored.blobs.decompressedLengths = blobs->decompressedLengths;
        stored.blobs.compressedBlob = blobs->compressedBlob;
    }
    tree.Reset();
    TypeTreeBuilder builder(tree);
    builder.Transfer(stored, "Base");
    WriteValueLayout(stored, data, kTransferPersistentReferences);
    return true;
}
