// The Shader object's stored form: fields laid out by hand (little-endian), the program data
// step that keeps only the running renderer's platform block (decoded as liblz4 decodes it, on a
// recording device of that renderer), damaged blob tables, the texture map, tag maps, and the
// writer that clones.
#include <gtest/gtest.h>
#include <lz4.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;
using namespace shadertest;

namespace
{
// The same block decoded by liblz4 itself.
std::string Lz4Decoded(const StoredShader& stored, size_t entry)
{
    std::string out(stored.decompressedLengths[entry], '\0');
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.blob.data()) + stored.offsets[entry], out.data(),
        int(stored.compressedLengths[entry]), int(out.size()));
    EXPECT_EQ(int(out.size()), produced);
    return out;
}

const char kGlesProgramData[] = "GLES3 program data: #version 300 es, #ifdef VERTEX ... #ifdef FRAGMENT ...";
const char kMetalProgramData[] = "Metal program data: xlatMtlMain xlatMtlMain xlatMtlMain";
} // namespace

TEST(ShaderTransfer, FieldsReadFromHandLaidBytes)
{
    StoredShader stored;
    stored.dependencies = {31, 32};
    stored.textures = {{"_Noise", 41}};
    const Bytes bytes = stored.Lay();
    ReadShader shader(bytes);
    EXPECT_EQ(bytes.size(), shader.Consumed());
    EXPECT_STREQ("Stored", shader->GetName());
    ASSERT_NE(nullptr, shader->GetParsedForm());
    EXPECT_TRUE(shader->GetParsedForm()->m_SubShaders.empty());
    ASSERT_EQ(2u, shader->GetDependencies().size());
    EXPECT_EQ(32, shader->GetDependencies()[1].GetInstanceID());
    ASSERT_EQ(1u, shader->GetNonModifiableTextures().size());
    EXPECT_EQ(41, shader->GetNonModifiableTextures()[0].second.GetInstanceID());
    EXPECT_TRUE(shader->IsBaked());
    EXPECT_TRUE(shader->GetProgramData().empty());

    // The parsed form's name, when it has one, names the shader.
    shader->GetParsedForm()->m_Name = "Parsed/Name";
    EXPECT_STREQ("Parsed/Name", shader->GetName());
}

TEST(ShaderTransfer, EmptyPlatformListChoosesNothing)
{
    RendererScope metal(kGfxRendererMetal);
    LogCollector log(LogCollector::kQuietConsole);
    {
        ReadShader shader(StoredShader().Lay());
        EXPECT_TRUE(shader->GetProgramData().empty());
    }
    // No platform was chosen (the choice would have reported the missing Metal platform).
    EXPECT_TRUE(log.Messages().empty());

    StoredShader glesOnly;
    glesOnly.platforms = {9};
    ReadShader shader(glesOnly.Lay());
    EXPECT_TRUE(shader->GetProgramData().empty());
    EXPECT_EQ(std::vector<std::string>{"Desired shader compiler platform 14 is not available in shader blob"}, log.Messages());
}

TEST(ShaderTransfer, RunningRendererChoosesItsPlatformEntry)
{
    StoredShader both;
    both.AddEntry(9, kGlesProgramData);
    both.AddEntry(14, kMetalProgramData);
    StoredShader legacyFirst; // platforms 5 and 9: no Metal entry
    legacyFirst.AddEntry(5, kGlesProgramData);
    legacyFirst.AddEntry(9, kMetalProgramData);
    struct Case
    {
        const char* name;
        bool device;
        GfxDeviceRenderer renderer;
        const StoredShader* stored;
        size_t entry;
        const char* message;
    } cases[] = {
        {"Metal", true, kGfxRendererMetal, &both, 1, nullptr},
        {"OpenGL ES 3", true, kGfxRendererOpenGLES3x, &both, 0, nullptr},
        {"Metal, platforms 5 and 9", true, kGfxRendererMetal, &legacyFirst, 0, "Desired shader compiler platform 14 is not available in shader blob"},
        {"null device", true, kGfxRendererNull, &both, 0, nullptr},
        {"no device", false, kGfxRendererNull, &legacyFirst, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RendererScope> scope(c.device ? new RendererScope(c.renderer) : nullptr);
        LogCollector log(LogCollector::kQuietConsole);
        ReadShader shader(c.stored->Lay());
        EXPECT_EQ(Lz4Decoded(*c.stored, c.entry), shader.ProgramData());
        EXPECT_EQ(c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}, log.Messages());
    }
}

