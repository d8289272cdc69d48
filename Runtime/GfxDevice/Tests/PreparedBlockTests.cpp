#include <gtest/gtest.h>
#include <initializer_list>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
std::vector<uint32_t> Words(const dynamic_array<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

GpuProgramConstantBuffer& AddBuffer(GpuProgramParameters& params, const char* name, uint32_t kind)
{
    GpuProgramConstantBuffer& buffer = params.GetConstantBuffers().push_back();
    buffer.name.Init(name);
    buffer.size = 16;
    buffer.kind = kind;
    return buffer;
}

// The sections after the value groups of a program without textures, buffers or samplers.
const std::vector<uint32_t> kEmptyTail{0, kPreparedBufferEnd, 0};

std::vector<uint32_t> Concat(std::vector<uint32_t> head, const std::vector<uint32_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
}

TEST(PreparedBlock, ProgramWithoutParametersGivesTheSixteenByteBlock)
{
    GpuProgramParameters params;
    params.MakeReady();
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    out.push_back(0xAB); // a block is appended after what the array holds
    PrepareGpuProgramParameterValuesWithGlobals(params, &sheet, nullptr, out, 0, nullptr, nullptr);
    ASSERT_EQ(17u, out.size());
    EXPECT_EQ(0xAB, out[0]);
    uint32_t words[4];
    std::memcpy(words, out.data() + 1, sizeof(words));
    EXPECT_EQ(kPreparedGroupTerminator, words[0]);
    EXPECT_EQ(0u, words[1]);
    EXPECT_EQ(kPreparedBufferEnd, words[2]);
    EXPECT_EQ(0u, words[3]);
}

TEST(PreparedBlock, ShortArrayIsZeroFilledByTheGlobalsWriterAndCutByTheSheetWriter)
{
    GpuProgramParameters params;
    params.AddValueParam("_Pb_Before", 0, 0, 0, 1, -1, -1, nullptr);
    params.AddValueParam("_Pb_Array", 4, 4, 0, 1, -1, -1, nullptr);
    params.MakeReady();
    ShaderPropertySheet sheet;
    const float values[2] = {1.5f, 2.5f};
    sheet.SetArrayProperty(FastPropertyName("_Pb_Array"), kShaderPropertyFloat, values, 2);
    sheet.SetFloat(FastPropertyName("_Pb_Before"), 7.0f);
    const uint32_t k = params.GetValueParams()[0].name == FastPropertyName("_Pb_Array") ? 0 : 1;
    const std::vector<uint32_t> before{(1u << 16) | (1 - k), Bits(7.0f)};
    const std::vector<uint32_t> withGlobals{(4u << 16) | k, Bits(1.5f), Bits(2.5f), 0, 0};
    const std::vector<uint32_t> fromSheet{(2u << 16) | k, Bits(1.5f), Bits(2.5f)};

    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(params, &sheet, nullptr, out, 0, nullptr, nullptr);
    std::vector<uint32_t> expected = k == 0 ? Concat(withGlobals, before) : Concat(before, withGlobals);
    EXPECT_EQ(Concat(Concat(expected, {kPreparedGroupTerminator}), kEmptyTail), Words(out));
    EXPECT_LE(out.size(), params.GetPreparedSize());

    dynamic_array<uint8_t> one(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(params, sheet, one);
    expected = k == 0 ? Concat(fromSheet, before) : Concat(before, fromSheet);
    EXPECT_EQ(Concat(Concat(expected, {kPreparedGroupTerminator}), kEmptyTail), Words(one));
}

TEST(PreparedBlock, EntryPositionIsWrittenModulo65536)
{
    GpuProgramParameters params;
    for (int i = 0; i <= 70000; ++i)
        params.AddValueParam("_Pb_Many", i, 0, 0, 1, -1, -1, nullptr);
    params.MakeReady();
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(params, nullptr, nullptr, out, 0, nullptr, nullptr);
    const std::vector<uint32_t> words = Words(out);
    EXPECT_EQ((1u << 16) | (70000u % 65536u), words[70000 * 2]);
    EXPECT_EQ((1u << 16) | 65535u, words[65535 * 2]);
}

TEST(PreparedBlock, PatchesOnlyForValuesOutsideTheLocalSheet)
{
    GpuProgramParameters params;
    params.AddValueParam("_Pb_Patched", 0, 0, 0, 4, -1, -1, nullptr);
    params.MakeReady();
    const FastPropertyName name("_Pb_Patched");
    ShaderPropertySheet local;
    ShaderPropertySheet global;
    global.SetVector(FastPropertyName("_Pb_Other"), Vector4f(0, 0, 0, 0));
    local.SetVector(name, Vector4f(1, 2, 3, 4));
    global.SetVector(name, Vector4f(5, 6, 7, 8));

    struct Case
    {
        const ShaderPropertySheet* local;
        size_t patches;
        float first;
    };
    for (const Case& c : {Case{&local, 0, 1.0f}, Case{nullptr, 1, 5.0f}})
    {
        ParameterPatchInfo patchInfo;
        dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
        out.resize_initialized(8, 0);
        bool usesDefault = true;
        PrepareGpuProgramParameterValuesWithGlobals(params, c.local, &global, out, 100, &patchInfo, &usesDefault);
        EXPECT_FALSE(usesDefault);
        EXPECT_EQ(Bits(c.first), Words(out)[3]);
        ASSERT_EQ(c.patches, patchInfo.patches[kParameterPatchVector].size());
        EXPECT_EQ(c.patches, patchInfo.totals[kParameterPatchVector]);
        if (c.patches == 0)
            continue;
        const ParameterPatch& patch = patchInfo.patches[kParameterPatchVector][0];
        EXPECT_EQ(100u + 8u + 4u, patch.position);
        EXPECT_EQ(name.index, patch.name);
        EXPECT_EQ(16, patch.sourceIndex); // the byte offset of the second vector of the global sheet
        EXPECT_EQ(1, patch.elementCount);
        EXPECT_EQ(1, patch.slotCount);
    }
}

TEST(PreparedBlock, TextureDimensionOneAcceptsAnyDimension)
{
    struct Case
    {
        int32_t parameterDimension;
        int32_t textureDimension;
        bool written;
    };
    const Case cases[] = {{kTexDimAny, kTexDim3D, true}, {kTexDim2D, kTexDim2D, true}, {kTexDim2D, kTexDim3D, false}};
    for (const Case& c : cases)
    {
        GpuProgramParameters params;
        params.AddTextureParam("_Pb_Tex", 3, 2, false, c.parameterDimension, nullptr);
        params.MakeReady();
        ShaderPropertySheet sheet;
        sheet.SetTextureWithID(FastPropertyName("_Pb_Tex"), 42, c.textureDimension);
        dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
        PrepareGpuProgramParameterValues(params, sheet, out);
        const std::vector<uint32_t> texture{1, 42, 3, 2, 0};
        EXPECT_EQ(Concat({kPreparedGroupTerminator}, c.written ? Concat(texture, {kPreparedBufferEnd, 0}) : kEmptyTail), Words(out))
            << c.parameterDimension << " " << c.textureDimension;
    }
}

TEST(PreparedBlock, DefaultTextureIsNotedOnlyWithPatchInfo)
{
    GpuProgramParameters params;
    params.AddTextureParam("_Pb_Missing", 0, -1, false, kTexDim2D, nullptr);
    params.MakeReady();
    ParameterPatchInfo patchInfo;
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    bool usesDefault = false;
    PrepareGpuProgramParameterValuesWithGlobals(params, nullptr, nullptr, out, 0, &patchInfo, &usesDefault);
    EXPECT_TRUE(usesDefault);
    EXPECT_EQ(0u, patchInfo.patches[kParameterPatchTexture].size());
    EXPECT_EQ(1u, Words(out)[1]); // the binding is written all the same
    PrepareGpuProgramParameterValuesWithGlobals(params, nullptr, nullptr, out, 0, nullptr, &usesDefault);
    EXPECT_FALSE(usesDefault);
}

TEST(PreparedBlock, InstancingBufferIsSkippedOnlyByTheGlobalsWriter)
{
    GpuProgramParameters params;
    AddBuffer(params, "KestuInstancing_Pb", kConstantBufferInstancing);
    params.AddValueParam("_Pb_InInstancing", 0, 0, 0, 1, 0, -1, nullptr);
    AddBuffer(params, "_Pb_Builtin", kConstantBufferBuiltin);
    params.AddValueParam("_Pb_InBuiltin", 0, 0, 0, 1, 1, -1, nullptr);
    params.MakeReady();
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_Pb_InInstancing"), 3.0f);
    sheet.SetFloat(FastPropertyName("_Pb_InBuiltin"), 4.0f);

    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(params, &sheet, nullptr, out, 0, nullptr, nullptr);
    EXPECT_EQ(Concat({kPreparedGroupTerminator, kPreparedGroupTerminator, kPreparedGroupTerminator}, kEmptyTail), Words(out));

    dynamic_array<uint8_t> one(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(params, sheet, one);
    EXPECT_EQ(Concat({kPreparedGroupTerminator, 1u << 16, Bits(3.0f), kPreparedGroupTerminator, kPreparedGroupTerminator}, kEmptyTail),
              Words(one));
}

TEST(PreparedBlock, BuffersAndSamplersFollowTheTextures)
{
    GpuProgramParameters params;
    params.AddBufferParam("_Pb_BufA", 0, nullptr);
    params.AddBufferParam("_Pb_BufB", 1, nullptr);
    params.GetSamplerParams().push_back(GpuProgramSamplerParameter{5, 9});
    params.MakeReady();
    ShaderPropertySheet sheet;
    sheet.SetBuffer(FastPropertyName("_Pb_BufB"), 77);
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    ParameterPatchInfo patchInfo;
    PrepareGpuProgramParameterValuesWithGlobals(params, &sheet, nullptr, out, 0, &patchInfo, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{kPreparedGroupTerminator, 0, 0, 0, 1, 77, kPreparedBufferEnd, 1, 5, 9}), Words(out));
    ASSERT_EQ(1u, patchInfo.patches[kParameterPatchBuffer].size()); // the default of _Pb_BufA
    EXPECT_EQ(12u, patchInfo.patches[kParameterPatchBuffer][0].position);

    dynamic_array<uint8_t> one(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(params, sheet, one);
    EXPECT_EQ((std::vector<uint32_t>{kPreparedGroupTerminator, 0, 1, 77, kPreparedBufferEnd, 0}), Words(one));
}

// The prepared size counts a two-row entry without the matrix flag as floats while the writer
// places it among the vectors: the array grows and the whole block is written after what the
// array held.
TEST(PreparedBlock, UndercountedSizeStillGivesTheWholeBlock)
{
    GpuProgramParameters params;
    params.AddValueParam("_Pb_F", 0, 0, 0, 1, -1, -1, nullptr);
    params.AddValueParam("_Pb_V", 1, 0, 0, 4, -1, -1, nullptr);
    params.AddShapedValueParam("_Pb_Tall", 2, 0, 0, 2, 1, -1, -1, 0, nullptr);
    params.MakeReady();
    ASSERT_EQ(52u, params.GetPreparedSize());
    LogCollector log(LogCollector::kQuietConsole);
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    out.resize_initialized(3, 0x5A);
    PrepareGpuProgramParameterValuesWithGlobals(params, nullptr, nullptr, out, 0, nullptr, nullptr);
    ASSERT_EQ(3u + 64u, out.size());
    EXPECT_EQ(0x5A, out[2]);
    // Float: header and one element; the two vectors: header and 16 bytes each; then the
    // terminator, no textures, the buffer end and no samplers.
    const std::pair<size_t, uint32_t> words[] = {{0, 0x10000u}, {8, 0x10001u}, {28, 0x10002u}, {48, 0xFFFFu}, {52, 0u}, {56, 0xFFFFFFFFu}, {60, 0u}};
    for (const auto& [offset, word] : words)
    {
        uint32_t value = 0;
        std::memcpy(&value, out.data() + 3 + offset, 4);
        EXPECT_EQ(word, value) << offset;
    }
    EXPECT_TRUE(log.MessagesOf({LogTypeError}).empty());
}

TEST(PreparedBlock, ApplyBindingsHandTheSectionsToTheDevice)
{
    GpuProgramParameters params;
    params.AddTextureParam("_Pb_TexA", 4, -1, false, kTexDimAny, nullptr);
    params.GetSamplerParams().push_back(GpuProgramSamplerParameter{1, 2});
    params.MakeReady();
    ShaderPropertySheet sheet;
    sheet.SetTextureWithID(FastPropertyName("_Pb_TexA"), 12, kTexDim2D);
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(params, &sheet, nullptr, out, 0, nullptr, nullptr);
    GfxDeviceRecorder device;
    const uint8_t* cursor = out.data() + 4;
    cursor = ApplyTextureBindings(cursor, device, kShaderFragment);
    EXPECT_EQ(out.data() + 4 + 4 + 16, cursor);
    cursor = ApplySamplerBindings(cursor + 4, device, kShaderFragment);
    EXPECT_EQ(out.data() + out.size(), cursor);
    ASSERT_EQ(2u, device.GetLines().size());
    EXPECT_EQ(0u, device.GetLines()[0].find("SetTextures("));
}
