#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr uint32_t kInstancingShaderCap = 1u << 11;
constexpr int32_t kMemberFloat = 0;
constexpr int32_t kMemberBool = 2;

// A main-thread recorder device of the renderer and the graphics caps the test sets; both caps
// records are put back at the end.
class InstancingDeviceScope
{
public:
    explicit InstancingDeviceScope(int32_t renderer)
        : m_Device(GfxDeviceRenderer(renderer)), m_Previous(IsGfxDeviceCreated() ? GetGfxDevice() : nullptr), m_Caps(GetGraphicsCaps()),
          m_Instancing(GetInstancingCaps())
    {
        SetGfxDevice(&m_Device);
        SetInstancingCaps(InstancingCaps());
    }
    ~InstancingDeviceScope()
    {
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_Caps;
        SetInstancingCaps(m_Instancing);
    }

    // Sets the caps and finishes them as device creation does.
    void Finish(bool instancing, uint32_t maxConstantBuffer, int32_t maxRuntimeArray = -1)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = instancing ? (caps.shaderCaps | kInstancingShaderCap) : (caps.shaderCaps & ~kInstancingShaderCap);
        caps.maxConstantBufferSize = maxConstantBuffer;
        caps.gles.maxInstancesPerDraw = maxRuntimeArray;
        caps.PostInitialize();
    }

private:
    GfxDeviceRecorder m_Device;
    GfxDevice* m_Previous;
    GraphicsCaps m_Caps;
    InstancingCaps m_Instancing;
};

struct InstancingMember
{
    const char* name;
    int32_t offset;
    int32_t valueType;
    int32_t rows;
    int32_t columns;
};

GpuProgramConstantBuffer& AddInstancingBuffer(GpuProgramParameters& params, const char* name, uint32_t size)
{
    GpuProgramConstantBuffer& buffer = params.GetConstantBuffers().push_back();
    buffer.name.Init(name);
    buffer.size = size;
    buffer.kind = kConstantBufferInstancing;
    return buffer;
}

void AddInstancingArray(GpuProgramConstantBuffer& buffer, const char* name, int32_t arraySize, int32_t structSize, std::vector<InstancingMember> members, int32_t index = 0)
{
    GpuProgramStructParameter& array = buffer.structs.push_back();
    array.name.Init(name);
    array.index = index;
    array.arraySize = arraySize;
    array.structSize = structSize;
    for (const InstancingMember& m : members)
    {
        GpuProgramStructMember& member = array.members.push_back();
        member.name.Init(m.name);
        member.offset = m.offset;
        member.valueType = m.valueType;
        member.rows = uint8_t(m.rows);
        member.columns = uint8_t(m.columns);
    }
}

InstancedPropertyLayout LayoutOf(std::initializer_list<const GpuProgramParameters*> stages)
{
    GfxStageProgram programs[kShaderTypeCount];
    GfxPassPrograms pass;
    int32_t slot = 1;
    for (const GpuProgramParameters* stage : stages)
    {
        programs[slot].parameters = stage;
        pass.stages[slot] = &programs[slot];
        ++slot;
    }
    InstancedPropertyLayout layout;
    layout.InitFromProgramStages(pass);
    return layout;
}

// The usual per-instance struct: a float4x4 at 0 and a float4 at 64, 80 bytes.
void AddMatrixAndColor(GpuProgramConstantBuffer& buffer, int32_t arraySize)
{
    AddInstancingArray(buffer, "PerInstance", arraySize, 80, {{"kestu_ObjectToWorldArray", 0, kMemberFloat, 4, 4}, {"_Color", 64, kMemberFloat, 1, 4}});
}

int32_t NameId(const char* name)
{
    return FastPropertyName(name).index;
}
} // namespace