TEST(ShaderTransfer, EmptyOrOutOfBlobEntriesLeaveNoProgramData)
{
    struct Case
    {
        const char* name;
        void (*damage)(StoredShader&);
        const char* message; // null: silent
    } cases[] = {
        {"compressed length 0", [](StoredShader& s) { s.compressedLengths[0] = 0; }, nullptr},
        {"decompressed length 0", [](StoredShader& s) { s.decompressedLengths[0] = 0; }, nullptr},
        {"offset at the blob's end", [](StoredShader& s) { s.offsets[0] = uint32_t(s.blob.size()); }, nullptr},
        {"no offset for the entry", [](StoredShader& s) { s.offsets.clear(); }, "Shader 'Stored': program data entry 0 is out of range"},
        {"no compressed length", [](StoredShader& s) { s.compressedLengths.clear(); }, "Shader 'Stored': program data entry 0 is out of range"},
        {"block past the blob", [](StoredShader& s) { s.compressedLengths[0] += 1; }, "Shader 'Stored': program data entry 0 is out of range"},
        {"offset near 4 GiB", [](StoredShader& s) { s.offsets[0] = 0xFFFFFFF0u; }, nullptr},
        {"over the size cap", [](StoredShader& s) { s.decompressedLengths[0] = Shader::kMaxProgramDataSize + 1; }, "Shader 'Stored': program data entry 0 is out of range"},
        {"more than a block can hold", [](StoredShader& s) { s.decompressedLengths[0] = 255 * s.compressedLengths[0] + 1; }, "Shader 'Stored': program data entry 0 is out of range"},
        {"damaged block", [](StoredShader& s) { s.blob[0] = 0xF0; s.blob[1] = 0xFF; }, "Shader 'Stored': program data could not be decompressed"},
        {"block shorter than stated", [](StoredShader& s) { s.decompressedLengths[0] += 8; }, "Shader 'Stored': program data could not be decompressed"},
        {"no decompressed length: nothing chosen", [](StoredShader& s) { s.decompressedLengths.clear(); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredShader stored;
        stored.AddEntry(9, kGlesProgramData);
        c.damage(stored);
        LogCollector log(LogCollector::kQuietConsole);
        ReadShader shader(stored.Lay());
        EXPECT_TRUE(shader->GetProgramData().empty());
        EXPECT_EQ(c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}, log.Messages());
    }
}

TEST(ShaderTransfer, FirstTextureOfOneNameStays)
{
    StoredShader stored;
    stored.textures = {{"_MainTex", 5}, {"_Aux", 7}, {"_MainTex", 9}};
    ReadShader shader(stored.Lay());
    const dynamic_array<ShaderNonModifiableTexture>& textures = shader->GetNonModifiableTextures();
    ASSERT_EQ(2u, textures.size());
    EXPECT_STREQ("_Aux", textures[0].first.c_str());
    EXPECT_STREQ("_MainTex", textures[1].first.c_str());
    EXPECT_EQ(5, textures[1].second.GetInstanceID());

    // The reference visitor sees the dependencies, then the textures in name order, and remaps them.
    shader->GetDependencies().push_back(PPtr<Shader>(3));
    std::vector<int32_t> visited;
    PPtrVisitTransfer visit(
        [](void* user, int32_t id, uint32_t) {
            static_cast<std::vector<int32_t>*>(user)->push_back(id);
            return id + 100;
        },
        &visited, true);
    visit.TransferObject(*shader);
    EXPECT_EQ((std::vector<int32_t>{3, 7, 5}), visited);
    EXPECT_EQ(103, shader->GetDependencies()[0].GetInstanceID());
    EXPECT_EQ(105, shader->GetNonModifiableTextures()[1].second.GetInstanceID());
}

namespace
{
// A tag map record stored without its "tags".
struct NoTags
{
    int32_t unrelated = 1;
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(unrelated, "unrelated"); }
};
} // namespace

