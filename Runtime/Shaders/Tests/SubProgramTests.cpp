// Run-time sub-programs made from stored records and from the program data, on recording devices
// of a chosen renderer and capabilities: vertex inputs and their renumbering, tiers and
// requirements, constant buffers and their kinds, device limits, missing and unreadable program
// data, and the GPU program made on first use.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace shadertest;
using ShaderLab::CreateSubProgram;
using ShaderLab::SubProgram;

namespace
{
// The main-thread and real device for a test, with capabilities restored afterwards.
template<class Device = GfxDeviceRecorder>
class DeviceScope
{
public:
    explicit DeviceScope(GfxDeviceRenderer renderer)
        : m_Caps(GetGraphicsCaps())
        , m_Main(IsGfxDeviceCreated() ? GetGfxDevice() : nullptr)
        , m_Real(IsRealGfxDeviceCreated() ? GetRealGfxDevice() : nullptr)
    {
        m_Device.SetRenderer(renderer);
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
    }
    ~DeviceScope()
    {
        SetGfxDevice(m_Main);
        SetRealGfxDevice(m_Real);
        GetGraphicsCaps() = m_Caps;
    }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

    Device& device() { return m_Device; }

private:
    GraphicsCaps m_Caps;
    GfxDevice* m_Main;
    GfxDevice* m_Real;
    Device m_Device;
};

struct SubProgramDeleter
{
    void operator()(SubProgram* subProgram) const { KESTU_DELETE(subProgram, MemLabelIdentifier::Shader); }
};
using Made = std::unique_ptr<SubProgram, SubProgramDeleter>;

SerializedSubProgram MetalRecord(const std::vector<std::pair<int32_t, int32_t>>& bindings = {})
{
    SerializedSubProgram record;
    record.m_GpuProgramType = 23;
    for (const auto& binding : bindings)
        record.m_Channels.Bind(binding.first, binding.second);
    return record;
}

std::vector<int32_t> Inputs(const SubProgram& subProgram)
{
    return std::vector<int32_t>(subProgram.GetVertexInputs(), subProgram.GetVertexInputs() + kGpuProgramChannelCount);
}

const char kRenumbering[] = "Encountered vertex attr 9 (expecting minimum to be 13). Assuming old AssetBundle and renumbering shader input bindings.";
} // namespace

TEST(CreateSubProgram, MetalVertexInputsCountFromTheLowestInput)
{
    DeviceScope<> scope(kGfxRendererMetal);
    struct Case
    {
        std::vector<std::pair<int32_t, int32_t>> bindings;
        std::vector<std::pair<int, int>> expected; // channel, slot
        int warnings;
    };
    const Case cases[] = {
        {{{0, 13}, {3, 14}}, {{0, 0}, {3, 1}}, 0},
        {{{0, 13}, {3, 14}, {4, 9}}, {{0, 4}, {3, 5}, {4, 0}}, 1},
        // Channels outside the table, and slots beyond 15, bind nothing.
        {{{20, 13}, {5, 30}, {1, 15}}, {{1, 2}}, 0},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        Made made(CreateSubProgram(MetalRecord(c.bindings), nullptr, nullptr));
        ASSERT_NE(nullptr, made);
        std::vector<int32_t> expected(kGpuProgramChannelCount, -1);
        for (const auto& e : c.expected)
            expected[size_t(e.first)] = e.second;
        EXPECT_EQ(expected, Inputs(*made));
        EXPECT_EQ(c.warnings, log.Count(kRenumbering));
        EXPECT_EQ(size_t(c.warnings), log.Messages().size());
    }
}

