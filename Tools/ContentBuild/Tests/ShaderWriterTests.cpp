// The shader writer through the files kestu-content-build writes: the dump shows the shader, the
// persistent manager loads it (with and without type trees) and its parsed form is the
// description's, field by field; the program data the engine keeps on the null device (OpenGL
// ES 3 entry) and on Metal, read here by hand; the descriptions the writer refuses.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/BinaryProgramWriter.h"
#include "Tools/ContentBuild/ContentScripts.h"
#include "Tools/ContentBuild/ShaderDescription.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"

using testfiles::ReadWholeFile;

namespace
{
// The shader of a built file as reading leaves it: loading goes on to parse it, which frees the
// parsed form and the program data.
class UnparsedShader
{
public:
    UnparsedShader(const std::string& path, int64_t localID)
        : m_File(KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization))
        , m_Shader(ProduceObject<Shader>(MemLabelIdentifier::Shader))
    {
        m_Read = m_File->InitializeRead(path.c_str(), nullptr, 64 * 1024, false, 0, 0, -1) == kSerializedFileLoadSuccess &&
                 m_File->ReadObject(localID, 0, false, nullptr, nullptr, *m_Shader);
    }
    ~UnparsedShader()
    {
        DestroySingleObject(m_Shader);
        KESTU_DELETE(m_File, MemLabelIdentifier::Serialization);
    }
    UnparsedShader(const UnparsedShader&) = delete;
    UnparsedShader& operator=(const UnparsedShader&) = delete;

    Shader* get() const { return m_Read ? m_Shader : nullptr; }

private:
    SerializedFile* m_File;
    Shader* m_Shader;
    bool m_Read = false;
};

const std::string kShadersFolder = KESTU_SHADER_SOURCES_DIR;
const std::string kUnlitColor = kShadersFolder + "/Unlit-Color.json";

void ExpectValue(const ShaderDescriptionValue& described, const SerializedShaderFloatValue& stored, const char* what)
{
    SCOPED_TRACE(what);
    if (described.property.empty())
    {
        EXPECT_EQ(-1, stored.name.index);
        EXPECT_EQ(described.value, stored.val);
    }
    else
        EXPECT_STREQ(described.property.c_str(), stored.name.GetName());
}

void ExpectTags(const ShaderDescriptionTags& described, const SerializedTagMap& stored)
{
    EXPECT_EQ(described.size(), stored.tags.size());
    for (const std::pair<std::string, std::string>& tag : described)
        EXPECT_EQ(GetShaderTagID(tag.second.c_str()), stored.Get(GetShaderTagID(tag.first.c_str()))) << tag.first;
}

void ExpectKeywords(const std::vector<std::string>& described, const ShaderKeywordSet& stored)
{
    ShaderKeywordSet expected;
    for (const std::string& keyword : described)
        expected.Enable(GetOrCreateShaderKeyword(keyword.c_str(), kShaderKeywordTypeKeep));
    EXPECT_TRUE(expected == stored);
}

