// The Metal textures behind render surfaces over the software Metal: sample counts, resolve
// textures and their labels, memoryless storage, depth and stencil, resizes and resolves.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

namespace
{
class MetalSurfaces : public metaltest::MetalFramesSetByTest
{
protected:
    void SetUp() override
    {
        metaltest::MetalFramesSetByTest::SetUp();
        m_Caps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        for (RenderSurfaceHandle& handle : m_Surfaces)
            Resources().DestroyRenderSurface(handle);
        GetGraphicsCaps() = m_Caps;
        metaltest::MetalFramesSetByTest::TearDown();
    }
    RenderSurfaceMetal* Color(int32_t samples, uint32_t flags = 0, int32_t size = 8)
    {
        const TextureID id = Resources().CreateTextureID();
        m_Surfaces.push_back(Resources().CreateRenderColorSurface(id, size, size, samples, 1, kTexDim2D, kFormatRGBA8_UNorm, flags));
        return static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    }
    RenderSurfaceMetal* Depth(int32_t samples, int32_t format, TextureDimension dimension = kTexDim2D, uint32_t flags = 0)
    {
        const TextureID id = Resources().CreateTextureID();
        m_Surfaces.push_back(Resources().CreateRenderDepthSurface(id, 8, 8, samples, 4, dimension, GraphicsFormat(format), flags));
        return static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    }
    static MTLTexture* Tex(void* texture) { return static_cast<MTLTexture*>(texture); }
    static const TextureIdEntryMetal& Entry(const RenderSurfaceMetal* surface) { return *GetTextureIdEntryMetal(surface->textureID); }