TEST(CreateSubProgram, ExtremeStoredInputsBindOnlySlotsInRange)
{
    // Stored targets far apart: the distance from the lowest one does not fit 32 bits.
    DeviceScope<> scope(kGfxRendererMetal);
    LogCollector log(LogCollector::kQuietConsole);
    Made made(CreateSubProgram(MetalRecord({{0, 2147483647}, {1, -2147483647}}), nullptr, nullptr));
    ASSERT_NE(nullptr, made);
    std::vector<int32_t> expected(kGpuProgramChannelCount, -1);
    expected[1] = 0;
    EXPECT_EQ(expected, Inputs(*made));
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(CreateSubProgram, TierAndRequirementsDecideWhetherTheVariantApplies)
{
    DeviceScope<> scope(kGfxRendererMetal);
    struct Case
    {
        int32_t tier, deviceTier, requirements;
        bool converted;
        uint32_t deviceRequirements;
        bool made;
    };
    const Case cases[] = {
        {1, 2, 0, false, 0, false},
        {2, 2, 0, false, 0, true},
        {3, 0, 0, false, 0, true},
        {3, 2, 0, false, 0, true},
        // 0x1F converted: (0x1F & ~0x14) | ((0x1F >> 1) & 0xC) = 0x0F.
        {3, 2, 0x1F, true, 0x0F, true},
        {3, 2, 0x1F, true, 0x0E, false},
        {3, 2, 0x1F, false, 0x0F, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.tier << " " << c.requirements << " " << c.converted);
        GetGraphicsCaps().activeTier = c.deviceTier;
        GetGraphicsCaps().shaderCaps = c.deviceRequirements;
        SerializedSubProgram record = MetalRecord();
        record.m_ShaderHardwareTier = c.tier;
        record.m_ShaderRequirements = c.requirements;
        record.m_ChannelsConverted = c.converted;
        Made made(CreateSubProgram(record, nullptr, nullptr));
        EXPECT_EQ(c.made, made != nullptr);
    }
}

TEST(CreateSubProgram, ConstantBuffersAreRoundedClassifiedAndAnnounced)
{
    DeviceScope<> scope(kGfxRendererMetal);
    StoredShader stored;
    stored.name = "S";
    ReadShader shader(stored.Lay());
    struct Buffer
    {
        const char* name;
        int32_t size;
        uint32_t size16;
        uint32_t kind;
    };
    const Buffer buffers[] = {
        {"Globals", 100, 112, kConstantBufferGathered},
        {"KestuInstancingFoo", 64, 64, kConstantBufferInstancing},
        {"KestuStereoGlobals", 1024, 1024, kConstantBufferGathered},
        {"KestuStereoEyeIndex", 16, 16, kConstantBufferBuiltin},
    };
    SerializedSubProgram record = MetalRecord();
    for (const Buffer& b : buffers)
    {
        ConstantBuffer& buffer = record.m_Parameters.m_ConstantBuffers.push_back();
        buffer.m_Name = b.name;
        buffer.m_Size = b.size;
    }
    LogCollector log(LogCollector::kQuietConsole);
    scope.device().ClearLines();
    Made made(CreateSubProgram(record, nullptr, &*shader));
    ASSERT_NE(nullptr, made);
    const dynamic_array<GpuProgramConstantBuffer>& made_buffers = made->GetParameters().GetConstantBuffers();
    ASSERT_EQ(4u, made_buffers.size());
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(buffers[i].name);
        EXPECT_EQ(buffers[i].size16, made_buffers[i].size);
        EXPECT_EQ(buffers[i].kind, made_buffers[i].kind);
    }
    EXPECT_EQ(4u, scope.device().CountCalls("UpdateConstantBuffer"));
    EXPECT_EQ(std::vector<std::string>{"Expected size of KestuStereoGlobals constant buffer is 1088, but found 1024 in shader 'S'. Stereo rendering may not work."},
        log.Messages());

    // Other renderers know no stereo buffers.
    scope.device().SetRenderer(kGfxRendererOpenGLES3x);
    LogCollector gles(LogCollector::kQuietConsole);
    record.m_GpuProgramType = 0;
    Made onGles(CreateSubProgram(record, nullptr, &*shader));
    ASSERT_NE(nullptr, onGles);
    EXPECT_EQ(kConstantBufferGathered, onGles->GetParameters().GetConstantBuffers()[3].kind);
    EXPECT_TRUE(gles.Messages().empty());
}

