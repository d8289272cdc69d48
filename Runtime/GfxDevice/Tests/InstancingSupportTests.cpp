#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/InstancedDrawSupport.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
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
    // device: one of the test's own to make current instead of the scope's recorder.
    explicit InstancingDeviceScope(int32_t renderer, GfxDevice* device = nullptr)
        : m_Device(GfxDeviceRenderer(renderer)), m_Previous(IsGfxDeviceCreated() ? GetGfxDevice() : nullptr), m_Caps(GetGraphicsCaps()),
          m_Instancing(GetInstancingCaps())
    {
        SetGfxDevice(device != nullptr ? device : &m_Device);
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

namespace
{
// Keeps what instanced draws ask of the device: the bound lists with their instance counts, the
// update memory asked for and every upload.
class InstancedDrawRecorder : public GfxDeviceRecorder
{
public:
    explicit InstancedDrawRecorder(int32_t renderer) : GfxDeviceRecorder(GfxDeviceRenderer(renderer)) {}

    struct Binding
    {
        std::vector<uint64_t> keys;
        int32_t instanceCount;
        bool lists;
    };
    void SetConstantBuffers(const uint64_t* previousKeys, const uint64_t* keys, int32_t count, int32_t instanceCount) override
    {
        bindings.push_back({keys != nullptr ? std::vector<uint64_t>(keys, keys + count) : std::vector<uint64_t>(), instanceCount,
            previousKeys != nullptr && keys != nullptr});
    }
    void AllocateConstantBufferUpdateMemory(void** blocks, const int32_t* sizes, int32_t count) override
    {
        ++allocations;
        GfxDeviceRecorder::AllocateConstantBufferUpdateMemory(blocks, sizes, count);
    }
    void UpdateConstantBuffer(int32_t bufferID, const void* data, int32_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back(std::vector<uint8_t>(bytes, bytes + size));
        GfxDeviceRecorder::UpdateConstantBuffer(bufferID, data, size);
    }

    std::vector<Binding> bindings;
    int allocations = 0;
    std::vector<std::vector<uint8_t>> uploads;
};

struct BatchCall
{
    uint32_t first;
    uint32_t count;
    bool operator==(const BatchCall& other) const { return first == other.first && count == other.count; }
};

// The callbacks' record: the batches scheduled and drawn, and the draw's sheet for the writer.
struct BatchLog
{
    std::vector<BatchCall> scheduled;
    std::vector<BatchCall> drawn;
    const InstanceDrawData* drawData = nullptr;
};

void ScheduleLoggedBatch(uint32_t first, uint32_t count, JobGroupHandle& fence, void* const* blocks, const InstancedPropertyLayout& layout, void* userData)
{
    BatchLog& log = *static_cast<BatchLog*>(userData);
    log.scheduled.push_back({first, count});
    if (log.drawData != nullptr)
        ScheduleArrayInstanceDataJob(layout, fence, blocks, first, count, *log.drawData);
}

void DrawLoggedBatch(uint32_t first, uint32_t count, GfxDevice&, void* userData)
{
    static_cast<BatchLog*>(userData)->drawn.push_back({first, count});
}

uint32_t KeyBytes(uint64_t key)
{
    return uint32_t(key >> 32);
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}
} // namespace

TEST(InstancedDraws, TheTotalIsCutIntoBatchesOfTheLimitAndDeclaredBuffersAreNeverRebound)
{
    const struct
    {
        uint32_t total;
        std::vector<BatchCall> batches;
    } rows[] = {
        {0, {}},
        {500, {{0, 500}}},
        {501, {{0, 500}, {500, 1}}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.total);
        InstancedDrawRecorder recorder(kGfxRendererMetal);
        InstancingDeviceScope device(kGfxRendererMetal, &recorder);
        device.Finish(true, 65536);
        GpuProgramParameters vertex;
        AddMatrixAndColor(AddInstancingBuffer(vertex, "KestuInstancingProps", 500 * 80), 500);
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        ASSERT_FALSE(layout.IsRuntimeSized());
        ASSERT_EQ(500, layout.GetMaxInstances());
        BatchLog log;
        DrawInstancedBatchesWithCallbacks(layout, r.total, &ScheduleLoggedBatch, &DrawLoggedBatch, &log);
        EXPECT_EQ(r.batches, log.scheduled);
        EXPECT_EQ(r.batches, log.drawn);
        EXPECT_TRUE(recorder.bindings.empty()) << "declared lengths are never rebound";
        ASSERT_EQ(r.batches.size(), recorder.uploads.size());
        for (const std::vector<uint8_t>& upload : recorder.uploads)
            EXPECT_EQ(size_t(500 * 80), upload.size()) << "the declared buffer";
    }
}

// A runtime-sized layout binds each batch's length and gets its declared sizes back at the end,
// also when there was nothing to draw. On Metal the bound buffer is exactly the batch's bytes; on
// OpenGL ES 3 the count rounds up to 32 (capped by the limit) and the buffer to 2048 bytes, and the
// whole bound buffer is uploaded: the instances' values first, zeros after.
TEST(InstancedDraws, RuntimeSizedBuffersAreBoundPerBatchAndRestored)
{
    const struct
    {
        int32_t renderer;
        int32_t arrayBound;
        uint32_t total;
        int32_t maxInstances;
        int32_t boundCount;
        uint32_t boundBytes;
    } rows[] = {
        {kGfxRendererMetal, -1, 0, 818, -1, 0},
        {kGfxRendererMetal, -1, 10, 818, 10, 800},
        {kGfxRendererOpenGLES3x, 128, 10, 128, 32, 4096},
        {kGfxRendererOpenGLES3x, 40, 33, 40, 40, 4096},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.renderer << " " << r.total);
        InstancedDrawRecorder recorder(r.renderer);
        InstancingDeviceScope device(r.renderer, &recorder);
        device.Finish(true, 65536, r.arrayBound);
        GpuProgramParameters vertex;
        AddMatrixAndColor(AddInstancingBuffer(vertex, "KestuInstancingProps", 2 * 80), 2);
        InstancedPropertyLayout layout = LayoutOf({&vertex});
        ASSERT_TRUE(layout.IsRuntimeSized());
        ASSERT_EQ(r.maxInstances, layout.GetMaxInstances());
        const uint64_t declared = layout.GetConstantBuffers()[0];

        // The values: each instance's matrix from the draw's array, its colour from the material.
        std::vector<Matrix4x4f> matrices(r.total);
        for (uint32_t i = 0; i < r.total; ++i)
            matrices[i].SetTranslate(Vector3f(float(i + 1), 0, 0));
        ShaderPropertySheet sheet(MemLabelIdentifier::TempAlloc);
        sheet.SetArrayProperty(FastPropertyName("kestu_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(), int32_t(r.total));
        const InstanceDrawData drawData(&sheet, nullptr, nullptr, nullptr, -1);
        SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        material->properties.SetVector(FastPropertyName("_Color"), Vector4f(0.5f, 0.25f, 0.125f, 1));
        layout.SetMaterial(material);
        BatchLog log;
        log.drawData = &drawData;
        DrawInstancedBatchesWithCallbacks(layout, r.total, &ScheduleLoggedBatch, &DrawLoggedBatch, &log);
        layout.SetMaterial(nullptr);
        material->Release();

        const size_t batches = r.total == 0 ? 0 : 1;
        ASSERT_EQ(batches + 1, recorder.bindings.size());
        const InstancedDrawRecorder::Binding& restore = recorder.bindings.back();
        EXPECT_EQ(std::vector<uint64_t>{declared}, restore.keys) << "the declared sizes come back";
        EXPECT_EQ(0, restore.instanceCount);
        if (batches == 0)
        {
            EXPECT_TRUE(log.scheduled.empty());
            EXPECT_TRUE(log.drawn.empty());
            EXPECT_TRUE(recorder.uploads.empty());
            continue;
        }
        const InstancedDrawRecorder::Binding& bound = recorder.bindings[0];
        EXPECT_EQ(r.boundCount, bound.instanceCount);
        ASSERT_EQ(1u, bound.keys.size());
        EXPECT_EQ(r.boundBytes, KeyBytes(bound.keys[0]));
        EXPECT_EQ(uint32_t(declared), uint32_t(bound.keys[0])) << "the same buffer name";
        ASSERT_EQ(1u, recorder.uploads.size());
        const std::vector<uint8_t>& upload = recorder.uploads[0];
        ASSERT_EQ(size_t(r.boundBytes), upload.size());
        for (uint32_t i = 0; i < r.total; ++i)
        {
            EXPECT_EQ(float(i + 1), FloatAt(upload, i * 80 + 48)) << "instance " << i << "'s translation";
            EXPECT_EQ(0.25f, FloatAt(upload, i * 80 + 68)) << "instance " << i << "'s colour from the material";
        }
        const size_t written = size_t(r.total) * 80;
        for (size_t b = written; b < upload.size(); ++b)
            ASSERT_EQ(0, upload[b]) << "byte " << b << " past the " << r.total << " instances";
    }
}

// Shader warm-up: the default instance uploaded into buffers bound for the limit, then one draw
// per program variant (each length announced where the device compiles one per length), the
// bound length cleared at the end. A declared-length layout uploads and draws nothing.
TEST(InstancedDraws, WarmUpUploadsTheDefaultsAndDrawsEveryArrayLength)
{
    const struct
    {
        int32_t renderer;
        int32_t arrayBound;
        int32_t arraySize;
        std::vector<int32_t> lengths;
        std::vector<int32_t> announced;
    } rows[] = {
        {kGfxRendererOpenGLES3x, 40, 2, {32, 40}, {40, 32, 40, 0}},
        {kGfxRendererOpenGLES3x, 64, 2, {32, 64}, {64, 32, 64, 0}},
        {kGfxRendererMetal, -1, 2, {32}, {2047, 0}},
        {kGfxRendererMetal, -1, 500, {}, {0}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.renderer << " " << r.arrayBound << " " << r.arraySize);
        InstancedDrawRecorder recorder(r.renderer);
        InstancingDeviceScope device(r.renderer, &recorder);
        device.Finish(true, 65536, r.arrayBound);
        GpuProgramParameters vertex;
        AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingProps", uint32_t(r.arraySize) * 32), "PerInstance", r.arraySize, 32,
            {{"kestu_ProbesOcclusionArray", 0, kMemberFloat, 1, 4}, {"_Color", 16, kMemberFloat, 1, 4}});
        const InstancedPropertyLayout layout = LayoutOf({&vertex});
        if (r.arraySize == 2)
        {
            dynamic_array<int32_t> lengths(MemLabelIdentifier::TempAlloc);
            GetInstancingWarmupLengths(layout.GetMaxInstances(), lengths);
            EXPECT_EQ(r.lengths, std::vector<int32_t>(lengths.begin(), lengths.end()));
        }
        std::vector<int32_t> drawn;
        WarmUpInstancedPass(
            layout, [](int32_t length, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(length); }, &drawn);
        EXPECT_EQ(r.lengths, drawn);
        std::vector<int32_t> announced;
        for (const InstancedDrawRecorder::Binding& binding : recorder.bindings)
            announced.push_back(binding.instanceCount);
        EXPECT_EQ(r.announced, announced) << "the limit bound for the upload, then each length, then none";
        if (r.arraySize != 2)
        {
            EXPECT_EQ(0, recorder.allocations) << "nothing allocated for a declared length";
            EXPECT_TRUE(recorder.uploads.empty());
            continue;
        }
        ASSERT_EQ(1u, recorder.uploads.size());
        const std::vector<uint8_t>& upload = recorder.uploads[0];
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(1.0f, FloatAt(upload, size_t(4 * c))) << "probe occlusion defaults to ones";
            EXPECT_EQ(0.0f, FloatAt(upload, size_t(16 + 4 * c))) << "other values to zeros";
        }
        for (size_t b = 32; b < upload.size(); ++b)
            ASSERT_EQ(0, upload[b]) << "byte " << b << " past the one instance written";
    }
}