    GraphicsCaps m_Caps;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(MetalSurfaces, SampleCountsAreClampedAndMultisampledColourGetsASingleSampleResolveTexture)
{
    struct Row
    {
        int32_t asked;
        int32_t samples;
    };
    // The device takes 1, 2 and 4 samples: a refused count becomes 4, not 1.
    for (const Row row : {Row{0, 1}, Row{1, 1}, Row{2, 2}, Row{3, 4}, Row{4, 4}, Row{8, 4}})
    {
        const RenderSurfaceMetal* surface = Color(row.asked);
        ASSERT_NE(nullptr, surface->texture) << row.asked;
        EXPECT_EQ(row.samples, surface->samples) << row.asked;
        EXPECT_EQ(NSUInteger(row.samples), Tex(surface->texture)->sampleCount()) << row.asked;
        EXPECT_EQ(surface->texture, Entry(surface).texture) << row.asked;
        // RGBA8 renders as RenderTextureFormat 0.
        EXPECT_EQ(80u, Tex(surface->texture)->pixelFormat()) << row.asked;
        if (row.samples == 1)
        {
            EXPECT_EQ(nullptr, surface->resolveTexture) << row.asked;
            EXPECT_EQ(nullptr, Entry(surface).secondary) << row.asked;
            continue;
        }
        ASSERT_NE(nullptr, surface->resolveTexture) << row.asked;
        EXPECT_EQ(1u, Tex(surface->resolveTexture)->sampleCount()) << row.asked;
        EXPECT_EQ(MTLTextureType2D, Tex(surface->resolveTexture)->textureType()) << row.asked;
        EXPECT_EQ(surface->resolveTexture, Entry(surface).secondary) << row.asked;
        // A surface nobody named has unlabelled textures.
        EXPECT_EQ("", Tex(surface->resolveTexture)->label()) << row.asked;
    }
}

TEST_F(MetalSurfaces, ColourFormatsMapThroughTheTableWithItsSrgbColumn)
{
    struct Row
    {
        uint32_t format;
        uint32_t linear;
        uint32_t sRGB;
    };
    for (const Row row : {Row{0, 80, 81}, Row{1, 0, 0}, Row{3, 0, 0}, Row{21, 0, 0}, Row{2, 115, 115}, Row{7, 70, 71}, Row{9, 92, 92}, Row{16, 10, 11},
                          Row{20, 80, 81}, Row{22, 92, 92}, Row{25, 30, 31}, Row{26, 552, 553}, Row{27, 554, 555}, Row{28, 20, 20}, Row{29, 0, 0}})
    {
        EXPECT_EQ(row.linear, GetSurfaceColorFormatMetal(row.format, false)) << row.format;
        EXPECT_EQ(row.sRGB, GetSurfaceColorFormatMetal(row.format, true)) << row.format;
    }
}

TEST_F(MetalSurfaces, MemorylessMainTexturesResolveIntoPrivateStorageAndOnlyWhereSupported)
{
    for (const bool supported : {true, false})
    {
        GetGraphicsCaps().hasMemorylessRenderTargets = supported;
        const RenderSurfaceMetal* surface = Color(4, RenderSurfaceBase::kMemoryless);
        ASSERT_NE(nullptr, surface->texture);
        ASSERT_NE(nullptr, surface->resolveTexture);
        EXPECT_EQ(supported, Tex(surface->texture)->storageMode() == MTLStorageModeMemoryless) << supported;
        // The resolved contents outlive the pass.
        EXPECT_EQ(supported ? MTLStorageModePrivate : MTLStorageModeShared, Tex(surface->resolveTexture)->storageMode()) << supported;
    }
}

TEST_F(MetalSurfaces, AResizeKeepsTheIDAndTheNameAndAResizeToTheSameSizeDoesNothing)
{
    GetGraphicsCaps().hasDynamicResolution = true;
    RenderSurfaceMetal* surface = Color(4);
    ApiMetal::SetLabel(surface->texture, "Camera MSAA");
    const TextureID id = surface->textureID;
    Resources().SetRenderSurfaceDynamicScale(surface, 0.5f, 0.3f);
    ASSERT_NE(nullptr, surface->texture);
    EXPECT_EQ(id, surface->textureID);
    EXPECT_EQ(4, surface->scaledWidth);
    // 8 x 0.3 rounds up.
    EXPECT_EQ(3, surface->scaledHeight);
    EXPECT_EQ(4u, Tex(surface->texture)->width());
    EXPECT_EQ(3u, Tex(surface->texture)->height());
    EXPECT_EQ(surface->texture, Entry(surface).texture);
    EXPECT_EQ(surface->resolveTexture, Entry(surface).secondary);
    EXPECT_EQ("Camera MSAA", Tex(surface->texture)->label());
    EXPECT_EQ("Camera MSAA resolved", Tex(surface->resolveTexture)->label());

    void* before = surface->texture;
    Resources().SetRenderSurfaceDynamicScale(surface, 0.5f, 0.3f);
    EXPECT_EQ(before, surface->texture);
    // Hostile scales change nothing.
    Resources().SetRenderSurfaceDynamicScale(surface, NAN, 1.0f);
    EXPECT_EQ(before, surface->texture);
}

TEST_F(MetalSurfaces, DepthIsNever3DAndGetsStencilAndResolveTexturesAsItsFormatAndFlagsAsk)
{
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = true;
    const RenderSurfaceMetal* depth = Depth(1, 1, kTexDim3D);
    EXPECT_EQ(kTexDim2D, depth->dimension);
    ASSERT_NE(nullptr, depth->texture);
    EXPECT_EQ(MTLTextureType2D, Tex(depth->texture)->textureType());
    EXPECT_EQ(252u, Tex(depth->texture)->pixelFormat());
    EXPECT_EQ(nullptr, depth->stencilTexture);
    EXPECT_EQ(nullptr, depth->depthResolveTexture);

    const RenderSurfaceMetal* stencil = Depth(4, 2);
    ASSERT_NE(nullptr, stencil->stencilTexture);
    EXPECT_EQ(253u, Tex(stencil->stencilTexture)->pixelFormat());
    EXPECT_EQ(4u, Tex(stencil->stencilTexture)->sampleCount());
    ASSERT_NE(nullptr, stencil->depthResolveTexture);
    ASSERT_NE(nullptr, stencil->stencilResolveTexture);
    EXPECT_EQ(1u, Tex(stencil->depthResolveTexture)->sampleCount());
    EXPECT_EQ(253u, Tex(stencil->stencilResolveTexture)->pixelFormat());
    // Each resolve texture becomes the ID's second object in turn: stencil last.
    EXPECT_EQ(stencil->stencilResolveTexture, Entry(stencil).secondary);

    const RenderSurfaceMetal* unresolved = Depth(4, 2, kTexDim2D, kMetalSurfaceNoResolve);
    EXPECT_NE(nullptr, unresolved->stencilTexture);
    EXPECT_EQ(nullptr, unresolved->depthResolveTexture);
    EXPECT_EQ(nullptr, unresolved->stencilResolveTexture);

    // Without depth resolves there are no companions until the single-sample hint asks.
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = false;
    RenderSurfaceMetal* hinted = Depth(4, 2);
    EXPECT_EQ(nullptr, hinted->depthResolveTexture);
    hinted->msaaHint = 4;
    CreateSingleSampleDepthTexturesMetal(*hinted, 2);
    ASSERT_NE(nullptr, hinted->depthResolveTexture);
    EXPECT_EQ(1u, Tex(hinted->depthResolveTexture)->sampleCount());
    ASSERT_NE(nullptr, hinted->stencilResolveTexture);
    EXPECT_EQ(253u, Tex(hinted->stencilResolveTexture)->pixelFormat());
}

TEST_F(MetalSurfaces, NamingLabelsMultisampledTexturesMSAAAndTheirResolveTexturesResolved)
{
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = true;
    RenderSurfaceMetal* single = Color(1);
    RenderSurfaceMetal* multi = Color(4);
    RenderSurfaceMetal* depth = Depth(4, 2);
    Resources().SetRenderSurfaceName(single, "Plain");
    Resources().SetRenderSurfaceName(multi, "Cam");
    Resources().SetRenderSurfaceName(depth, "Cam");
    EXPECT_EQ("Plain", Tex(single->texture)->label());
    EXPECT_EQ("Cam MSAA", Tex(multi->texture)->label());
    EXPECT_EQ("Cam MSAA resolved", Tex(multi->resolveTexture)->label());
    EXPECT_EQ("Cam MSAA", Tex(depth->stencilTexture)->label());
    EXPECT_EQ("Cam MSAA resolved", Tex(depth->depthResolveTexture)->label());
    EXPECT_EQ("Cam MSAA resolved", Tex(depth->stencilResolveTexture)->label());
}

TEST_F(MetalSurfaces, ADuplicateSharesTheTexturesUnderItsOwnIDAndOutlivesTheOriginal)
{
    RenderSurfaceMetal* original = Color(4);
    kits::Ref<MTLTexture> texture(Tex(original->texture));
    const TextureID id = Resources().CreateTextureID();
    m_Surfaces.push_back(RenderSurfaceHandle{Resources().DuplicateRenderSurface(id, original)});
    RenderSurfaceMetal* copy = static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(id, copy->textureID);
    EXPECT_EQ(original->texture, copy->texture);
    EXPECT_EQ(original->resolveTexture, copy->resolveTexture);
    EXPECT_EQ(copy->texture, Entry(copy).texture);
    // Destroying the original leaves the copy's textures alive.
    Resources().DestroyRenderSurface(m_Surfaces.front());
    EXPECT_EQ(texture.get(), copy->texture);
    EXPECT_EQ(8u, Tex(copy->texture)->width());
}

TEST_F(MetalSurfaces, APlaceholderSurfaceGetsNoTextures)
{
    const RenderSurfaceMetal* color = Color(4, RenderSurfaceBase::kDisplaySurface);
    EXPECT_EQ(nullptr, color->texture);
    EXPECT_EQ(nullptr, color->resolveTexture);
    EXPECT_EQ(80u, color->pixelFormat);
    const RenderSurfaceMetal* depth = Depth(4, 2, kTexDim2D, RenderSurfaceBase::kDisplaySurface);
    EXPECT_EQ(nullptr, depth->texture);
    EXPECT_EQ(nullptr, depth->stencilTexture);
}

TEST_F(MetalSurfaces, ResolvingAMemorylessSourceSharesItsTextureWithoutACopy)
{
    RenderSurfaceMetal* source = Color(4, RenderSurfaceBase::kMemoryless);
    RenderSurfaceMetal* destination = Color(1);
    ASSERT_NE(nullptr, source->resolveTexture);
    RenderSurfaceHandle from;
    from.object = source;
    RenderSurfaceHandle to;
    to.object = destination;
    Resources().ResolveColorSurface(from, to);
    EXPECT_EQ(source->resolveTexture, destination->texture);
    EXPECT_EQ(Entry(source).secondary, Entry(destination).texture);
}

TEST_F(MetalSurfaces, TheActiveDepthIsCopiedIntoTheDestinationByABlit)
{
    RenderSurfaceMetal* color = Color(1);
    RenderSurfaceMetal* depth = Depth(1, 1);
    RenderSurfaceMetal* copy = Depth(1, 1);
    ApiMetal::ClearDepth(depth->texture, 0.25f);
    ApiMetal::ClearDepth(copy->texture, 1.0f);
    Resources().SetRenderTargets(color, depth);
    RenderSurfaceHandle none;
    RenderSurfaceHandle to;
    to.object = copy;
    Resources().ResolveDepthIntoTexture(none, to);
    Encoder().CommitCommandBuffer(kMetalCommitWaitCompleted);
    Encoder().EnsureCommandBuffer();
    float texel = 0.0f;
    Tex(copy->texture)->getBytes(&texel, 8 * sizeof(float), 0, MTLRegionMake3D(3, 5, 0, 1, 1, 1), 0, 0);
    EXPECT_EQ(0.25f, texel);
}
TEST_F(MetalSurfaces, AMultisampledDepthPassResolvesOrRendersIntoItsSingleSampleTexturesAsTheGpuAllows)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    struct Row
    {
        bool depthResolve;
        bool storeAndResolve;
        uint32_t hint;
        bool singleSampled;
        bool resolves;
        bool stencilCleared;
    };
    const Row rows[] = {
        // Resolved as the pass ends where the GPU resolves depth but cannot also store it.
        {true, false, 0, false, true, false},
        {true, true, 0, false, false, false},
        // Under the hint: into the resolve textures, the stencil starting cleared...
        {true, false, 4, true, false, true},
        // ...or into single-sample companions made as the pass opens.
        {false, false, 4, true, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "depth resolve " << row.depthResolve << " store and resolve " << row.storeAndResolve << " hint " << row.hint);
        GetGraphicsCaps().metal.hasMultisampleDepthResolve = row.depthResolve;
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = row.storeAndResolve;
        RenderSurfaceMetal* color = Color(4);
        RenderSurfaceMetal* depth = Depth(4, 2);
        Resources().SetRenderSurfaceMSAAHint(color, row.hint);
        Resources().SetRenderSurfaceMSAAHint(depth, row.hint);
        Resources().SetRenderTargets(color, depth);
        Resources().BeforeDrawCall();
        MTLRenderCommandEncoder* encoder = static_cast<MTLRenderCommandEncoder*>(Encoder().GetRenderEncoder());
        ASSERT_NE(nullptr, encoder);
        MTLRenderPassDepthAttachmentDescriptor* depthAttachment = encoder->passDescriptor()->depthAttachment();
        MTLRenderPassStencilAttachmentDescriptor* stencilAttachment = encoder->passDescriptor()->stencilAttachment();
        void* rendered = row.singleSampled ? depth->depthResolveTexture : depth->texture;
        void* stencil = row.singleSampled ? depth->stencilResolveTexture : depth->stencilTexture;
        ASSERT_NE(nullptr, rendered);
        ASSERT_NE(nullptr, stencil);
        EXPECT_EQ(rendered, depthAttachment->texture.get());
        EXPECT_EQ(stencil, stencilAttachment->texture.get());
        EXPECT_EQ(row.singleSampled ? 1u : 4u, depthAttachment->texture->sampleCount());
        EXPECT_EQ(row.resolves ? depth->depthResolveTexture : nullptr, depthAttachment->resolveTexture.get());
        EXPECT_EQ(row.resolves ? depth->stencilResolveTexture : nullptr, stencilAttachment->resolveTexture.get());
        EXPECT_EQ(row.resolves ? MTLStoreActionMultisampleResolve : MTLStoreActionStore, depthAttachment->storeAction);
        EXPECT_EQ(row.stencilCleared, stencilAttachment->loadAction == MTLLoadActionClear);
        Resources().EndRenderPass(false);
    }