TEST(CreateSubProgram, MoreTexturesOrRandomWritesThanTheDeviceHasDropTheVariant)
{
    DeviceScope<> scope(kGfxRendererMetal);
    GetGraphicsCaps().maxTextureUnits = 16;
    GetGraphicsCaps().maxRandomWriteTargets = 1;
    StoredShader stored;
    stored.name = "S";
    ReadShader shader(stored.Lay());
    SerializedSubProgram textures = MetalRecord();
    for (int i = 0; i < 20; ++i)
        textures.m_Parameters.m_TextureParams.push_back().m_Name = ("_T" + std::to_string(i)).c_str();
    SerializedSubProgram writes = MetalRecord();
    for (int i = 0; i < 2; ++i)
        writes.m_Parameters.m_UAVParams.push_back().m_Name = ("_U" + std::to_string(i)).c_str();

    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(nullptr, Made(CreateSubProgram(textures, nullptr, &*shader)));
        EXPECT_EQ(nullptr, Made(CreateSubProgram(writes, nullptr, &*shader)));
    }
    EXPECT_EQ((std::vector<std::string>{"Shader 'S' uses 20 texture parameters, more than the 16 supported by the current graphics device.",
                  "Shader 'S' uses 2 random write textures, more than the 1 supported by the current graphics device."}),
        log.Messages());
    textures.m_Parameters.m_TextureParams.resize_initialized(16);
    EXPECT_NE(nullptr, Made(CreateSubProgram(textures, nullptr, &*shader)));
}

TEST(CreateSubProgram, ProgramDataEntriesReplaceTheRecord)
{
    // One readable Metal entry (keyword, code, bindings) and one cut short.
    Bytes readable;
    for (uint32_t word : {201802150u, 24u, 0u, 0u, 0u, 0u, 1u})
        Put(readable, word);
    PutText(readable, "FROM_BINARY_DATA");
    PutText(readable, "metal code");
    for (uint32_t word : {0u, 1u, 0u, 14u, 0u, 0u, 0u})
        Put(readable, word);
    const Bytes unreadable(readable.begin(), readable.begin() + 40);
    Bytes data;
    Put(data, 2);
    Put(data, 20);
    Put(data, uint32_t(readable.size()));
    Put(data, uint32_t(20 + readable.size()));
    Put(data, uint32_t(unreadable.size()));
    data.insert(data.end(), readable.begin(), readable.end());
    data.insert(data.end(), unreadable.begin(), unreadable.end());

    DeviceScope<> scope(kGfxRendererMetal);
    StoredShader stored;
    stored.name = "S";
    stored.AddEntry(14, std::string(data.begin(), data.end()));
    ReadShader shader(stored.Lay());
    ASSERT_EQ(data.size(), shader->GetProgramData().size());

    struct Case
    {
        uint32_t blobIndex;
        const char* warning;
        std::string code;
    };
    const Case cases[] = {
        {0, nullptr, "metal code"},
        {1, "Failed to load GpuProgram from binary shader data in 'S'.", "record code"},
        {2, "Failed to find expected binary shader data in 'S'.", "record code"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blobIndex);
        SerializedSubProgram record = MetalRecord();
        record.m_BlobIndex = c.blobIndex;
        record.m_GpuProgramType = 24;
        const std::string code = "record code";
        record.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        LogCollector log(LogCollector::kQuietConsole);
        Made made(CreateSubProgram(record, nullptr, &*shader));
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.code, std::string(made->GetCode().begin(), made->GetCode().end()));
        EXPECT_EQ(c.warning == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.warning}, log.Messages());
        if (c.warning == nullptr)
        {
            EXPECT_TRUE(made->GetKeywords().IsEnabled(GetOrCreateShaderKeyword("FROM_BINARY_DATA", kShaderKeywordTypeKeep)));
            // The entry's one binding, to input 14.
            EXPECT_EQ(1, made->GetVertexInputs()[0]);
        }
    }

    // The null device has no program data to miss.
    scope.device().SetRenderer(kGfxRendererNull);
    LogCollector log(LogCollector::kQuietConsole);
    SerializedSubProgram record = MetalRecord();
    record.m_BlobIndex = 2;
    EXPECT_NE(nullptr, Made(CreateSubProgram(record, nullptr, &*shader)));
    EXPECT_TRUE(log.Messages().empty());
}

