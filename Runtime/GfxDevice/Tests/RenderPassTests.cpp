#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/FreshProcess.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
RenderSurfaceBase Surface(bool color, uint16_t width = 512, uint16_t height = 512, int32_t samples = 1, uint32_t textureID = 0)
{
    RenderSurfaceBase surface;
    surface.colorSurface = color;
    surface.width = width;
    surface.height = height;
    surface.samples = samples;
    surface.textureID = textureID;
    return surface;
}

RenderPassAttachment Attachment(RenderSurfaceBase* surface, int32_t load = kRenderBufferLoadLoad, int32_t store = kRenderBufferStoreStore)
{
    RenderPassAttachment attachment;
    attachment.surface = surface;
    attachment.loadAction = load;
    attachment.storeAction = store;
    return attachment;
}

RenderSubPass SubPass(std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs = {})
{
    RenderSubPass subPass;
    for (int32_t index : colors)
        subPass.colorAttachments.push_back(index);
    for (int32_t index : inputs)
        subPass.inputAttachments.push_back(index);
    return subPass;
}

// The errors a call logs.
std::vector<std::string> ErrorsOf(const std::function<void()>& call)
{
    LogCollector log(LogCollector::kQuietConsole);
    call();
    return log.MessagesOf({LogTypeError});
}

class RenderPasses : public testing::Test
{
protected:
    GfxDeviceRecorder device;
    RenderSurfaceBase colorA = Surface(true, 512, 512, 1, 21);
    RenderSurfaceBase colorB = Surface(true, 512, 512, 1, 22);
    RenderSurfaceBase depth = Surface(false);
};
} // namespace

TEST_F(RenderPasses, ValidationTexts)
{
    RenderSurfaceBase small = Surface(true, 256, 256);
    RenderSurfaceBase multisampled = Surface(true, 512, 512, 4);
    RenderSurfaceBase empty = Surface(true, 0, 0);
    const struct
    {
        const char* name;
        std::function<void(RenderPassSetup&)> build;
        const char* error;
    } rows[] = {
        {"no attachments", [](RenderPassSetup& pass) { pass.subPasses.push_back(SubPass({})); }, "BeginRenderPass: No attachments specified"},
        {"no sub-passes", [&](RenderPassSetup& pass) { pass.attachments.push_back(Attachment(&colorA)); }, "BeginRenderPass: No subpasses specified"},
        {"null surface", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.attachments.push_back(Attachment(nullptr));
             pass.subPasses.push_back(SubPass({0}));
         }, "BeginRenderPass: Attachment surface == NULL"},
        {"sizes", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.attachments.push_back(Attachment(&small));
             pass.subPasses.push_back(SubPass({0, 1}));
         }, "BeginRenderPass: Attachment resolutions must match: (512x512) vs (256x256) in attachment 1"},
        {"samples", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.attachments.push_back(Attachment(&multisampled));
             pass.subPasses.push_back(SubPass({0, 1}));
         }, "BeginRenderPass: Attachment AA sample counts must match"},
        {"colour as depth", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.attachments.push_back(Attachment(&colorB));
             pass.depthAttachment = 1;
             pass.subPasses.push_back(SubPass({0}));
         }, "BeginRenderPass: Cannot use color surface as depth attachment"},
        {"depth as colour", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.attachments.push_back(Attachment(&depth));
             pass.subPasses.push_back(SubPass({0}));
             pass.subPasses.push_back(SubPass({1}));
         }, "BeginRenderPass: Cannot use depth surface as color attachment"},
        {"colour index out of range", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.subPasses.push_back(SubPass({3}));
         }, "BeginRenderPass: Attachment index 3 is out of range in subpass 0"},
        {"input index out of range", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.subPasses.push_back(SubPass({0}, {-1}));
         }, "BeginRenderPass: Attachment index -1 is out of range in subpass 0"},
        {"depth index out of range", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.depthAttachment = 2;
             pass.subPasses.push_back(SubPass({0}));
         }, "BeginRenderPass: Depth attachment index 2 is out of range"},
        {"too many colours", [&](RenderPassSetup& pass) {
             pass.attachments.push_back(Attachment(&colorA));
             pass.subPasses.push_back(SubPass({0, 0, 0, 0, 0, 0, 0, 0, 0}));
         }, "BeginRenderPass: Too many color attachments in subpass 0"},
    };
    for (const auto& row : rows)
    {
        RenderPassSetup pass;
        row.build(pass);
        device.ClearLines();
        bool begun = true;
        EXPECT_EQ(std::vector<std::string>{row.error}, ErrorsOf([&] { begun = device.BeginRenderPassCommon(pass); })) << row.name;
        EXPECT_FALSE(begun) << row.name;
        EXPECT_EQ(0u, device.CountCalls("BeginRenderPass")) << row.name << ": a rejected pass is not begun";
        EXPECT_EQ(-1, device.GetCurrentSubPass()) << row.name;
    }
}