TEST(InstancingCaps, FlagsAndLimitsFollowTheRendererAndTheCaps)
{
    const struct
    {
        int32_t renderer;
        bool instancing;
        uint32_t maxConstantBuffer;
        int32_t maxRuntimeArray;
        uint32_t flags;
        uint32_t maxBytes;
        uint32_t bound;
        bool variants;
    } rows[] = {
        {kGfxRendererMetal, true, 0, -1, 0x1, 0, 0xFFFFFFFFu, false},
        {kGfxRendererMetal, true, 1u << 20, -1, 0xB, 65536, 0xFFFFFFFFu, false},
        {kGfxRendererOpenGLES3x, true, 16384, 128, 0x7, 16384, 128, true},
        {kGfxRendererOpenGLES30, true, 16384, -1, 0x7, 16384, 0xFFFFFFFFu, true},
        {kGfxRendererOpenGLES20, true, 16384, 128, 0x1, 16384, 0xFFFFFFFFu, false},
        {23, true, 16384, 128, 0x3, 16384, 0xFFFFFFFFu, false},
        {kGfxRendererNull, true, 16384, 128, 0x1, 16384, 0xFFFFFFFFu, false},
    };
    for (const auto& r : rows)
    {
        InstancingDeviceScope device(r.renderer);
        device.Finish(r.instancing, r.maxConstantBuffer, r.maxRuntimeArray);
        const InstancingCaps& caps = GetInstancingCaps();
        EXPECT_EQ(r.flags, caps.flags) << r.renderer;
        EXPECT_EQ(r.maxBytes, caps.maxConstantBufferBytes) << r.renderer;
        EXPECT_EQ(r.bound, caps.runtimeArrayBound) << r.renderer;
        EXPECT_TRUE(IsGPUInstancingSupported()) << r.renderer;
        EXPECT_EQ(r.variants, NeedsInstancingArraySizeVariants()) << r.renderer;
    }
}

TEST(InstancingCaps, WithoutInstancingNothingIsSupportedAndTheLimitIsKept)
{
    InstancingDeviceScope device(kGfxRendererOpenGLES3x);
    device.Finish(false, 16384, 128);
    EXPECT_EQ(0u, GetInstancingCaps().flags);
    EXPECT_EQ(0u, GetInstancingCaps().maxConstantBufferBytes) << "0 before any device could instance";
    device.Finish(true, 16384, 128);
    device.Finish(false, 4096, 64);
    EXPECT_EQ(0u, GetInstancingCaps().flags);
    EXPECT_FALSE(IsGPUInstancingSupported());
    EXPECT_FALSE(NeedsInstancingArraySizeVariants());
    EXPECT_EQ(16384u, GetInstancingCaps().maxConstantBufferBytes);
    EXPECT_EQ(128u, GetInstancingCaps().runtimeArrayBound);
}

TEST(InstancingCaps, KeywordsOfEachModeLeaveTheOtherBits)
{
    SetUpTestModules({.modules = {"Shaders"}});
    const struct
    {
        int32_t mode;
        bool instancing;
        bool procedural;
    } rows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, false, false}};
    for (const auto& r : rows)
    {
        ShaderKeywordSet keywords;
        for (int32_t keyword : {24, 25, 26, 27, 200})
            keywords.Enable(keyword);
        SetInstancingKeywords(keywords, r.mode);
        EXPECT_EQ(r.instancing, keywords.IsEnabled(kInstancingOnKeyword)) << r.mode;
        EXPECT_EQ(r.procedural, keywords.IsEnabled(kProceduralInstancingOnKeyword)) << r.mode;
        EXPECT_TRUE(keywords.IsEnabled(24) && keywords.IsEnabled(27) && keywords.IsEnabled(200)) << r.mode;
        EXPECT_EQ(0u, keywords.words[0] & ~((1ull << 24) | (1ull << 25) | (1ull << 26) | (1ull << 27))) << r.mode;
        EXPECT_EQ(&keywords, ShaderKeywordSetNoOpHook(&keywords));
    }
    EXPECT_STREQ("INSTANCING_ON", GetShaderKeywordName(kInstancingOnKeyword).c_str());
    EXPECT_STREQ("PROCEDURAL_INSTANCING_ON", GetShaderKeywordName(kProceduralInstancingOnKeyword).c_str());
    EXPECT_STREQ("kestu_BaseInstanceID", GetBaseInstanceIDPropertyName().GetName());
}