namespace
{
// Makes plain programs, reports one name it read and, once, lets a second caller in first.
class ProgramDevice : public GfxDeviceRecorder
{
public:
    GpuProgram* CreateGpuProgram(int32_t, const uint8_t* blob, size_t size, CreateGpuProgramOutput* output) override
    {
        codes.emplace_back(reinterpret_cast<const char*>(blob), size);
        if (output->workList != nullptr)
            output->workList->push_back(FastPropertyName("_FromDevice").index);
        output->CreateParameters()->AddTextureParam("_FromDevice", 0, -1, false, 2, nullptr);
        if (reenter != nullptr)
        {
            SubProgram* second = reenter;
            reenter = nullptr;
            second->EnsureGpuProgram();
        }
        GpuProgram* program = KESTU_NEW(GpuProgram, MemLabelIdentifier::GfxDevice);
        made.push_back(program);
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        destroyed.push_back(program);
        GfxDeviceRecorder::DestroyGpuProgram(program);
    }
    void SetGpuProgramName(GpuProgram* program, const char* name) override
    {
        names.emplace_back(name);
        GfxDeviceRecorder::SetGpuProgramName(program, name);
    }

    SubProgram* reenter = nullptr;
    std::vector<std::string> codes, names;
    std::vector<GpuProgram*> made, destroyed;
};

Made WithCode(const char* shaderName, GpuProgramNameList* names)
{
    SerializedSubProgram record = MetalRecord({{0, 13}, {3, 14}});
    record.m_Parameters.m_VectorParams.push_back().m_Name = "_Color";
    const std::string code = "vertex code";
    record.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    StoredShader stored;
    stored.name = shaderName;
    ReadShader shader(stored.Lay());
    return Made(CreateSubProgram(record, names, &*shader));
}
} // namespace

TEST(CreateSubProgram, NullDeviceLeavesNoProgramAndKeepsTheParameters)
{
    DeviceScope<> scope(kGfxRendererNull);
    Made made = WithCode("S", nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("S", made->GetName().c_str());
    made->EnsureGpuProgram();
    EXPECT_EQ(nullptr, made->GetGpuProgram());
    EXPECT_TRUE(made->GetCode().empty());
    EXPECT_TRUE(made->GetName().empty());
    ASSERT_EQ(1u, made->GetParameters().GetValueParams().size());
    EXPECT_EQ(FastPropertyName("_Color").index, made->GetParameters().GetValueParams()[0].name.index);
}

TEST(CreateSubProgram, FirstUseMakesTheProgramOnceAndALaterOneIsDestroyed)
{
    DeviceScope<ProgramDevice> scope(kGfxRendererMetal);
    GpuProgramNameList passNames = {FastPropertyName("_PassRead1").index, FastPropertyName("_PassRead2").index};
    std::sort(passNames.begin(), passNames.end());
    Made made = WithCode("Named", &passNames);
    ASSERT_NE(nullptr, made);
    made->EnsureGpuProgram();
    ProgramDevice& device = scope.device();
    ASSERT_EQ(1u, device.made.size());
    EXPECT_EQ(device.made[0], made->GetGpuProgram());
    EXPECT_EQ(std::vector<std::string>{"vertex code"}, device.codes);
    EXPECT_EQ(std::vector<std::string>{"Named"}, device.names);
    EXPECT_EQ(0, made->GetGpuProgram()->m_ChannelMap[0]);
    EXPECT_EQ(1, made->GetGpuProgram()->m_ChannelMap[3]);
    // The stored parameter's name and the one the device read join the pass's list in order.
    GpuProgramNameList expectedNames = {FastPropertyName("_PassRead1").index, FastPropertyName("_PassRead2").index, FastPropertyName("_FromDevice").index,
        FastPropertyName("_Color").index};
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(expectedNames, passNames);
    // The device's reflection replaced the stored parameters.
    EXPECT_TRUE(made->GetParameters().GetValueParams().empty());
    EXPECT_EQ(1u, made->GetParameters().GetTextureParams().size());
    EXPECT_TRUE(made->GetCode().empty());
    made->EnsureGpuProgram();
    EXPECT_EQ(1u, device.made.size());

    // A caller that comes in while the device works stores its program first; the later one
    // is destroyed.
    Made raced = WithCode("Raced", nullptr);
    device.reenter = raced.get();
    raced->EnsureGpuProgram();
    ASSERT_EQ(3u, device.made.size());
    EXPECT_EQ(device.made[1], raced->GetGpuProgram());
    EXPECT_EQ(std::vector<GpuProgram*>{device.made[2]}, device.destroyed);
    raced.reset();
    EXPECT_EQ((std::vector<GpuProgram*>{device.made[2], device.made[1]}), device.destroyed);
}