// The parsed form against the description it was written from, field by field.
void ExpectDescribed(const ShaderDescription& description, const SerializedShader& form)
{
    EXPECT_STREQ(description.name.c_str(), form.m_Name.c_str());
    EXPECT_STREQ(description.fallback.c_str(), form.m_FallbackName.c_str());
    EXPECT_STREQ(description.customEditor.c_str(), form.m_CustomEditorName.c_str());
    EXPECT_EQ(description.disableNoSubshadersMessage, form.m_DisableNoSubshadersMessage);
    ASSERT_EQ(description.dependencies.size(), form.m_Dependencies.size());
    for (size_t i = 0; i < description.dependencies.size(); ++i)
    {
        EXPECT_STREQ(description.dependencies[i].first.c_str(), form.m_Dependencies[i].from.c_str());
        EXPECT_STREQ(description.dependencies[i].second.c_str(), form.m_Dependencies[i].to.c_str());
    }
    ASSERT_EQ(description.properties.size(), form.m_PropInfo.m_Props.size());
    for (size_t i = 0; i < description.properties.size(); ++i)
    {
        const ShaderDescriptionProperty& described = description.properties[i];
        const SerializedProperty& stored = form.m_PropInfo.m_Props[i];
        SCOPED_TRACE(described.name);
        EXPECT_STREQ(described.name.c_str(), stored.m_Name.c_str());
        EXPECT_STREQ(described.description.c_str(), stored.m_Description.c_str());
        ASSERT_EQ(described.attributes.size(), stored.m_Attributes.size());
        EXPECT_EQ(described.type, stored.m_Type);
        EXPECT_EQ(described.flags, stored.m_Flags);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(described.defaults[c], stored.m_DefValue[c]);
        if (described.type == kSerializedPropertyTexture)
        {
            EXPECT_STREQ(described.texture.c_str(), stored.m_DefTexture.m_DefaultName.c_str());
            EXPECT_EQ(described.dimension, stored.m_DefTexture.m_TexDim);
        }
    }
    ASSERT_EQ(description.subShaders.size(), form.m_SubShaders.size());
    // The blobs of each pass's variants follow those of the passes before it.
    uint32_t firstBlob = 0;
    for (size_t s = 0; s < description.subShaders.size(); ++s)
    {
        const ShaderDescriptionSubShader& subShader = description.subShaders[s];
        const SerializedSubShader& stored = form.m_SubShaders[s];
        ExpectTags(subShader.tags, stored.m_Tags);
        EXPECT_EQ(subShader.lod, stored.m_LOD);
        ASSERT_EQ(subShader.passes.size(), stored.m_Passes.size());
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            const ShaderDescriptionPass& pass = subShader.passes[p];
            const SerializedPass& storedPass = stored.m_Passes[p];
            EXPECT_EQ(pass.type, storedPass.m_Type);
            if (pass.type != kSerializedPassNormal)
                continue;
            const SerializedShaderState& state = storedPass.m_State;
            EXPECT_STREQ(pass.name.c_str(), state.m_Name.c_str());
            ExpectTags(pass.tags, state.m_Tags);
            ExpectValue(pass.state.cull, state.culling, "cull");
            ExpectValue(pass.state.zTest, state.zTest, "zTest");
            ExpectValue(pass.state.zWrite, state.zWrite, "zWrite");
            ExpectValue(pass.state.zClip, state.zClip, "zClip");
            ExpectValue(pass.state.srcBlend, state.rtBlend[0].srcBlend, "srcBlend");
            ExpectValue(pass.state.destBlend, state.rtBlend[0].destBlend, "destBlend");
            ExpectValue(pass.state.srcBlendAlpha, state.rtBlend[0].srcBlendAlpha, "srcBlendAlpha");
            ExpectValue(pass.state.destBlendAlpha, state.rtBlend[0].destBlendAlpha, "destBlendAlpha");
            ExpectValue(pass.state.blendOp, state.rtBlend[0].blendOp, "blendOp");
            ExpectValue(pass.state.blendOpAlpha, state.rtBlend[0].blendOpAlpha, "blendOpAlpha");
            ExpectValue(pass.state.colorMask, state.rtBlend[0].colMask, "colorMask");
            ExpectValue(pass.state.offsetFactor, state.offsetFactor, "offsetFactor");
            ExpectValue(pass.state.offsetUnits, state.offsetUnits, "offsetUnits");
            ExpectValue(pass.state.alphaToMask, state.alphaToMask, "alphaToMask");
            EXPECT_EQ(pass.state.lighting, state.lighting);
            EXPECT_FALSE(state.rtSeparateBlend);
            EXPECT_EQ(0x6u, storedPass.m_ProgramMask);
            // Per variant an OpenGL ES 3 sub-program of type 4, then a Metal one.
            for (int stage : {1, 2})
            {
                const dynamic_array<SerializedSubProgram>& subPrograms = storedPass.m_Programs[stage].m_SubPrograms;
                ASSERT_EQ(2 * pass.variants.size(), subPrograms.size());
                for (size_t v = 0; v < pass.variants.size(); ++v)
                {
                    const SerializedSubProgram& gles = subPrograms[2 * v];
                    const SerializedSubProgram& metal = subPrograms[2 * v + 1];
                    EXPECT_EQ(4, gles.m_GpuProgramType);
                    EXPECT_EQ(stage == 1 ? 23 : 24, metal.m_GpuProgramType);
                    EXPECT_EQ(firstBlob + uint32_t(2 * v + (stage == 1 ? 0 : 1)), gles.m_BlobIndex);
                    EXPECT_EQ(gles.m_BlobIndex, metal.m_BlobIndex);
                    EXPECT_EQ(3, gles.m_ShaderHardwareTier);
                    ExpectKeywords(pass.variants[v], gles.m_KeywordSet);
                    ExpectKeywords(pass.variants[v], metal.m_KeywordSet);
                    const size_t bound = stage == 1 ? pass.channels.size() : 0;
                    ASSERT_EQ(bound, gles.m_Channels.m_Channels.size());
                    ASSERT_EQ(bound, metal.m_Channels.m_Channels.size());
                    for (size_t c = 0; c < bound; ++c)
                    {
                        EXPECT_EQ(pass.channels[c].first, gles.m_Channels.m_Channels[c].source);
                        EXPECT_EQ(pass.channels[c].second, gles.m_Channels.m_Channels[c].target);
                        EXPECT_EQ(13 + int32_t(c), metal.m_Channels.m_Channels[c].target);
                    }
                }
            }
            firstBlob += uint32_t(2 * pass.variants.size());
        }
    }
}