TEST(InstancedPropertyLayout, MaxInstancesFromArrayLengthsAndTheBufferLimit)
{
    const struct
    {
        int32_t renderer;
        std::vector<int32_t> arrays; // one buffer per length
        bool runtimeSized;
        int32_t maxInstances;
    } rows[] = {
        {kGfxRendererMetal, {2}, true, (65536 - 64) / 80},
        {kGfxRendererMetal, {500}, false, 500},
        {kGfxRendererMetal, {100, 250}, false, 100},
        {kGfxRendererOpenGLES3x, {2}, true, 128},
        {kGfxRendererOpenGLES20, {2}, false, 2},
    };
    for (const auto& r : rows)
    {
        InstancingDeviceScope device(r.renderer);
        device.Finish(true, 65536, 128);
        GpuProgramParameters vertex;
        int32_t i = 0;
        for (int32_t length : r.arrays)
            AddMatrixAndColor(AddInstancingBuffer(vertex, i++ == 0 ? "KestuInstancingA" : "KestuInstancingB", uint32_t(80 * length)), length);
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        EXPECT_EQ(r.runtimeSized, layout.IsRuntimeSized()) << r.renderer << " " << r.arrays[0];
        EXPECT_EQ(r.maxInstances, layout.GetMaxInstances()) << r.renderer << " " << r.arrays[0];
        ASSERT_EQ(r.arrays.size(), layout.GetConstantBuffers().size());
        ASSERT_EQ(2 * r.arrays.size(), layout.GetProperties().size());
        // The colour ends last (at 80): each buffer's last property is its second.
        for (size_t buffer = 0; buffer < r.arrays.size(); ++buffer)
            EXPECT_EQ(2 * buffer + 1, layout.GetLastPropertyOfBuffer()[buffer]);
    }
}

TEST(InstancedPropertyLayout, RecordsCarryOffsetsStridesAndShapes)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    GpuProgramParameters vertex;
    GpuProgramConstantBuffer& buffer = AddInstancingBuffer(vertex, "KestuInstancingProps", 4000);
    AddInstancingArray(buffer, "Props", 100, 0, {{"_Half2", 0, 3, 1, 2}}, 1600);
    AddInstancingArray(buffer, "Main", 100, 16, {{"_Scale", 4, kMemberFloat, 1, 1}, {"_Count", 0, 1, 1, 1}, {"_Flag", 8, kMemberBool, 1, 1}, {"_Mask", 12, 5, 1, 1}});
    const InstancedPropertyLayout layout = LayoutOf({&vertex});
    const struct
    {
        const char* name;
        uint8_t format;
        uint8_t components;
        uint16_t offset;
        uint16_t stride;
    } expected[] = {
        {"_Count", 0x02, 1, 0, 16},
        {"_Scale", 0x00, 1, 4, 16},
        {"_Mask", 0x02, 1, 12, 16},
        {"_Half2", 0x11, 2, 1600, 4}, // no struct size: element bytes times components
    };
    const dynamic_array<InstancedProperty>& properties = layout.GetProperties();
    ASSERT_EQ(std::size(expected), properties.size()) << "the bool member is dropped";
    for (size_t i = 0; i < properties.size(); ++i)
    {
        EXPECT_EQ(NameId(expected[i].name), properties[i].name.index) << i;
        EXPECT_EQ(expected[i].format, properties[i].format) << i;
        EXPECT_EQ(expected[i].components, properties[i].components) << i;
        EXPECT_EQ(expected[i].offset, properties[i].offset) << i;
        EXPECT_EQ(expected[i].stride, properties[i].stride) << i;
        EXPECT_EQ(kInstancedPropertyNotBuiltin, properties[i].builtin) << i;
    }
    EXPECT_EQ(100, layout.GetMaxInstances());
    EXPECT_EQ(kInstancedPropertyScalar, layout.FindPropertyKind(FastPropertyName("_Count")));
    EXPECT_EQ(kInstancedPropertyVector, layout.FindPropertyKind(FastPropertyName("_Half2")));
    EXPECT_EQ(-1, layout.FindPropertyKind(FastPropertyName("_Flag")));
}