    // Deferred store actions are settled as the pass ends: both resolve.
    GetGraphicsCaps().metal.usesDeferredStoreActions = true;
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = true;
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    RenderSurfaceMetal* depth = Depth(4, 2);
    Resources().SetRenderTargets(Color(4), depth);
    Resources().BeforeDrawCall();
    kits::Ref<MTLRenderCommandEncoder> encoder(static_cast<MTLRenderCommandEncoder*>(Encoder().GetRenderEncoder()));
    ASSERT_TRUE(encoder);
    EXPECT_EQ(MTLStoreActionUnknown, encoder->passDescriptor()->depthAttachment()->storeAction);
    Resources().EndRenderPass(false);
    EXPECT_EQ(MTLStoreActionMultisampleResolve, encoder->passDescriptor()->depthAttachment()->storeAction);
    EXPECT_EQ(MTLStoreActionMultisampleResolve, encoder->passDescriptor()->stencilAttachment()->storeAction);
}

TEST_F(MetalSurfaces, TheSingleSampleHintIsRefusedOnABoundSurfaceAndClearedWhenItsPlaceIsTaken)
{
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = false;
    RenderSurfaceMetal* bound = Color(4);
    RenderSurfaceMetal* other = Color(4);
    RenderSurfaceMetal* depth = Depth(4, 1);
    Resources().SetRenderTargets(bound, depth);
    Resources().SetRenderSurfaceMSAAHint(bound, 4 | 1);
    EXPECT_EQ(1u, bound->msaaHint) << "a bound attachment cannot switch to single-sample";
    Resources().SetRenderSurfaceMSAAHint(depth, 4);
    EXPECT_EQ(0u, depth->msaaHint);
    Resources().SetRenderSurfaceMSAAHint(other, 4);
    EXPECT_EQ(4u, other->msaaHint);
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = true;
    Resources().SetRenderSurfaceMSAAHint(bound, 4);
    Resources().SetRenderSurfaceMSAAHint(depth, 4);
    EXPECT_EQ(4u, bound->msaaHint);
    Resources().SetRenderTargets(other, depth);
    EXPECT_EQ(4u, bound->msaaHint) << "a GPU that stores and resolves keeps the hints";

    // Without either resolve, a surface whose place another takes loses its hint.
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    Resources().SetRenderTargets(bound, depth);
    EXPECT_EQ(0u, other->msaaHint);
    EXPECT_EQ(4u, depth->msaaHint) << "the depth surface stayed";
    EXPECT_EQ(4u, bound->msaaHint);
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = true;
    Resources().SetRenderTargets(other, nullptr);
    EXPECT_EQ(4u, bound->msaaHint) << "a GPU that resolves depth keeps the hints";
    EXPECT_EQ(4u, depth->msaaHint);
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = false;
    Resources().SetRenderTargets(bound, depth);
    Resources().SetRenderTargets(other, nullptr);
    EXPECT_EQ(0u, bound->msaaHint);
    EXPECT_EQ(0u, depth->msaaHint);
}

TEST_F(MetalSurfaces, DiscardingASurfaceLoadsItAsDontCareAndStoresNoAttachmentShowingIt)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    RenderSurfaceMetal* discarded = Color(1);
    RenderSurfaceMetal* kept = Color(1);
    RenderSurfaceMetal* depth = Depth(1, 1);
    RenderTargetSetup setup;
    setup.InitSingle(discarded, depth);
    setup.colorCount = 2;
    setup.color[1] = kept;
    Resources().SetRenderTargets(setup);
    RenderSurfaceHandle handle{discarded};
    Resources().DiscardContents(handle);
    EXPECT_EQ(kRenderBufferLoadDontCare, discarded->loadAction);
    EXPECT_EQ(kRenderBufferStoreDontCare, Encoder().currentSetup.colorStoreAction[0]);
    EXPECT_EQ(kRenderBufferStoreStore, Encoder().currentSetup.colorStoreAction[1]);
    EXPECT_EQ(kRenderBufferStoreStore, Encoder().currentSetup.depthStoreAction);
    RenderSurfaceHandle depthHandle{depth};
    Resources().DiscardContents(depthHandle);
    Resources().BeforeDrawCall();
    MTLRenderCommandEncoder* encoder = static_cast<MTLRenderCommandEncoder*>(Encoder().GetRenderEncoder());
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ(MTLStoreActionDontCare, encoder->passDescriptor()->colorAttachment(0)->storeAction);
    EXPECT_EQ(MTLStoreActionStore, encoder->passDescriptor()->colorAttachment(1)->storeAction);
    EXPECT_EQ(MTLStoreActionDontCare, encoder->passDescriptor()->depthAttachment()->storeAction);
    Resources().EndRenderPass(false);
}