TEST(InstancedWriters, DrawDataHoldsItsSheetAndSaysWhatItGives)
{
    ShaderPropertySheet* sheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::TempAlloc);
    const float l0l1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const float occlusion[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    {
        const InstanceDrawData none;
        EXPECT_EQ(0x1004u, none.noMergeGroups);
        EXPECT_EQ(0, none.given);
        EXPECT_EQ(1.0f, none.shL2[15]) << "the default coefficients: SHC's w is 1";
        const InstanceDrawData partial(sheet, l0l1, nullptr, nullptr, 2);
        EXPECT_EQ(2, sheet->GetRefCount());
        EXPECT_EQ(0x1004u | 0x80u, partial.noMergeGroups) << "the L2 group is written row by row without L2 values";
        EXPECT_EQ(InstanceDrawData::kGivenSHL0L1, partial.given);
        EXPECT_EQ(2, partial.occlusionChannel);
        InstanceDrawData copy;
        copy = partial;
        EXPECT_EQ(3, sheet->GetRefCount());
        EXPECT_EQ(12.0f, copy.shL0L1[11]);
        const InstanceDrawData withOcclusion(nullptr, nullptr, nullptr, occlusion, 2);
        EXPECT_EQ(-1, withOcclusion.occlusionChannel) << "a given probe occlusion replaces the channel";
        EXPECT_EQ(0x1004u | 0x10u | 0x80u, withOcclusion.noMergeGroups);
    }
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
}

