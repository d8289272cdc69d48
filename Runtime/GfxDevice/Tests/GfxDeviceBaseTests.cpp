#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
Matrix4x4f Numbered(float first)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = first + float(i);
    return matrix;
}

// An affine matrix whose inverse exists.
Matrix4x4f View()
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 2.0f;
    view.Get(1, 3) = -3.0f;
    view.Get(2, 2) = 2.0f;
    return view;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

class GfxDeviceBase : public testing::Test
{
protected:
    void TearDown() override { GetGraphicsCaps().Shutdown(); }
    GfxDeviceRecorder device;
};
}

TEST_F(GfxDeviceBase, WorldViewIsViewTimesWorldAndCachedUntilEitherChanges)
{
    device.SetViewMatrix(View());
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, device.GetWorldMatrix())) << "a new view resets the world matrix";
    const Matrix4x4f world = Numbered(1.0f);
    device.SetWorldMatrix(world);
    Matrix4x4f expected;
    MultiplyMatrices4x4f(View(), world, expected);
    EXPECT_TRUE(SameMatrix(expected, device.GetWorldViewMatrix()));

    // Once computed, the cached value is what the second call answers (a snapshot that marks it
    // clean with other contents proves no recomputation happens).
    GfxDeviceState state;
    device.SaveDeviceState(state);
    state.worldViewMatrix = Numbered(100.0f);
    device.RestoreDeviceState(state);
    EXPECT_TRUE(SameMatrix(Numbered(100.0f), device.GetWorldViewMatrix()));
    device.SetWorldMatrix(world);
    EXPECT_TRUE(SameMatrix(expected, device.GetWorldViewMatrix()));
}

TEST_F(GfxDeviceBase, SetViewMatrixFillsTheBuiltinMatrices)
{
    device.SetProjectionMatrix(Numbered(1.0f));
    device.ClearChangedMatrices();
    device.SetViewMatrix(View());
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    Matrix4x4f inverse;
    InvertMatrix4x4Affine(View(), inverse);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4f(device.GetDeviceProjectionMatrix(), View(), viewProjection);
    EXPECT_TRUE(SameMatrix(View(), builtins.matrices[BuiltinShaderParamValues::kMatrixView]));
    EXPECT_TRUE(SameMatrix(inverse, builtins.matrices[BuiltinShaderParamValues::kMatrixInverseView]));
    EXPECT_TRUE(SameMatrix(viewProjection, builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection]));
    EXPECT_EQ(1u, device.GetChangedMatrices());
    EXPECT_EQ(1, builtins.dirty);
}

TEST_F(GfxDeviceBase, InvertingTwiceFlipsTheProjectionOnce)
{
    device.SetProjectionMatrix(Numbered(1.0f));
    const Matrix4x4f before = device.GetDeviceProjectionMatrix();
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& after = device.GetDeviceProjectionMatrix();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(row == 1 ? -before.Get(row, column) : before.Get(row, column), after.Get(row, column)) << row << "," << column;
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[BuiltinShaderParamValues::kVectorProjectionParams].x);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[BuiltinShaderParamValues::kVectorProjectionParams].x);
    EXPECT_TRUE(SameMatrix(before, device.GetDeviceProjectionMatrix()));
}

TEST_F(GfxDeviceBase, DeviceProjectionByClipDepthReversedDepthAndInversion)
{
    struct Case
    {
        bool clipMinusOneToOne;
        bool reversed;
        bool invert;
        // Rows 0 to 3 as expected from rows r0..r3 of the input: "=" kept, "-" negated, "d"
        // 0.5 r2 + 0.5 r3, "r" -0.5 r2 + 0.5 r3.
        const char* rows;
    };
    const Case cases[] = {
        {true, true, false, "==-="}, {true, true, true, "==-="}, {true, false, true, "===="},
        {false, false, false, "==d="}, {false, false, true, "=-d="}, {false, true, false, "==r="},
    };
    const Matrix4x4f input = Numbered(1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rows);
        GetGraphicsCaps().usesReverseZ = c.reversed;
        Matrix4x4f matrix = input;
        device.CalculateDeviceProjectionMatrix(matrix, c.clipMinusOneToOne, c.invert);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                const float r = input.Get(row, column);
                float expected = r;
                if (c.rows[row] == '-')
                    expected = -r;
                else if (c.rows[row] == 'd')
                    expected = 0.5f * r + 0.5f * input.Get(3, column);
                else if (c.rows[row] == 'r')
                    expected = -0.5f * r + 0.5f * input.Get(3, column);
                EXPECT_EQ(expected, matrix.Get(row, column)) << row << "," << column;
            }
    }
}