// Little-endian reads of the program data, checked against its end.
struct ProgramDataReader
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;

    uint32_t Word()
    {
        if (at + 4 > bytes.size())
        {
            ok = false;
            return 0;
        }
        const uint32_t value = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return value;
    }
    std::string Text()
    {
        const uint32_t length = Word();
        if (!ok || at + length > bytes.size())
        {
            ok = false;
            return std::string();
        }
        std::string text(bytes.begin() + long(at), bytes.begin() + long(at + length));
        at = (at + length + 3) & ~size_t(3);
        return text;
    }
};

struct BinaryEntry
{
    uint32_t version = 0, type = 0, sourceMap = 0;
    std::vector<std::string> keywords;
    std::string code;
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    // "name size: value type/rows/dimension/matrix/array@offset ..." per block after block 0.
    std::vector<std::string> constantBuffers;
    // "kind name index extra [flags]".
    std::vector<std::string> resources;
};

// Entry index of the program data, read by hand from the table.
BinaryEntry ReadEntry(const std::vector<uint8_t>& data, uint32_t index, uint32_t& entryCount)
{
    ProgramDataReader table{data};
    entryCount = table.Word();
    table.at = 4 + 8 * size_t(index);
    const uint32_t offset = table.Word();
    const uint32_t length = table.Word();
    EXPECT_TRUE(table.ok);
    EXPECT_LE(uint64_t(offset) + length, data.size());
    const std::vector<uint8_t> bytes(data.begin() + offset, data.begin() + offset + length);
    ProgramDataReader reader{bytes};
    BinaryEntry entry;
    entry.version = reader.Word();
    entry.type = reader.Word();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0u, reader.Word());
    const uint32_t keywordCount = reader.Word();
    for (uint32_t i = 0; i < keywordCount && reader.ok; ++i)
        entry.keywords.push_back(reader.Text());
    entry.code = reader.Text();
    entry.sourceMap = reader.Word();
    const uint32_t bindingCount = reader.Word();
    for (uint32_t i = 0; i < bindingCount && reader.ok; ++i)
    {
        const uint32_t source = reader.Word();
        entry.bindings.emplace_back(source, reader.Word());
    }
    const uint32_t blockCount = reader.Word();
    for (uint32_t b = 0; b < blockCount && reader.ok; ++b)
    {
        std::string block = reader.Text();
        block += " " + std::to_string(reader.Word()) + ":";
        const uint32_t parameters = reader.Word();
        for (uint32_t i = 0; i < parameters && reader.ok; ++i)
        {
            block += " " + reader.Text() + " ";
            for (int w = 0; w < 6; ++w)
                block += std::to_string(reader.Word()) + (w == 4 ? "@" : w == 5 ? "" : "/");
        }
        if (b == 0)
            EXPECT_EQ(" 0:", block);
        else
            entry.constantBuffers.push_back(block);
    }
    EXPECT_EQ(0u, reader.Word()); // structs
    const uint32_t resourceCount = reader.Word();
    for (uint32_t i = 0; i < resourceCount && reader.ok; ++i)
    {
        const std::string name = reader.Text();
        const uint32_t kind = reader.Word();
        std::string resource = std::to_string(kind) + " " + name + " " + std::to_string(reader.Word());
        resource += " " + std::to_string(int32_t(reader.Word()));
        if (kind == 0)
            resource += " " + std::to_string(reader.Word());
        entry.resources.push_back(resource);
    }
    EXPECT_TRUE(reader.ok);
    EXPECT_EQ(bytes.size(), reader.at);
    return entry;
}

uint32_t WordAt(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The real device for a scope: a recorder reporting the renderer.
class RendererScope
{
public:
    explicit RendererScope(GfxDeviceRenderer renderer) : m_Device(renderer) { SetRealGfxDevice(&m_Device); }
    ~RendererScope() { SetRealGfxDevice(nullptr); }
    RendererScope(const RendererScope&) = delete;
    RendererScope& operator=(const RendererScope&) = delete;

private:
    GfxDeviceRecorder m_Device;
};
} // namespace