TEST_F(RenderPasses, AZeroSizedAttachmentIsNotCompared)
{
    RenderSurfaceBase empty = Surface(true, 0, 0, 8);
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(&colorA));
    pass.attachments.push_back(Attachment(&empty));
    pass.subPasses.push_back(SubPass({0, 1}));
    EXPECT_TRUE(ErrorsOf([&] { EXPECT_TRUE(device.BeginRenderPassCommon(pass)); }).empty());
    EXPECT_EQ(0, device.GetCurrentSubPass());
    device.EndRenderPassCommon();
}

TEST_F(RenderPasses, SubPassStepsAndTheirErrors)
{
    EXPECT_EQ(std::vector<std::string>{"NextSubPass: Not inside a renderpass"}, ErrorsOf([&] { device.NextSubPassCommon(); }));
    EXPECT_EQ(std::vector<std::string>{"EndRenderPass: Not inside a renderpass"}, ErrorsOf([&] { device.EndRenderPassCommon(); }));
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(&colorA));
    pass.attachments.push_back(Attachment(&colorB));
    pass.subPasses.push_back(SubPass({0}));
    pass.subPasses.push_back(SubPass({1}));
    ASSERT_TRUE(device.BeginRenderPassCommon(pass));
    EXPECT_TRUE(ErrorsOf([&] { device.NextSubPassCommon(); }).empty());
    EXPECT_EQ(1, device.GetCurrentSubPass());
    EXPECT_EQ(&colorB, device.GetActiveRenderTargetSetup().color[0]);
    EXPECT_EQ(std::vector<std::string>{"NextSubPass: Already at the last subpass"}, ErrorsOf([&] { device.NextSubPassCommon(); }));
    EXPECT_EQ(2, device.GetCurrentSubPass()) << "the index stays advanced";
    EXPECT_TRUE(ErrorsOf([&] { device.EndRenderPassCommon(); }).empty()) << "the pass still ends";
    EXPECT_EQ(-1, device.GetCurrentSubPass());
    EXPECT_EQ(1u, device.CountCalls("EndRenderPass"));
}