TEST_F(GfxDeviceBase, UnsupportedStereoMatricesAreReportedAndChangeNothing)
{
    LogCollector log(LogCollector::kQuietConsole);
    device.SetStereoMatrix(0, 2, Numbered(1.0f));
    Matrix4x4f out = Numbered(50.0f);
    device.GetStereoMatrix(0, 6, out);
    EXPECT_TRUE(SameMatrix(Numbered(50.0f), out));
    EXPECT_EQ((std::vector<std::string>{"Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()", "Trying to get an unsupported stereo matrix."}),
        log.MessagesOf({LogTypeError}));

    // The stored kinds come back; kind 3 is the eye's view-projection.
    for (int kind : {0, 1, 4, 5, 16, 17})
        device.SetStereoMatrix(1, kind, Numbered(float(kind)));
    for (int kind : {0, 1, 4, 5, 16, 17})
    {
        device.GetStereoMatrix(1, kind, out);
        EXPECT_TRUE(SameMatrix(Numbered(float(kind)), out)) << kind;
    }
    device.GetStereoMatrix(1, 3, out);
    Matrix4x4f projection = Numbered(0.0f);
    device.CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesMinusOneToOneClipDepth, false);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4f(projection, Numbered(1.0f), viewProjection);
    EXPECT_TRUE(SameMatrix(viewProjection, out));
    EXPECT_EQ(3u, log.MessagesOf({LogTypeError}).size());
}

TEST_F(GfxDeviceBase, FixedAnswers)
{
    EXPECT_EQ(1, device.GetRenderJobCount(0));
    EXPECT_EQ(1, device.GetRenderJobCount(100000));
    EXPECT_EQ(128, device.GetRenderJobMinItemCount());
    const SparseTextureTileSize tile = device.CreateSparseTexture(1, 256, 256, 8, 1);
    EXPECT_EQ(1, tile.width);
    EXPECT_EQ(1, tile.height);
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    EXPECT_TRUE(device.IsRenderTextureSizeSupported(maximum, 1));
    EXPECT_TRUE(device.IsRenderTextureSizeSupported(maximum, maximum));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(maximum + 1, 1));
    EXPECT_FALSE(device.IsRenderTextureSizeSupported(1, maximum + 1));
    EXPECT_FALSE(device.GetBackEndFlag());
    EXPECT_EQ(kGfxJobsSyncPointEndOfFrame, device.GetDefaultJobsSyncPoint());
    EXPECT_EQ(0u, device.InsertCPUFence());
    EXPECT_TRUE(device.HasCPUFencePassed(7));

    device.ClearLines();
    device.DestroyGpuProgram(nullptr);
    EXPECT_EQ(std::vector<std::string>{"DestroyGpuProgram(null)"}, device.GetLines());
}