TEST(ContentBuild, ShaderRoundTrip)
{
    ShaderDescription description;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadShaderDescriptionFile(kUnlitColor, description, errors)) << ::testing::PrintToString(errors);
    const std::string glsl = ReadWholeFile(kShadersFolder + "/Unlit-Color.glsl");
    ASSERT_FALSE(IsRealGfxDeviceCreated());

    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        std::vector<std::string> arguments = {KESTU_CONTENT_BUILD_TOOL, "--shader", kUnlitColor, "--out", folder.Path()};
        if (!typeTrees)
            arguments.push_back("--no-type-trees");
        ASSERT_EQ(0, RunContentProgram(arguments, folder / "build.txt")) << ReadWholeFile(folder / "build.txt");
        const std::string file = folder / "Unlit-Color.shader";

        if (typeTrees)
        {
            ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_DUMP_TOOL, file}, folder / "dump.txt"));
            const std::string dump = ReadWholeFile(folder / "dump.txt");
            for (const char* line : {"properties: 1\n", "\"_Color\" colour (1, 1, 1, 1)", "sub-shaders: 1\n", ", 2 passes\n",
                     "state: culling 2, zTest 4, zWrite 1,", "stage 1 [0]: type 4,", "stage 1 [1]: type 23,", "stage 2 [0]: type 4,",
                     "stage 2 [1]: type 24,", "platforms: [9, 14]\n", "m_ShaderIsBaked: true\n"})
                EXPECT_NE(std::string::npos, dump.find(line)) << line << "\n" << dump;
        }

        // On the null device the engine keeps the OpenGL ES 3 entry, on Metal the Metal one.
        for (const bool metal : {false, true})
        {
            SCOPED_TRACE(metal ? "Metal" : "null device");
            ControllerFiles files;
            std::unique_ptr<RendererScope> device(metal ? new RendererScope(kGfxRendererMetal) : nullptr);
            LogCollector log(LogCollector::kQuietConsole);
            Shader* loaded = dynamic_cast<Shader*>(files.LoadObject(file, 1));
            ASSERT_NE(nullptr, loaded);
            EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
            EXPECT_STREQ("Unlit/Color", loaded->GetName());
            EXPECT_TRUE(loaded->IsBaked());
            EXPECT_EQ(nullptr, loaded->GetParsedForm());
            UnparsedShader read(file, 1);
            Shader* shader = read.get();
            ASSERT_NE(nullptr, shader);
            ASSERT_NE(nullptr, shader->GetParsedForm());
            ExpectDescribed(description, *shader->GetParsedForm());

            const std::vector<uint8_t> data(shader->GetProgramData().begin(), shader->GetProgramData().end());
            uint32_t entries = 0;
            const BinaryEntry vertex = ReadEntry(data, 0, entries);
            const BinaryEntry fragment = ReadEntry(data, 1, entries);
            // Two stages of the main pass, then two of the Meta pass.
            EXPECT_EQ(4u, entries);
            EXPECT_EQ(201802150u, vertex.version);
            EXPECT_TRUE(vertex.keywords.empty());
            EXPECT_EQ(0x1u, vertex.sourceMap);
            EXPECT_EQ(0u, fragment.sourceMap);
            EXPECT_TRUE(fragment.bindings.empty());
            if (!metal)
            {
                EXPECT_EQ(4u, vertex.type);
                EXPECT_EQ(glsl, vertex.code);
                EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}), vertex.bindings);
                EXPECT_EQ(4u, fragment.type);
                EXPECT_TRUE(fragment.code.empty());
                continue;
            }
            EXPECT_EQ(23u, vertex.type);
            EXPECT_EQ(24u, fragment.type);
            EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0, 13}}), vertex.bindings);
            // The structs the entry functions take as constant buffers, laid out as Metal does,
            // with their bind indices.
            EXPECT_EQ((std::vector<std::string>{"VGlobals 64: kestu_MatrixVP 0/4/4/1/0@0", "KestuPerDraw 64: kestu_ObjectToWorld 0/4/4/1/0@0"}), vertex.constantBuffers);
            EXPECT_EQ((std::vector<std::string>{"1 VGlobals 0 0", "1 KestuPerDraw 1 0"}), vertex.resources);
            EXPECT_EQ((std::vector<std::string>{"FGlobals 16: _Color 0/1/4/0/0@0"}), fragment.constantBuffers);
            EXPECT_EQ((std::vector<std::string>{"1 FGlobals 0 0"}), fragment.resources);
            for (const BinaryEntry* entry : {&vertex, &fragment})
            {
                const std::string& blob = entry->code;
                ASSERT_GT(blob.size(), 48u);
                EXPECT_EQ(0xf00dcafeu, WordAt(blob, 0));
                EXPECT_EQ(36u, WordAt(blob, 4));
                EXPECT_EQ(2u, WordAt(blob, 8));
                EXPECT_EQ(48u, WordAt(blob, 12));
                EXPECT_EQ(std::string("xlatMtlMain", 12), blob.substr(36, 12));
                const std::string source = blob.substr(48);
                EXPECT_EQ(0u, source.find("// Every pixel takes the material's _Color.\n#include <metal_stdlib>\n"));
                const bool isVertex = entry == &vertex;
                EXPECT_EQ(isVertex, source.find("vertex float4 xlatMtlMain") != std::string::npos);
                EXPECT_EQ(!isVertex, source.find("fragment half4 xlatMtlMain") != std::string::npos);
                EXPECT_EQ(std::string::npos, source.find("#ifdef"));
            }
        }
    }
}