TEST_F(RenderPasses, ClearsAtTheFirstUseLoadsLaterAndDropsOnlyAtTheLast)
{
    // A is written in sub-passes 0 and 2 (clear, don't care); B in sub-pass 1, read by none or
    // by sub-pass 1 as an input.
    for (bool readA : {false, true})
    {
        RenderPassSetup pass;
        pass.attachments.push_back(Attachment(&colorA, kRenderBufferLoadClear, kRenderBufferStoreDontCare));
        pass.attachments.push_back(Attachment(&colorB, kRenderBufferLoadDontCare, kRenderBufferStoreStore));
        pass.attachments[0].clearColor[0] = 0.25f;
        pass.subPasses.push_back(SubPass({0}));
        pass.subPasses.push_back(readA ? SubPass({1}, {0}) : SubPass({1}));
        pass.subPasses.push_back(SubPass({0}));
        device.ClearLines();
        ASSERT_TRUE(device.BeginRenderPassCommon(pass));
        const auto& actions = device.GetSubPassActions();
        ASSERT_EQ(3u, actions.size());
        EXPECT_EQ(kRenderBufferLoadClear, actions[0].colorLoadActions[0]);
        EXPECT_EQ(kRenderBufferStoreStore, actions[0].colorStoreActions[0]);
        EXPECT_EQ(kRenderBufferLoadDontCare, actions[1].colorLoadActions[0]);
        EXPECT_EQ(kRenderBufferStoreStore, actions[1].colorStoreActions[0]);
        EXPECT_EQ(kRenderBufferLoadLoad, actions[2].colorLoadActions[0]);
        EXPECT_EQ(readA ? kRenderBufferStoreStore : kRenderBufferStoreDontCare, actions[2].colorStoreActions[0]) << "read A: " << readA;
        // Sub-pass 0 is bound and cleared with A's colour.
        EXPECT_EQ(kRenderBufferLoadClear, device.GetActiveRenderTargetSetup().colorLoadAction[0]);
        EXPECT_EQ(0x20u, device.GetActiveRenderTargetSetup().flags);
        EXPECT_EQ(1u, device.CountCalls("Clear"));
        device.NextSubPassCommon();
        device.NextSubPassCommon();
        EXPECT_EQ(1u, device.CountCalls("Clear")) << "A is loaded in sub-pass 2";
        EXPECT_EQ(kRenderBufferLoadLoad, device.GetActiveRenderTargetSetup().colorLoadAction[0]);
        device.EndRenderPassCommon();
    }
}

TEST_F(RenderPasses, DepthTargetsAndInputAttachments)
{
    CreateGlobalShaderPassContext();
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(&colorA, kRenderBufferLoadLoad));
    pass.attachments.push_back(Attachment(&depth, kRenderBufferLoadClear, kRenderBufferStoreDontCare));
    pass.attachments.push_back(Attachment(&colorB));
    pass.attachments[1].clearDepth = 0.5f;
    pass.attachments[1].clearStencil = 3;
    pass.attachments[0].packedTarget = RenderPassAttachment::PackTarget(2, 3, 4);
    pass.depthAttachment = 1;
    pass.subPasses.push_back(SubPass({0}));
    pass.subPasses.push_back(SubPass({2}, {0}));
    pass.subPasses.back().readOnlyDepth = true;
    ASSERT_TRUE(device.BeginRenderPassCommon(pass));
    const RenderTargetSetup& first = device.GetActiveRenderTargetSetup();
    EXPECT_EQ(&depth, first.depth);
    EXPECT_EQ(kRenderBufferLoadClear, first.depthLoadAction);
    EXPECT_EQ(kRenderBufferStoreStore, first.depthStoreAction);
    EXPECT_EQ(2, first.cubemapFace);
    EXPECT_EQ(3, first.mipLevel);
    EXPECT_EQ(4, first.depthSlice);
    ASSERT_EQ(1u, device.CountCalls("Clear"));
    EXPECT_NE(std::string::npos, device.GetLines().back().find("Clear(6, ")) << device.GetLines().back();

    device.NextSubPassCommon();
    const RenderTargetSetup& second = device.GetActiveRenderTargetSetup();
    EXPECT_EQ(0x60u, second.flags);
    EXPECT_EQ(kRenderBufferLoadLoad, second.depthLoadAction);
    EXPECT_EQ(kRenderBufferStoreDontCare, second.depthStoreAction);
    EXPECT_EQ(21u, GetGlobalShaderPropertySheet()->FindTextureID(FastPropertyName("_KestuFBInput0")));
    device.EndRenderPassCommon();
    DestroyGlobalShaderPassContext();
}