TEST(InstancedPropertyLayout, BuiltinMembersAndGroups)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    const struct
    {
        int32_t shagOffset;
        uint32_t groupMask;
    } rows[] = {{16, 1u << 4}, {20, 0}};
    for (const auto& r : rows)
    {
        GpuProgramParameters vertex;
        AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingSH", 4800), "SH", 100, 48,
                 {{"kestu_SHArArray", 0, kMemberFloat, 1, 4}, {"kestu_SHAgArray", r.shagOffset, kMemberFloat, 1, 4}, {"kestu_SHAbArray", 32, kMemberFloat, 1, 4}});
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        const dynamic_array<InstancedProperty>& properties = layout.GetProperties();
        ASSERT_EQ(3u, properties.size());
        EXPECT_EQ(NameId("kestu_SHAr"), properties[0].name.index);
        EXPECT_EQ(4, properties[0].builtin);
        EXPECT_EQ(NameId("kestu_SHAb"), properties[2].name.index);
        EXPECT_EQ(6, properties[2].builtin);
        EXPECT_EQ(0x70u, layout.GetBuiltinMask());
        EXPECT_EQ(r.groupMask, layout.GetGroupMask()) << r.shagOffset;
        EXPECT_TRUE(layout.GetPropertyKinds().empty()) << "built-ins are not named in the kinds";
    }
}

TEST(InstancedPropertyLayout, BuffersSeenInSeveralStagesAreListedOnce)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    GpuProgramParameters vertex, fragment;
    AddMatrixAndColor(AddInstancingBuffer(vertex, "KestuInstancingA", 8000), 100);
    AddMatrixAndColor(AddInstancingBuffer(fragment, "KestuInstancingA", 8000), 100);
    // The same name with another size is another buffer.
    AddInstancingArray(AddInstancingBuffer(fragment, "KestuInstancingA", 400), "Other", 100, 4, {{"_Other", 0, kMemberFloat, 1, 1}});
    const InstancedPropertyLayout layout = LayoutOf({&vertex, &fragment});
    ASSERT_EQ(2u, layout.GetConstantBuffers().size());
    EXPECT_EQ(uint64_t(uint32_t(NameId("KestuInstancingA"))) | (uint64_t(8000) << 32), layout.GetConstantBuffers()[0]);
    EXPECT_EQ(uint64_t(uint32_t(NameId("KestuInstancingA"))) | (uint64_t(400) << 32), layout.GetConstantBuffers()[1]);
    ASSERT_EQ(3u, layout.GetProperties().size());
    EXPECT_EQ(1, layout.GetProperties()[2].bufferIndex);
    EXPECT_EQ(2u, layout.GetPropertyKinds().size()) << "_Color and _Other once each";
}

TEST(InstancedPropertyLayout, IgnoredBuffersAndArraysAreReported)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    LogCollector log(LogCollector::kQuietConsole);
    GpuProgramParameters vertex;
    GpuProgramConstantBuffer& loose = AddInstancingBuffer(vertex, "KestuInstancingLoose", 64);
    loose.values.push_back().name.Init("_Loose");
    AddMatrixAndColor(loose, 100);
    AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingSingle", 80), "Single", 0, 80, {{"_Color", 0, kMemberFloat, 1, 4}});
    const InstancedPropertyLayout layout = LayoutOf({&vertex});
    EXPECT_EQ(-1, layout.GetMaxInstances());
    EXPECT_TRUE(layout.GetProperties().empty());
    const std::vector<std::string> expected = {"Instancing: CB 'KestuInstancingLoose' has non-struct arrays. Ignoring.",
                                               "Instancing: Ignore non-array property 'Single' declared in CB 'KestuInstancingSingle'."};
    EXPECT_EQ(expected, log.MessagesOf({LogTypeWarning}));
    for (const LogCollector::Entry& entry : log.Entries())
    {
        EXPECT_EQ("", entry.file);
        EXPECT_EQ(0, entry.instanceID);
    }
}