TEST(ContentBuild, MetalStagesAreLaidOutAsMetalLaysOutTheirConstantBuffers)
{
    // Three-component vectors take sixteen bytes, half vectors half the room, arrays repeat the
    // element, the struct rounds up to its widest member; textures find their "sampler_" samplers.
    const std::string text = "struct Values\n{\n    float a;\n    float3 b;\n    half2 c;\n    half4 d;\n    float2 e[3];\n    int f;\n    bool g;\n"
                             "    float4x4 m[2];\n    float h;\n};\n"
                             "fragment half4 xlatMtlMain(Varyings in [[stage_in]], constant Values& values [[buffer(3)]], texture2d<half> _MainTex [[texture(1)]],\n"
                             "    sampler sampler_MainTex [[sampler(2)]], texturecube<float> _Sky [[texture(0)]])\n{\n}\n";
    BinarySubProgram entry;
    std::string problem;
    ASSERT_TRUE(ReflectMetalStage(text, "xlatMtlMain", entry, problem)) << problem;
    ASSERT_EQ(1u, entry.constantBuffers.size());
    const BinaryConstantBuffer& buffer = entry.constantBuffers[0];
    EXPECT_EQ("Values", buffer.name);
    const struct
    {
        const char* name;
        uint32_t type, dimension, matrix, arraySize, offset;
    } expected[] = {{"a", 0, 1, 0, 0, 0},  {"b", 0, 3, 0, 0, 16}, {"c", 3, 2, 0, 0, 32}, {"d", 3, 4, 0, 0, 40},   {"e", 0, 2, 0, 3, 48},
                    {"f", 1, 1, 0, 0, 72}, {"g", 2, 1, 0, 0, 76}, {"m", 0, 4, 1, 2, 80}, {"h", 0, 1, 0, 0, 208}};
    ASSERT_EQ(std::size(expected), buffer.parameters.size());
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const BinaryProgramParameter& parameter = buffer.parameters[i];
        EXPECT_EQ(expected[i].name, parameter.name);
        EXPECT_EQ(expected[i].type, parameter.type);
        EXPECT_EQ(expected[i].dimension, parameter.dimension);
        EXPECT_EQ(expected[i].matrix, parameter.matrix);
        EXPECT_EQ(expected[i].arraySize, parameter.arraySize);
        EXPECT_EQ(expected[i].offset, parameter.offset);
    }
    EXPECT_EQ(224u, buffer.size);
    ASSERT_EQ(3u, entry.resources.size());
    EXPECT_EQ(kBinaryResourceConstantBuffer, entry.resources[0].kind);
    EXPECT_EQ(3u, entry.resources[0].index);
    EXPECT_EQ("_MainTex", entry.resources[1].name);
    EXPECT_EQ(1u, entry.resources[1].index);
    EXPECT_EQ(2u, entry.resources[1].extra);
    EXPECT_EQ(2u << 1, entry.resources[1].flags);
    EXPECT_EQ("_Sky", entry.resources[2].name);
    EXPECT_EQ(0xFFFFFFFFu, entry.resources[2].extra);
    EXPECT_EQ(4u << 1, entry.resources[2].flags);

    BinarySubProgram refused;
    EXPECT_FALSE(ReflectMetalStage("struct V { float3x3x3 q; };\nvertex float4 xlatMtlMain(constant V& v [[buffer(0)]])\n{\n}\n", "xlatMtlMain", refused, problem));
    EXPECT_EQ("the member \"q\" of \"V\" has a type the builder cannot lay out", problem);
    EXPECT_FALSE(ReflectMetalStage("vertex float4 xlatMtlMain(constant Missing& v [[buffer(0)]])\n{\n}\n", "xlatMtlMain", refused, problem));
    EXPECT_EQ("the constant buffer struct \"Missing\" is not defined", problem);
}