TEST(ShaderTransfer, TagMapsKeepIdsOfTheirTexts)
{
    // "Queue" and "queue" are one tag: the key last in byte order gives the value; an empty value is id 0.
    Bytes bytes;
    Put(bytes, 3);
    PutText(bytes, "queue");
    PutText(bytes, "Overlay");
    PutText(bytes, "Queue");
    PutText(bytes, "Transparent");
    PutText(bytes, "IgnoreProjector");
    PutText(bytes, "");
    SerializedTagMap tags;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, tags));
    ASSERT_EQ(2u, tags.tags.size());
    EXPECT_EQ(GetShaderTagID("OVERLAY"), tags.Get(GetShaderTagID("QUEUE")));
    EXPECT_EQ(ShaderTagID(0), tags.Get(GetShaderTagID("IGNOREPROJECTOR")));
    // Written back as texts in key text order, with the registry's spelling.
    Bytes written;
    Put(written, 2);
    PutText(written, "IGNOREPROJECTOR");
    PutText(written, "");
    PutText(written, "QUEUE");
    PutText(written, GetShaderTagName(GetShaderTagID("Overlay")));
    EXPECT_EQ(written, Write(tags));

    // A tag map stored without its field is left as it is (empty for a new one).
    NoTags none;
    TypeTree stored(MemLabelIdentifier::TypeTree);
    const Bytes noTagBytes = WriteWithTree(none, stored);
    SerializedTagMap fresh;
    ReadTolerant(stored, noTagBytes, fresh);
    EXPECT_TRUE(fresh.tags.empty());
}

TEST(ShaderTransfer, WritingCopiesNoProgramsAndMarksTheCopyBaked)
{
    StoredShader stored;
    stored.name = "Released";
    stored.baked = false;
    stored.dependencies = {12};
    stored.AddEntry(9, kGlesProgramData);
    ReadShader shader(stored.Lay());
    ASSERT_FALSE(shader->GetProgramData().empty());
    EXPECT_FALSE(shader->IsBaked());

    StoredShader expected;
    expected.name = "Released";
    expected.dependencies = {12};
    for (const bool released : {false, true})
    {
        SCOPED_TRACE(released ? "released" : "parsed");
        if (released)
            shader->ReleaseParsedForm();
        LogCollector log(LogCollector::kQuietConsole);
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(*shader, written);
        EXPECT_EQ(expected.Lay(), Bytes(written.begin(), written.end()));
        if (released)
        {
            EXPECT_EQ(std::vector<std::string>{"Trying to clone shader (Released) at runtime.\nAs we unload shader source data after loading it, we "
                                               "cannot create a copy, so error shader will be used instead."},
                log.Messages());
            EXPECT_NE(nullptr, shader->GetParsedForm());
        }
        else
            EXPECT_TRUE(log.Messages().empty());
    }
}

TEST(ShaderTransfer, PropertyDefaultsAndFlagsAreReadAsStored)
{
    // The colour-space rule reads m_Type and m_Flags: stored as they are.
    struct Case
    {
        int32_t type;
        uint32_t flags;
    } cases[] = {{0, 0x10}, {0, 0x30}, {1, 0}, {4, 0}};
    for (const Case& c : cases)
    {
        Bytes bytes;
        PutText(bytes, "_Color");
        PutText(bytes, "Main Color");
        Put(bytes, 1);
        PutText(bytes, "HDR");
        Put(bytes, uint32_t(c.type));
        Put(bytes, c.flags);
        for (float value : {0.25f, 0.5f, 0.75f, 1.0f})
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            Put(bytes, bits);
        }
        PutText(bytes, "white");
        Put(bytes, 2);
        SerializedProperty property;
        EXPECT_EQ(bytes.size(), ReadLayout(bytes, property));
        EXPECT_STREQ("_Color", property.m_Name.c_str());
        EXPECT_STREQ("HDR", property.m_Attributes[0].c_str());
        EXPECT_EQ(c.type, property.m_Type);
        EXPECT_EQ(c.flags, property.m_Flags);
        EXPECT_EQ(0.75f, property.m_DefValue[2]);
        EXPECT_STREQ("white", property.m_DefTexture.m_DefaultName.c_str());
        EXPECT_EQ(2, property.m_DefTexture.m_TexDim);
        EXPECT_EQ(bytes, Write(property));
    }
}