TEST_F(GfxDeviceBase, UpdateBufferRangesMapsTheSpanOnceAndCopiesEachRange)
{
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    const std::string handle = device.HandleOf(buffer, 'B');

    device.ClearLines();
    device.UpdateBufferRanges(buffer, nullptr, 0, 4, 12);
    EXPECT_EQ("UpdateBufferRanges(" + handle + ", null, 0, 4, 12)", device.GetLines()[0]);
    EXPECT_EQ((std::vector<std::string>{"UpdateBufferRanges", "BeginBufferWrite", "EndBufferWrite"}), device.GetCallNames());
    EXPECT_EQ("BeginBufferWrite(" + handle + ", 4, 8)", device.GetLines()[1]);
    EXPECT_EQ("EndBufferWrite(" + handle + ", 8)", device.GetLines()[2]);

    const uint8_t first[2] = {1, 2};
    const uint8_t second[3] = {7, 8, 9};
    const GfxBufferUpdateRange ranges[] = {{4, 2, first}, {9, 3, second}};
    device.UpdateBufferRanges(buffer, ranges, 2, 4, 12);
    const std::vector<uint8_t>& bytes = static_cast<GfxRecorderBuffer*>(buffer)->bytes;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 0, 0, 0, 7, 8, 9, 0, 0, 0, 0}), bytes);

    // A range outside the span is refused, the others still land.
    LogCollector log(LogCollector::kQuietConsole);
    const uint8_t four[4] = {7, 8, 9, 10};
    const GfxBufferUpdateRange outside[] = {{10, 4, four}, {4, 1, four}};
    device.UpdateBufferRanges(buffer, outside, 2, 4, 12);
    EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size());
    EXPECT_EQ(7, bytes[4]);
    device.DeleteBuffer(buffer);
}

TEST_F(GfxDeviceBase, UnsupportedOperationsLogTheirErrors)
{
    struct Case
    {
        const char* message;
        void (*call)(GfxDevice& device);
    };
    const Case cases[] = {
        {"IssuePluginCustomTextureUpdate is not supported by this GfxDevice", [](GfxDevice& d) { d.IssuePluginCustomTextureUpdate(nullptr, 1, nullptr); }},
        {"CopyBuffer is not supported by this GfxDevice", [](GfxDevice& d) { d.CopyBuffer(nullptr, nullptr); }},
        {"Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", [](GfxDevice& d) { d.SetShadersMainThread(nullptr, nullptr, nullptr); }},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        c.call(device);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.MessagesOf({LogTypeError}));
    }
}

TEST_F(GfxDeviceBase, PresentFrameForwardedPresentsLikePresentFrame)
{
    device.PresentFrameForwarded(-1);
    EXPECT_EQ((std::vector<std::string>{"PresentFrameForwarded(-1)", "PresentFrame()"}), device.GetLines());
    EXPECT_EQ(1u, device.GetPresentCount());
}

TEST_F(GfxDeviceBase, PluginEventsRunOnTheCallingThreadBetweenTheHooks)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    device.IssuePluginEvent([](int32_t event, void* data) { s_Calls.push_back(std::to_string(event) + (data != nullptr ? " data" : " null")); }, &s_Calls);
    device.ClearLines();
    device.IssuePluginRenderCallback([](void*) { s_Calls.push_back("render"); }, nullptr);
    EXPECT_EQ((std::vector<std::string>{"6 data", "render"}), s_Calls);
    EXPECT_EQ((std::vector<std::string>{"IssuePluginRenderCallback", "BeforePluginRender", "InvalidateState", "AfterPluginRender", "InvalidateState"}), device.GetCallNames());
}