TEST(ContentBuild, BuiltinDrawingShadersCarryBothPlatforms)
{
    // The shaders content draws with by name load on either device: each has an OpenGL ES 3 and
    // a Metal entry, and the Metal vertex inputs follow the described channels in order.
    const struct
    {
        const char* file;
        const char* shader;
        std::vector<std::pair<uint32_t, uint32_t>> metalBindings;
    } cases[] = {
        {"Sprites-Default", "Sprites-Default.shader", {{0, 13}, {3, 14}, {4, 15}}},
        {"Unlit-Color", "Unlit-Color.shader", {{0, 13}}},
        {"Unlit-Texture", "Unlit-Texture.shader", {{0, 13}, {4, 14}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        TemporaryFolder folder;
        ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, "--shader", kShadersFolder + "/" + c.file + ".json", "--out", folder.Path()},
                         folder / "build.txt"))
            << ReadWholeFile(folder / "build.txt");
        ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_DUMP_TOOL, folder / c.shader}, folder / "dump.txt"));
        EXPECT_NE(std::string::npos, ReadWholeFile(folder / "dump.txt").find("platforms: [9, 14]\n"));

        ControllerFiles files;
        RendererScope device(kGfxRendererMetal);
        UnparsedShader read(folder / c.shader, 1);
        ASSERT_NE(nullptr, read.get());
        const std::vector<uint8_t> data(read.get()->GetProgramData().begin(), read.get()->GetProgramData().end());
        uint32_t entries = 0;
        const BinaryEntry vertex = ReadEntry(data, 0, entries);
        const BinaryEntry fragment = ReadEntry(data, 1, entries);
        EXPECT_EQ(23u, vertex.type);
        EXPECT_EQ(24u, fragment.type);
        EXPECT_EQ(c.metalBindings, vertex.bindings);
        // Each stage carries only its own function.
        EXPECT_NE(std::string::npos, vertex.code.find("\nvertex "));
        EXPECT_EQ(std::string::npos, vertex.code.find("\nfragment "));
        EXPECT_NE(std::string::npos, fragment.code.find("\nfragment half4 xlatMtlMain"));
        EXPECT_EQ(std::string::npos, fragment.code.find("\nvertex "));
    }
}

TEST(ShaderWriter, VariantKeywordsAreDefinedInFrontOfTheirPrograms)
{
    const std::string text = R"({"name": "Test/Variants",
        "properties": [{"name": "_ZWriteOn", "type": "float", "default": 1}],
        "subShaders": [{"passes": [{"name": "MAIN", "tags": {"LightMode": "Always"}, "state": {"zWrite": "_ZWriteOn", "blend": [5, 10]},
            "variants": [[], ["ETC1_EXTERNAL_ALPHA", "PIXELSNAP_ON"]], "glsl": "Unlit-Color.glsl", "channels": {"position": 0, "color": 3}}]}]})";
    ShaderDescription description;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadShaderDescriptionText("variants.json", kShadersFolder, text, description, errors)) << ::testing::PrintToString(errors);
    ControllerFiles files;
    Shader* shader = files.Make<Shader>();
    ShaderWriteOutput output;
    ASSERT_TRUE(BuildShaderFromDescription("variants.json", description, *shader, output)) << ::testing::PrintToString(output.errors);
    EXPECT_EQ("Test-Variants", output.name);

    const SerializedPass& pass = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(FastPropertyName("_ZWriteOn"), pass.m_State.zWrite.name);
    EXPECT_EQ(5.0f, pass.m_State.rtBlend[0].srcBlendAlpha.val);
    // Without Metal text each variant has one sub-program per stage.
    const dynamic_array<SerializedSubProgram>& vertex = pass.m_Programs[1].m_SubPrograms;
    ASSERT_EQ(2u, vertex.size());
    EXPECT_EQ(0x9u, vertex[1].m_Channels.m_SourceMap);
    // The writer's name table holds the keywords: sorted texts, indices in order of first use.
    ASSERT_EQ(2u, pass.m_NameIndices.size());
    EXPECT_STREQ("ETC1_EXTERNAL_ALPHA", pass.m_NameIndices[0].first.c_str());
    ASSERT_EQ(2u, vertex[1].m_KeywordIndices.size());
    EXPECT_EQ(1, vertex[1].m_KeywordIndices[1]);
    EXPECT_TRUE(vertex[0].m_KeywordIndices.empty());
}