TEST_F(RenderPasses, ResolvesAtTheEnd)
{
    RenderSurfaceBase msaaA = Surface(true, 512, 512, 4);
    RenderSurfaceBase msaaB = Surface(true, 512, 512, 4);
    RenderSurfaceBase msaaDepth = Surface(false, 512, 512, 4);
    RenderSurfaceBase resolvedA = Surface(true);
    RenderSurfaceBase resolvedDepth = Surface(false);
    msaaA.resolveTarget = &resolvedA;
    msaaDepth.resolveTarget = &resolvedDepth;
    RenderPassSetup pass;
    pass.attachments.push_back(Attachment(&msaaA, kRenderBufferLoadLoad, kRenderBufferStoreResolve));
    pass.attachments.push_back(Attachment(&msaaB, kRenderBufferLoadLoad, kRenderBufferStoreStoreAndResolve));
    pass.attachments.push_back(Attachment(&msaaDepth, kRenderBufferLoadLoad, kRenderBufferStoreResolve));
    pass.depthAttachment = 2;
    pass.subPasses.push_back(SubPass({0, 1}));
    ASSERT_TRUE(device.BeginRenderPassCommon(pass));
    device.ClearLines();
    EXPECT_EQ(std::vector<std::string>{"Error: Attempting to resolve render surface with no resolve target specified."}, ErrorsOf([&] { device.EndRenderPassCommon(); }));
    EXPECT_EQ(1u, device.CountCalls("ResolveColorSurface"));
    EXPECT_EQ(1u, device.CountCalls("ResolveDepthIntoTexture"));

    RenderSurfaceBase single = Surface(true);
    single.resolveTarget = &resolvedA;
    RenderPassSetup plain;
    plain.attachments.push_back(Attachment(&single, kRenderBufferLoadLoad, kRenderBufferStoreResolve));
    plain.subPasses.push_back(SubPass({0}));
    ASSERT_TRUE(device.BeginRenderPassCommon(plain));
    EXPECT_EQ(std::vector<std::string>{"Error: Attempting to resolve a render surface that isn't antialiased."}, ErrorsOf([&] { device.EndRenderPassCommon(); }));
}

TEST(RenderTargets, ColourAndDepthKindsAreChecked)
{
    GfxDeviceRecorder device;
    RenderSurfaceBase color = Surface(true);
    RenderSurfaceBase depth = Surface(false);
    RenderTargetSetup good;
    good.InitSingle(&color, &depth);
    good.cubemapFace = 1;
    good.mipLevel = 2;
    good.depthSlice = 3;
    ASSERT_TRUE(device.SetRenderTargetsCommon(good));

    RenderTargetSetup depthAsColor;
    depthAsColor.InitSingle(&depth, nullptr);
    depthAsColor.cubemapFace = 5;
    RenderTargetSetup colorAsDepth;
    colorAsDepth.InitSingle(&color, &color);
    colorAsDepth.mipLevel = 6;
    const struct
    {
        const RenderTargetSetup* setup;
        const char* error;
    } rows[] = {
        {&depthAsColor, "SetRenderTargets: Cannot set a depth surface as a color render target"},
        {&colorAsDepth, "SetRenderTargets: Cannot set a color surface as a depth render target"},
    };
    for (const auto& row : rows)
    {
        device.ClearLines();
        bool accepted = true;
        EXPECT_EQ(std::vector<std::string>{row.error}, ErrorsOf([&] { accepted = device.SetRenderTargetsCommon(*row.setup); }));
        EXPECT_FALSE(accepted);
        EXPECT_EQ(0u, device.CountCalls("SetRenderTargets"));
        EXPECT_EQ(1, device.GetActiveCubeFace());
        EXPECT_EQ(2, device.GetActiveMipLevel());
        EXPECT_EQ(3, device.GetActiveDepthSlice());
        EXPECT_EQ(&color, device.GetActiveRenderTargetSetup().color[0]) << "the previous targets stay bound";
    }
}