// The array path's light-probe rows: values given for the draw reach every instance (the SH group
// merged when given), else each instance's element of the sheet's arrays, SHC's w taken from the
// chosen channel of its probe occlusion vector; probe occlusion neither given nor in the sheet is
// ones.
TEST(InstancedWriters, TheArrayPathTakesLightProbeValuesFromTheDrawThenTheSheet)
{
    InstancingDeviceScope device(kGfxRendererMetal);
    device.Finish(true, 65536);
    GpuProgramParameters vertex;
    AddInstancingArray(AddInstancingBuffer(vertex, "KestuInstancingProps", 2 * 128), "PerInstance", 2, 128,
        {{"kestu_SHArArray", 0, kMemberFloat, 1, 4}, {"kestu_SHAgArray", 16, kMemberFloat, 1, 4}, {"kestu_SHAbArray", 32, kMemberFloat, 1, 4},
            {"kestu_SHBrArray", 48, kMemberFloat, 1, 4}, {"kestu_SHBgArray", 64, kMemberFloat, 1, 4}, {"kestu_SHBbArray", 80, kMemberFloat, 1, 4},
            {"kestu_SHCArray", 96, kMemberFloat, 1, 4}, {"kestu_ProbesOcclusionArray", 112, kMemberFloat, 1, 4}});
    const InstancedPropertyLayout layout = LayoutOf({&vertex});
    ASSERT_EQ((1u << 4) | (1u << 7), layout.GetGroupMask() & ((1u << 4) | (1u << 7)));
    const dynamic_array<InstancedProperty>& properties = layout.GetProperties();
    constexpr uint32_t kCount = 3;
    std::vector<float> block(kCount * 32, -7.0f);
    void* blocks[1] = {block.data()};
    const ShaderPropertySheet noDefaults(MemLabelIdentifier::TempAlloc);

    // Given: the seven coefficients and the occlusion, the same for every instance.
    float l0l1[12], l2[16];
    for (int i = 0; i < 12; ++i)
        l0l1[i] = float(i + 1);
    for (int i = 0; i < 16; ++i)
        l2[i] = float(100 + i);
    const float occlusion[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const InstanceDrawData given(nullptr, l0l1, l2, occlusion, -1);
    WriteArrayInstanceProperties(properties.data(), uint32_t(properties.size()), layout.GetGroupMask(), blocks, 0, kCount, noDefaults, given);
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const float* own = block.data() + i * 32;
        EXPECT_EQ(std::vector<float>(l0l1, l0l1 + 12), std::vector<float>(own, own + 12)) << i;
        EXPECT_EQ(std::vector<float>(l2, l2 + 16), std::vector<float>(own + 12, own + 28)) << i;
        EXPECT_EQ(std::vector<float>(occlusion, occlusion + 4), std::vector<float>(own + 28, own + 32)) << i;
    }

    // From the sheet: two elements of SHC and of probe occlusion; channel 1 of the occlusion goes
    // into SHC's w. Instance 2 lies past both arrays.
    ShaderPropertySheet* sheet = KESTU_NEW(ShaderPropertySheet, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::TempAlloc);
    const Vector4f shc[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const Vector4f perInstanceOcclusion[2] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};
    sheet->SetArrayProperty(FastPropertyName("kestu_SHC"), kShaderPropertyVector, shc, 2);
    sheet->SetArrayProperty(FastPropertyName("kestu_ProbesOcclusion"), kShaderPropertyVector, perInstanceOcclusion, 2);
    {
        const InstanceDrawData fromSheet(sheet, nullptr, nullptr, nullptr, 1);
        std::fill(block.begin(), block.end(), -7.0f);
        WriteArrayInstanceProperties(properties.data(), uint32_t(properties.size()), layout.GetGroupMask(), blocks, 0, kCount, noDefaults, fromSheet);
    }
    sheet->Release();
    const float expectedSHC[kCount][4] = {{1, 2, 3, 0.2f}, {5, 6, 7, 0.6f}, {0, 0, 0, 0}};
    const float expectedOcclusion[kCount][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1}};
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const float* own = block.data() + i * 32;
        for (int c = 0; c < 24; ++c)
            EXPECT_EQ(0.0f, own[c]) << "instance " << i << ": no SHAr to SHBb anywhere, component " << c;
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(expectedSHC[i][c], own[24 + c]) << "instance " << i << " SHC " << c;
            EXPECT_EQ(expectedOcclusion[i][c], own[28 + c]) << "instance " << i << " occlusion " << c;
        }
    }
}