// Renderers choose instanced drawing by the pass's flag: only a variant of the procedural keyword
// sets it.
TEST(ShaderWriter, APassWithAProcedurallyInstancedVariantIsMarked)
{
    const struct
    {
        const char* variants;
        bool marked;
    } cases[] = {
        {R"([[], ["PROCEDURAL_INSTANCING_ON"]])", true},
        {R"([["PIXELSNAP_ON", "PROCEDURAL_INSTANCING_ON"]])", true},
        {R"([[], ["INSTANCING_ON"]])", false},
        {R"([[]])", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.variants);
        const std::string text = std::string(R"({"name": "Test/Instanced", "properties": [], "subShaders": [{"passes": [{"variants": )") + c.variants +
                                 R"(, "glsl": "Unlit-Color.glsl", "channels": {"position": 0}}]}]})";
        ShaderDescription description;
        std::vector<std::string> errors;
        ASSERT_TRUE(ReadShaderDescriptionText("instanced.json", kShadersFolder, text, description, errors)) << ::testing::PrintToString(errors);
        ControllerFiles files;
        Shader* shader = files.Make<Shader>();
        ShaderWriteOutput output;
        ASSERT_TRUE(BuildShaderFromDescription("instanced.json", description, *shader, output)) << ::testing::PrintToString(output.errors);
        EXPECT_EQ(c.marked, shader->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_HasProceduralInstancingVariant);
    }
}

// A variant's defines follow each stage's "#version" line, which GLSL wants first; a text without
// one gets them in front.
TEST(ShaderWriter, VariantDefinesFollowEachStagesVersionLine)
{
    const std::string defines = "#define A 1\n";
    EXPECT_EQ("// c\n#ifdef VERTEX\n#version 300 es\n#define A 1\nv\n#endif\n#ifdef FRAGMENT\n  #version 300 es\n#define A 1\nf\n#endif",
        DefineInGlsl("// c\n#ifdef VERTEX\n#version 300 es\nv\n#endif\n#ifdef FRAGMENT\n  #version 300 es\nf\n#endif", defines));
    EXPECT_EQ("#define A 1\nvoid main() {}\n", DefineInGlsl("void main() {}\n", defines));
    EXPECT_EQ("#version 300 es\n", DefineInGlsl("#version 300 es\n", ""));
}

TEST(ShaderWriter, RefusedDescriptions)
{
    const std::string pass = R"("glsl": "Unlit-Color.glsl")";
    struct Case
    {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"unknown key", R"({"name": "S", "colour": 1, "subShaders": [{"passes": [{)" + pass + "}]}]}", "t.json: $.colour: unknown key \"colour\""},
        {"no sub-shader", R"({"name": "S"})", "t.json: $: a shader has at least one sub-shader"},
        {"no programs", R"({"name": "S", "subShaders": [{"passes": [{"name": "P"}]}]})",
            "t.json: $.subShaders[0].passes[0]: a pass names its programs: \"glsl\", \"metal\" or both"},
        {"state out of range", R"({"name": "S", "subShaders": [{"passes": [{"state": {"zTest": 9}, )" + pass + "}]}]}",
            "t.json: $.subShaders[0].passes[0].state.zTest: the value lies outside 0 to 8"},
        {"state names no float property",
            R"({"name": "S", "properties": [{"name": "_Tint", "type": "color"}], "subShaders": [{"passes": [{"state": {"zWrite": "_Tint"}, )" + pass +
                "}]}]}",
            "t.json: $.subShaders[0].passes[0].state.zWrite: the state names \"_Tint\", which is no float or range property of the shader"},
        {"property twice",
            R"({"name": "S", "properties": [{"name": "_A", "type": "float"}, {"name": "_A", "type": "float"}], "subShaders": [{"passes": [{)" + pass +
                "}]}]}",
            "t.json: $.properties[1].name: the property \"_A\" is described twice"},
        {"unknown channel", R"({"name": "S", "subShaders": [{"passes": [{"channels": {"uv": 4}, )" + pass + "}]}]}",
            "t.json: $.subShaders[0].passes[0].channels.uv: the mesh channels are \"position\", \"normal\", \"tangent\", \"color\" and \"texcoord0\" to \"texcoord7\""},
        {"one input fed twice", R"({"name": "S", "subShaders": [{"passes": [{"channels": {"position": 0, "normal": 0}, )" + pass + "}]}]}",
            "t.json: $.subShaders[0].passes[0].channels.normal: two channels feed the vertex input 0"},
        {"keyword of two words", R"({"name": "S", "subShaders": [{"passes": [{"variants": [["A B"]], )" + pass + "}]}]}",
            "t.json: $.subShaders[0].passes[0].variants[0][0]: a keyword is one word"},
        {"missing text", R"({"name": "S", "subShaders": [{"passes": [{"metal": "Missing.metal"}]}]})",
            "t.json: $.subShaders[0].passes[0].metal: cannot read the program text"},
        {"text without stage blocks", R"({"name": "S", "subShaders": [{"passes": [{"glsl": "Unlit-Color.json"}]}]})",
            "t.json: $.subShaders[0].passes[0].glsl: the GLSL text has an \"#ifdef VERTEX\" and an \"#ifdef FRAGMENT\" block"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderDescription description;
        std::vector<std::string> errors;
        if (ReadShaderDescriptionText("t.json", kShadersFolder, c.text, description, errors))
        {
            ControllerFiles files;
            ShaderWriteOutput output;
            EXPECT_FALSE(BuildShaderFromDescription("t.json", description, *files.Make<Shader>(), output));
            errors = output.errors;
        }
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(0u, errors[0].find(c.expected)) << errors[0];
    }
}