TEST_F(MetalSurfaces, APassOverAnAutoMipmappedSurfaceRegeneratesItsMipChain)
{
    RenderSurfaceMetal* automatic = Color(1, RenderSurfaceBase::kCreateMipmaps | RenderSurfaceBase::kAutoGenerateMips);
    RenderSurfaceMetal* manual = Color(1, RenderSurfaceBase::kCreateMipmaps);
    // Every 2 x 2 block of level 0 holds 0, 100, 200 and 100 in each channel: level 1 is 100.
    const uint8_t block[4] = {0, 100, 200, 100};
    uint8_t pixels[8 * 8 * 4];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            std::memset(pixels + (y * 8 + x) * 4, block[(x & 1) + 2 * (y & 1)], 4);
    for (RenderSurfaceMetal* surface : {automatic, manual})
    {
        ASSERT_GT(Tex(surface->texture)->mipmapLevelCount(), 1u);
        Tex(surface->texture)->replaceRegion(MTLRegionMake3D(0, 0, 0, 8, 8, 1), 0, 0, pixels, 8 * 4, 0);
        Resources().SetRenderTargets(surface, nullptr);
        Resources().BeforeDrawCall();
        Resources().EndRenderPass(true);
    }
    Encoder().CommitCommandBuffer(kMetalCommitWaitCompleted);
    Encoder().EnsureCommandBuffer();
    uint8_t texel[4] = {};
    Tex(automatic->texture)->getBytes(texel, 4 * 4, 0, MTLRegionMake3D(2, 1, 0, 1, 1, 1), 1, 0);
    EXPECT_EQ((std::vector<uint8_t>{100, 100, 100, 100}), std::vector<uint8_t>(texel, texel + 4));
    Tex(manual->texture)->getBytes(texel, 4 * 4, 0, MTLRegionMake3D(2, 1, 0, 1, 1, 1), 1, 0);
    EXPECT_NE(100, texel[0]) << "a chain the engine generates itself is left alone";
}