TEST(InstancedPropertyLayout, BuffersWithoutRoomOrWithoutPropertiesAreSafe)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 4096);
    {
        // Only bool members: the buffer has a key, no last property and sets no limit.
        GpuProgramParameters vertex;
        AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingBools", 32), "Bools", 2, 16, {{"_On", 0, kMemberBool, 1, 1}});
        AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingA", 160), "PerInstance", 2, 80, {{"_Color", 64, kMemberFloat, 1, 4}});
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        ASSERT_EQ(2u, layout.GetLastPropertyOfBuffer().size());
        EXPECT_EQ(0xFFFFFFFFu, layout.GetLastPropertyOfBuffer()[0]);
        EXPECT_EQ((4096 - 64) / 80, layout.GetMaxInstances());
    }
    const int32_t offsets[] = {4096 + 16, 4096 - 40};
    for (int32_t offset : offsets)
    {
        // Not one instance fits below the limit: instancing is refused, not left unbounded.
        LogCollector log(LogCollector::kQuietConsole);
        GpuProgramParameters vertex;
        AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingFar", 8192), "Far", 2, 80, {{"_Color", 0, kMemberFloat, 1, 4}}, offset);
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        EXPECT_EQ(-1, layout.GetMaxInstances()) << offset;
        EXPECT_EQ(1, log.Count("Instancing: CB 'KestuInstancingFar' does not fit in 4096 bytes. Ignoring instancing.")) << offset;
    }
}

TEST(InstancedPropertyLayout, CanInstanceChecksSheetsAgainstTheKinds)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    GpuProgramParameters vertex;
    AddMatrixAndColor(AddInstancingBuffer(vertex, "KestuInstancingA", 8000), 100);
    vertex.AddValueParam("_Uniform", 0, 0, kMemberFloat, 1, -1, -1, nullptr);
    InstancedPropertyLayout layout = LayoutOf({&vertex});
    ASSERT_EQ(kInstancedPropertyKindUniform, layout.FindPropertyKind(FastPropertyName("_Uniform")));

    const float four[4] = {1, 2, 3, 4};
    const struct
    {
        const char* what;
        void (*fill)(ShaderPropertySheet&, const float*);
        bool canInstance;
    } rows[] = {
        {"empty", [](ShaderPropertySheet&, const float*) {}, true},
        {"unknown float", [](ShaderPropertySheet& s, const float*) { s.SetFloat(FastPropertyName("_Unknown"), 1.0f); }, true},
        {"vector colour", [](ShaderPropertySheet& s, const float*) { s.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1)); }, true},
        {"float colour", [](ShaderPropertySheet& s, const float*) { s.SetFloat(FastPropertyName("_Color"), 1.0f); }, false},
        {"uniform", [](ShaderPropertySheet& s, const float*) { s.SetFloat(FastPropertyName("_Uniform"), 1.0f); }, false},
        {"float array", [](ShaderPropertySheet& s, const float* v) { s.SetArrayProperty(FastPropertyName("_Unknown"), kShaderPropertyFloat, v, 4); }, false},
        {"texture", [](ShaderPropertySheet& s, const float*) { s.SetTextureWithID(FastPropertyName("_MainTex"), 0, 2); }, false},
        {"buffer", [](ShaderPropertySheet& s, const float*) { s.SetBuffer(FastPropertyName("_Data"), 1); }, false},
    };
    for (const auto& r : rows)
    {
        ShaderPropertySheet sheet;
        r.fill(sheet, four);
        EXPECT_EQ(r.canInstance, layout.CanInstance(sheet)) << r.what;
    }
    layout.Reset();
    EXPECT_EQ(-1, layout.GetMaxInstances());
    EXPECT_TRUE(layout.GetPropertyKinds().empty());
}