TEST(ShaderWriter, ExtractsOneStageOfATextWithNestedConditionals)
{
    const std::string text = "common\n#ifdef VERTEX\nv1\n#if A\nv2\n#endif\nv3\n#endif\nmiddle\n#ifdef FRAGMENT\nf1\n#endif\nend\n";
    std::string out;
    ASSERT_TRUE(ExtractShaderStageText(text, "VERTEX", out));
    EXPECT_EQ("common\nv1\n#if A\nv2\n#endif\nv3\nmiddle\nend\n", out);
    ASSERT_TRUE(ExtractShaderStageText(text, "FRAGMENT", out));
    EXPECT_EQ("common\nmiddle\nf1\nend\n", out);
    EXPECT_FALSE(ExtractShaderStageText("#ifdef VERTEX\nv\n", "VERTEX", out)); // unclosed
    EXPECT_FALSE(ExtractShaderStageText("no blocks\n", "FRAGMENT", out));
}

TEST(SerializedPassUpgrade, OlderShaderFileLoadsUpgraded)
{
    // A state blending 5/10 and three channels, written as version 1 (the older numbering).
    const std::string text = R"({"name": "Test/Older", "subShaders": [{"passes": [{"state": {"blend": [5, 10]},
        "glsl": ")" + kShadersFolder + R"(/Unlit-Color.glsl", "metal": ")" + kShadersFolder + R"(/Unlit-Color.metal",
        "channels": {"position": 0, "color": 3, "texcoord0": 4}}]}]})";
    TemporaryFolder folder;
    const std::string descriptionPath = folder / "older.json";
    testfiles::WriteWholeFile(descriptionPath, text);
    ASSERT_EQ(0, RunContentProgram({KESTU_CONTENT_BUILD_TOOL, "--shader", descriptionPath, "--out", folder.Path(), "--shader-version", "1"},
                     folder / "build.txt"))
        << ReadWholeFile(folder / "build.txt");
    ShaderDescription description;
    std::vector<std::string> errors;
    ASSERT_TRUE(ReadShaderDescriptionFile(descriptionPath, description, errors)) << ::testing::PrintToString(errors);

    ControllerFiles files;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_NE(nullptr, files.LoadObject(folder / "Test-Older.shader", 1));
    EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    UnparsedShader read(folder / "Test-Older.shader", 1);
    Shader* shader = read.get();
    ASSERT_NE(nullptr, shader);
    // Read through the stored tree: the state's blend became the first target's, the bindings
    // came back to the current numbering and are marked converted.
    ExpectDescribed(description, *shader->GetParsedForm());
    const SerializedPass& pass = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(5.0f, pass.m_State.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, pass.m_State.rtBlend[0].destBlend.val);
    EXPECT_EQ(1.0f, pass.m_State.rtBlend[1].srcBlend.val);
    for (int stage : {1, 2})
        for (const SerializedSubProgram& subProgram : pass.m_Programs[stage].m_SubPrograms)
            EXPECT_TRUE(subProgram.m_ChannelsConverted);
    EXPECT_EQ(0x19u, pass.m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap);
    EXPECT_FALSE(shader->GetProgramData().empty());
}