TEST_F(GfxDeviceBase, SaveAndRestoreRoundTripTheSnapshotFieldsOnly)
{
    // Everything the snapshot holds, set through the operations.
    device.SetProjectionMatrix(Numbered(3.0f));
    device.SetViewMatrix(View());
    device.SetWorldMatrix(Numbered(20.0f));
    device.GetWorldViewMatrix();
    device.SetInvertProjectionMatrix(true);
    device.SetGlobalDepthBias(1.5f, 2.5f);
    device.SetStereoActiveEye(1);
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(kCullFront);
    device.BeginFrame();
    RenderSurfaceBase color;
    RenderTargetSetup setup;
    setup.InitSingle(&color, nullptr);
    setup.mipLevel = 2;
    setup.cubemapFace = 3;
    setup.depthSlice = 4;
    device.SetRenderTargetsCommon(setup);
    device.SetStencilRef(9);
    GfxDeviceState saved;
    device.SaveDeviceState(saved);

    // Change all of it, and two things the snapshot leaves out.
    GfxDeviceRecorder other;
    device.CopyStateFrom(other);
    device.SetStencilRef(1);
    device.GetFrameStats().counters.drawCalls = 5;
    EXPECT_FALSE(device.IsInsideFrame());

    device.RestoreDeviceState(saved);
    GfxDeviceState restored;
    device.SaveDeviceState(restored);
    EXPECT_EQ(0, std::memcmp(&saved.builtins, &restored.builtins, sizeof(saved.builtins)));
    EXPECT_TRUE(SameMatrix(Numbered(20.0f), device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(Numbered(3.0f), device.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(saved.worldViewMatrix, device.GetWorldViewMatrix()));
    EXPECT_TRUE(device.IsInsideFrame());
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(1, device.GetStereoActiveEye());
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    EXPECT_TRUE(restored.userBackfaceMode);
    EXPECT_EQ(int32_t(kCullFront), restored.forcedCullMode);
    EXPECT_EQ(2, restored.mipLevel);
    EXPECT_EQ(3, restored.cubeFace);
    EXPECT_EQ(4, restored.depthSlice);
    EXPECT_EQ(1, device.GetStencilRef()) << "not part of the snapshot";
    EXPECT_EQ(5u, device.GetFrameStats().counters.drawCalls) << "not part of the snapshot";
}

// ---------------------------------------------------------------------------------------------
// Compute skinning and blend shapes over a test compute shader in the built-in resource file.

namespace
{
const TestModules kComputeTestModules = {.modules = {"Shaders"}};

// The built-in compute shaders as a resource file holds them: kernels that read the bones (or
// nothing) and the constants the dispatches set, made on the recorder, whose programs are its
// own; the device's dispatches of them as lines.
class BuiltinComputeShaders
{
public:
    explicit BuiltinComputeShaders(GfxDeviceRecorder& device) : m_Device(device)
    {
        SetUpTestModules(kComputeTestModules);
        m_SavedShaderCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        m_Files.Store(kBuiltinResourceFile, 300, TypeOf<ComputeShader>());
        m_Files.Store(kBuiltinResourceFile, 301, TypeOf<ComputeShader>());
        GetBuiltinResourceManager().RegisterBuiltinResources();
        skinning = Load("Internal-Skinning.compute", 12, {"g_mBones"}, {"g_VertCount"});
        blendShapes = Load("Internal-BlendShape.compute", 3, {}, {"g_FirstVert", "g_VertCount", "g_Weight"});
    }
    ~BuiltinComputeShaders()
    {
        GetBuiltinResourceManager().DestroyAllResources();
        GetGraphicsCaps().shaderCaps = m_SavedShaderCaps;
    }

    std::string Dispatches() const
    {
        std::string lines;
        for (const std::string& line : m_Device.GetLines())
            if (line.rfind("DispatchComputeProgram(", 0) == 0)
                lines += line + "\n";
        return lines;
    }
    // The program of a skinning kernel, then (from 12) of a blend-shape kernel.
    std::string Kernel(int index) { return m_Device.HandleOf(m_Device.computePrograms[size_t(m_FirstProgram + index)].get(), 'C'); }

    ComputeShader* skinning = nullptr;
    ComputeShader* blendShapes = nullptr;

private:
    ComputeShader* Load(const char* name, int kernels, std::initializer_list<const char*> buffers, std::initializer_list<const char*> constants)
    {
        ComputeShader* shader = static_cast<ComputeShader*>(GetBuiltinResourceManager().GetResource(TypeOf<ComputeShader>(), basic_string(name)));
        if (shader == nullptr)
            return nullptr;
        ComputeShaderVariant& variant = shader->GetVariants().push_back();
        variant.targetRenderer = int32_t(m_Device.GetRenderer());
        variant.resourcesResolved = true;
        ComputeShaderCB& block = variant.constantBuffers.push_back();
        block.name = FastPropertyName("Constants");
        block.byteSize = int32_t(16 * constants.size());
        int32_t offset = 0;
        for (const char* constant : constants)
        {
            ComputeShaderParam& param = block.params.push_back();
            param.name = FastPropertyName(constant);
            param.type = 5;
            param.offset = offset;
            offset += 16;
        }
        for (int i = 0; i < kernels; ++i)
        {
            ComputeShaderKernel& kernel = variant.kernels.push_back();
            kernel.name = FastPropertyName("kernel");
            ComputeShaderResource& cb = kernel.cbs.push_back();
            cb.name = block.name;
            cb.bindPoint = 0;
            for (const char* buffer : buffers)
            {
                ComputeShaderResource& resource = kernel.inBuffers.push_back();
                resource.name = FastPropertyName(buffer);
                resource.bindPoint = 0;
            }
        }
        if (m_FirstProgram < 0)
            m_FirstProgram = int(m_Device.computePrograms.size());
        shader->CreateKernels(m_Device);
        return shader;
    }

    GfxDeviceRecorder& m_Device;
    FakePersistentManager m_Files;
    uint32_t m_SavedShaderCaps = 0;
    int m_FirstProgram = -1;
};
}

TEST_F(GfxDeviceBase, SkinOnGPUComputePicksTheKernelByBonesAndChannels)
{
    BuiltinComputeShaders shaders(device);
    ASSERT_NE(nullptr, shaders.skinning);
    GfxBufferDesc desc;
    desc.computeBufferID = 41;
    GfxRecorderBuffer bones(desc);
    device.SkinOnGPUCompute(nullptr, nullptr, &bones, nullptr, 100, 4, 2);
    EXPECT_EQ("", shaders.Dispatches()) << "flags without positions skin nothing";
    device.SkinOnGPUCompute(nullptr, nullptr, &bones, nullptr, 100, 4, 9);
    EXPECT_EQ("", shaders.Dispatches()) << "flags above bit 2 skin nothing";

    device.SkinOnGPUCompute(nullptr, nullptr, &bones, nullptr, 130, 4, 7);
    EXPECT_EQ("DispatchComputeProgram(" + shaders.Kernel(11) + ", 3, 1, 1)\n", shaders.Dispatches());
    static const FastPropertyName s_Bones("g_mBones");
    static const FastPropertyName s_VertCount("g_VertCount");
    EXPECT_EQ(41u, shaders.skinning->GetKernelResource(11, s_Bones));
    uint32_t count = 0;
    std::memcpy(&count, shaders.skinning->GetValueParam(s_VertCount), 4);
    EXPECT_EQ(130u, count);

    device.ClearLines();
    device.SkinOnGPUCompute(nullptr, nullptr, &bones, nullptr, 64, 1, 1);
    EXPECT_EQ("DispatchComputeProgram(" + shaders.Kernel(0) + ", 1, 1, 1)\n", shaders.Dispatches());
}

TEST_F(GfxDeviceBase, ApplyBlendShapesComputePicksTheKernelByChannels)
{
    BuiltinComputeShaders shaders(device);
    ASSERT_NE(nullptr, shaders.blendShapes);
    const struct
    {
        uint32_t flags;
        int kernel;
    } rows[] = {{7, 2}, {3, 1}, {1, 0}, {5, 0}};
    for (const auto& row : rows)
    {
        device.ClearLines();
        device.ApplyBlendShapesCompute(nullptr, nullptr, 0, 65, row.flags, 0.5f);
        EXPECT_EQ("DispatchComputeProgram(" + shaders.Kernel(12 + row.kernel) + ", 2, 1, 1)\n", shaders.Dispatches()) << row.flags;
    }
    device.ClearLines();
    device.ApplyBlendShapesCompute(nullptr, nullptr, 0, 0, 7, 0.5f);
    EXPECT_EQ("", shaders.Dispatches()) << "no vertices, no dispatch";
}

TEST_F(GfxDeviceBase, ComputeSkinningWithoutItsShaderDispatchesNothingAndTriesAgain)
{
    BuiltinComputeShaders shaders(device);
    // A resource file that lacks the shader.
    FakePersistentManager empty;
    GetBuiltinResourceManager().DestroyAllResources();
    GetBuiltinResourceManager().RegisterBuiltinResources();
    LogCollector log(LogCollector::kQuietConsole);
    device.SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 10, 4, 7);
    device.SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 10, 4, 7);
    EXPECT_EQ("", shaders.Dispatches());
    EXPECT_EQ(2, log.Count("The resource Internal-Skinning.compute could not be loaded from the resource file!"));
}