TEST_F(MetalSurfaces, ResolvingCopiesTheSourceByABlitOrTakesTheTextureItsPassResolvesInto)
{
    RenderSurfaceMetal* source = Color(4);
    RenderSurfaceMetal* destination = Color(1);
    Resources().SetRenderTargets(source, nullptr);
    Resources().BeforeDrawCall();
    // What the pass drew: 0.25, 0.6 and 0.75 of 255 round to 64, 153 and 191 (stored BGRA); the
    // pass's end resolves it.
    const float drawn[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    ApiMetal::ClearColor(source->texture, drawn);
    RenderSurfaceHandle from{source};
    RenderSurfaceHandle to{destination};
    Resources().ResolveColorSurface(from, to);
    EXPECT_FALSE(Encoder().IsInRenderEncoder());
    Encoder().CommitCommandBuffer(kMetalCommitWaitCompleted);
    Encoder().EnsureCommandBuffer();
    uint8_t texel[4] = {};
    Tex(destination->texture)->getBytes(texel, 8 * 4, 0, MTLRegionMake3D(5, 3, 0, 1, 1, 1), 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{191, 153, 64, 255}), std::vector<uint8_t>(texel, texel + 4));
    // A smaller destination takes the part that fits.
    RenderSurfaceMetal* smaller = Color(1, 0, 4);
    RenderSurfaceHandle toSmaller{smaller};
    Resources().ResolveColorSurface(from, toSmaller);
    Encoder().CommitCommandBuffer(kMetalCommitWaitCompleted);
    Encoder().EnsureCommandBuffer();
    Tex(smaller->texture)->getBytes(texel, 4 * 4, 0, MTLRegionMake3D(3, 3, 0, 1, 1, 1), 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{191, 153, 64, 255}), std::vector<uint8_t>(texel, texel + 4));

    // A source linked to a resolve surface hands over the texture its pass resolves into.
    RenderSurfaceMetal* linked = Color(4);
    RenderSurfaceMetal* target = Color(1);
    linked->resolveTarget = target;
    RenderSurfaceMetal* taker = Color(1);
    void* before = taker->texture;
    RenderSurfaceHandle linkedHandle{linked};
    RenderSurfaceHandle takerHandle{taker};
    Resources().ResolveColorSurface(linkedHandle, takerHandle);
    EXPECT_EQ(before, taker->texture) << "not an attachment of the pass: nothing happens";
    Resources().SetRenderTargets(linked, nullptr);
    Resources().BeforeDrawCall();
    Resources().ResolveColorSurface(linkedHandle, takerHandle);
    EXPECT_EQ(target->texture, taker->texture);
    EXPECT_EQ(target->texture, Entry(taker).texture);
    Resources().EndRenderPass(false);
}
TEST_F(MetalSurfaces, ADisplaySurfaceTakesTheShellsDescriptionAndAMemorylessOneIsNeitherLoadedNorStored)
{
    struct Row
    {
        int32_t samples;
        uint32_t flags;
        int32_t clampedSamples;
        uint8_t mipCount;
        bool discarded;
    };
    // 16 x 8 has a chain of 5 levels; a refused sample count becomes 4.
    const Row rows[] = {
        {1, 0, 1, 1, false},
        {3, RenderSurfaceBase::kMemoryless, 4, 1, true},
        {9, RenderSurfaceBase::kCreateMipmaps, 4, 5, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "samples " << row.samples << " flags " << row.flags);
        RenderSurfaceBase* surface = CreateDisplayRenderSurfaceMetal(true);
        surface->mipCount = 1;
        SetupDisplayRenderSurfaceMetal(surface, 16, 8, row.samples, true, kTexDim2D, 0, 80, row.flags);
        EXPECT_EQ(row.clampedSamples, surface->samples);
        EXPECT_EQ(RenderSurfaceBase::kDisplaySurface | row.flags, surface->flags);
        EXPECT_EQ(kTexDim2D, surface->dimension);
        EXPECT_EQ(16, surface->scaledWidth);
        EXPECT_EQ(8, surface->scaledHeight);
        EXPECT_EQ(row.mipCount, surface->mipCount);
        EXPECT_EQ(row.discarded ? kRenderBufferLoadDontCare : 0, surface->loadAction);
        EXPECT_EQ(row.discarded ? kRenderBufferStoreDontCare : 0, surface->storeAction);
        Resources().DeallocRenderSurface(surface);
    }
}
TEST_F(MetalSurfaces, ADestroyedSurfaceLeavesTheTargetsTheNextPassOpensOn)
{
    // Without either resolve the next target switch reads the previous targets' hints.
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = false;
    GetGraphicsCaps().metal.hasMultisampleDepthResolve = false;
    RenderSurfaceHandle color = Resources().CreateRenderColorSurface(Resources().CreateTextureID(), 8, 8, 4, 1, kTexDim2D, kFormatRGBA8_UNorm, 0);
    RenderSurfaceHandle depth = Resources().CreateRenderDepthSurface(Resources().CreateTextureID(), 8, 8, 4, 1, kTexDim2D, GraphicsFormat(2), 0);
    Resources().SetRenderTargets(color.object, depth.object);
    Resources().DestroyRenderSurface(color);
    Resources().DestroyRenderSurface(depth);
    EXPECT_EQ(nullptr, Encoder().currentSetup.color[0]);
    EXPECT_EQ(nullptr, Encoder().currentSetup.depth);
    RenderSurfaceMetal* next = Color(4);
    Resources().SetRenderTargets(next, nullptr);
    Resources().BeforeDrawCall();
    ASSERT_NE(nullptr, Encoder().GetRenderEncoder());
    Resources().EndRenderPass(false);
}
} // namespace