TEST(RenderSurfaces, FlipRectForRenderSurface)
{
    RenderSurfaceBase backBuffer = Surface(true, 200, 100);
    backBuffer.backBuffer = true;
    RenderSurfaceBase flipped = Surface(true, 200, 100);
    flipped.flags = RenderSurfaceBase::kStoredFlipped;
    RenderSurfaceBase plain = Surface(true, 200, 100);
    const struct
    {
        const RenderSurfaceBase* surface;
        RectInt in;
        RectInt out;
    } rows[] = {
        {&backBuffer, RectInt(0, 10, 50, 20), RectInt(0, 70, 50, 20)},
        {&flipped, RectInt(0, 10, 50, 20), RectInt(0, 70, 50, 20)},
        {&plain, RectInt(0, 10, 50, 20), RectInt(0, 10, 50, 20)},
        {nullptr, RectInt(0, 10, 50, 20), RectInt(0, 10, 50, 20)},
        {&backBuffer, RectInt(0, 90, 50, 20), RectInt(0, 0, 50, 10)},   // clipped at the top
        {&backBuffer, RectInt(0, 120, 50, 20), RectInt(0, 0, 50, 0)},   // wholly outside
    };
    for (const auto& row : rows)
    {
        RectInt rect = row.in;
        FlipRectForRenderSurface(row.surface, rect);
        EXPECT_EQ(row.out.y, rect.y) << row.in.y;
        EXPECT_EQ(row.out.height, rect.height) << row.in.y;
        EXPECT_EQ(row.out.x, rect.x);
        EXPECT_EQ(row.out.width, rect.width);
    }
}

TEST(RenderSurfaces, CreationRecordAndDynamicResolution)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    ScalableBufferManager& manager = GetScalableBufferManager();
    const uint32_t scalable = RenderSurfaceBase::kDynamicallyScalable;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(30, 64, 32, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, scalable | RenderSurfaceBase::kCreateMipmaps);
    ASSERT_NE(nullptr, color.object);
    EXPECT_EQ(64, color.object->scaledWidth);
    EXPECT_EQ(32, color.object->scaledHeight);
    EXPECT_EQ(7, color.object->mipCount);
    EXPECT_EQ(kRenderBufferLoadDontCare, color.object->loadAction);
    EXPECT_EQ(0, color.object->storeAction);
    EXPECT_TRUE(manager.IsRegistered(color.object));

    RenderSurfaceHandle keptDepth = device.CreateRenderDepthSurface(31, 64, 32, 1, 1, kTexDim2D, kFormatD16_UNorm, scalable | RenderSurfaceBase::kNoDepthScaling | RenderSurfaceBase::kMemoryless);
    EXPECT_FALSE(manager.IsRegistered(keptDepth.object));
    EXPECT_EQ(kRenderBufferStoreDontCare, keptDepth.object->storeAction);
    RenderSurfaceHandle scaledDepth = device.CreateRenderDepthSurface(32, 64, 32, 1, 1, kTexDim2D, kFormatD16_UNorm, scalable);
    EXPECT_TRUE(manager.IsRegistered(scaledDepth.object));

    device.SetFailPlatformSurfaceCreation(true);
    RenderSurfaceHandle failed = device.CreateRenderColorSurface(33, 64, 32, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, scalable);
    device.SetFailPlatformSurfaceCreation(false);
    ASSERT_NE(nullptr, failed.object);
    EXPECT_EQ(0x140u, failed.object->flags);
    EXPECT_FALSE(manager.IsRegistered(failed.object)) << "a failed creation is not registered";

    RenderSurfaceBase* copy = device.DuplicateRenderSurface(40, color.object);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(40u, copy->textureID);
    EXPECT_EQ(64, copy->width);
    EXPECT_TRUE(manager.IsRegistered(copy));
    RenderSurfaceHandle copyHandle;
    copyHandle.object = copy;

    device.ClearLines();
    const size_t registered = manager.GetSurfaceCount();
    for (RenderSurfaceHandle* handle : {&color, &keptDepth, &scaledDepth, &failed, &copyHandle})
    {
        device.DestroyRenderSurface(*handle);
        EXPECT_EQ(nullptr, handle->object);
    }
    EXPECT_EQ(registered - 3, manager.GetSurfaceCount());
    EXPECT_EQ(5u, device.CountCalls("SyncAsyncJobs")) << "every destruction waits for the graphics jobs";
    EXPECT_EQ(0u, device.CountCalls("SetRenderSurfaceDynamicScale")) << "scales of 1.0 never reach the device";

    // A back-buffer surface, or none, is left alone.
    RenderSurfaceHandle backBuffer;
    backBuffer.object = device.GetBackBufferColorSurface(0);
    device.ClearLines();
    device.DestroyRenderSurface(backBuffer);
    EXPECT_EQ(device.GetBackBufferColorSurface(0), backBuffer.object);
    RenderSurfaceHandle none;
    device.DestroyRenderSurface(none);
    EXPECT_EQ(0u, device.CountCalls("DestroyRenderSurfacePlatform"));
    SetGfxDevice(nullptr);
}

namespace
{
int32_t TwoVSyncs()
{
    return 2;
}
} // namespace

TEST(ScalableBufferManager, ScaleRecordsRingOfThree)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    ScalableBufferManager manager;
    EXPECT_EQ(1u, device.CountCalls("SetFrameTimingUserData")) << "the device is handed the first record";
    EXPECT_EQ(1.0f, manager.GetWidthScaleFactor());
    EXPECT_EQ(1.0f, manager.GetHeightScaleFactor());
    SetScalableBufferVSyncCountFunction(&TwoVSyncs);
    ScalableBufferManager::ScaleRecord* second = manager.NextScaleRecord();
    ScalableBufferManager::ScaleRecord* third = manager.NextScaleRecord();
    ScalableBufferManager::ScaleRecord* fourth = manager.NextScaleRecord();
    SetScalableBufferVSyncCountFunction(nullptr);
    EXPECT_NE(second, third);
    EXPECT_NE(fourth, second);
    EXPECT_NE(fourth, third);
    EXPECT_EQ(manager.NextScaleRecord(), second) << "the fifth fills the second's again";
    EXPECT_EQ(2, fourth->vSyncCount);
    EXPECT_EQ(1.0f, fourth->widthScale);

    RenderSurfaceBase a = Surface(true);
    RenderSurfaceBase b = Surface(true);
    device.ClearLines();
    manager.RegisterRenderSurface(&a);
    manager.RegisterRenderSurface(&b);
    manager.RegisterRenderSurface(&a);
    EXPECT_EQ(2u, manager.GetSurfaceCount());
    RenderSurfaceBase never = Surface(true);
    manager.UnregisterRenderSurface(&never, true);
    EXPECT_EQ(2u, manager.GetSurfaceCount()) << "a surface never registered changes nothing";
    manager.UnregisterRenderSurface(&a, true);
    EXPECT_FALSE(manager.IsRegistered(&a));
    EXPECT_TRUE(manager.IsRegistered(&b));
    EXPECT_EQ(0u, device.CountCalls("SetRenderSurfaceDynamicScale"));
    SetGfxDevice(nullptr);
}

TEST(ScalableBufferManager, TheFirstRecordIsFilledAgainByTheFourthCall)
{
    ScalableBufferManager manager; // no device: the constructor fills nothing
    ScalableBufferManager::ScaleRecord* first = manager.NextScaleRecord();
    manager.NextScaleRecord();
    manager.NextScaleRecord();
    EXPECT_EQ(first, manager.NextScaleRecord());
}

// In a process of its own: the engine's shutdown would take every class, property name and
// record the other tests of the binary registered, and a start-up again would not bring them back.
TEST(RenderSurfaces, TextureIdMapPagesGoAtShutdown)
{
    RunInAFreshProcess([] {
        ASSERT_TRUE(TextureIdMap::UpdateResource(5000, KESTU_NEW(TextureIdRecord, MemLabelIdentifier::GfxDevice)));
        ASSERT_TRUE(TextureIdMap::UpdateResource(900000, KESTU_NEW(TextureIdRecord, MemLabelIdentifier::GfxDevice)));
        EXPECT_EQ(2u, TextureIdMap::GetPageCount());
        ExecuteCleanups();
        EXPECT_EQ(0u, TextureIdMap::GetPageCount());
        ExecuteInitializations();
        LogCollector quiet(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, TextureIdMap::GetResource(5000));
    });
}
