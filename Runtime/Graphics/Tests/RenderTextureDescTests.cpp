// Render-texture descriptors on the recording device: the defaults of a new texture, the
// normalisation, the checks against the device with their texts, the creation's sample count
// and surfaces, the setters' refusals once created, and the memory estimate.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class RenderTextureDescTest : public texturetest::RenderTextureTest
{
protected:
    RenderTexture* Make(const RenderTextureDesc& desc) { return NewRenderTexture(desc); }
    static RenderTextureDesc Desc(int32_t width, int32_t height)
    {
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        return desc;
    }

    texturetest::TextureDeviceScope m_Device;
};
using RenderTextureCreate = RenderTextureDescTest;

// With compute shaders registered too.
class RenderTextureCompute : public RenderTextureDescTest
{
protected:
    static void SetUpTestSuite()
    {
        static const TestModules kModules = {.modules = {"Graphics", "Misc", "Shaders"}};
        SetUpTestModules(kModules);
        Texture::InitializeClass();
    }
};
} // namespace

TEST_F(RenderTextureDescTest, ANewTextureHasTheDefaultDescriptor)
{
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    m_Textures.push_back(texture);
    const RenderTextureDesc& desc = texture->GetRenderTextureDesc();
    EXPECT_EQ(256, desc.width);
    EXPECT_EQ(256, desc.height);
    EXPECT_EQ(1, desc.antiAliasing);
    EXPECT_EQ(1, desc.volumeDepth);
    EXPECT_EQ(0, desc.colorFormat);
    EXPECT_EQ(2, desc.depthFormat);
    EXPECT_EQ(2, desc.dimension);
    EXPECT_EQ(2, desc.samplerUsage);
    EXPECT_EQ(0x82u, desc.flags);
    EXPECT_EQ(0u, desc.memoryless);
    for (int32_t wrap : {texture->GetSettings().m_WrapU, texture->GetSettings().m_WrapV, texture->GetSettings().m_WrapW})
        EXPECT_EQ(kTexWrapClamp, wrap);
}

TEST_F(RenderTextureDescTest, NormalisationKeepsSizesSamplesAndCubesInRange)
{
    RenderTextureDesc desc = Desc(0, -5);
    desc.volumeDepth = -1;
    desc.antiAliasing = 64;
    desc.colorFormat = 1;
    desc.flags |= kRTFlagMipMap;
    NormalizeRenderTextureDesc(desc);
    EXPECT_EQ(1, desc.width);
    EXPECT_EQ(1, desc.height);
    EXPECT_EQ(1, desc.volumeDepth);
    EXPECT_EQ(32, desc.antiAliasing);
    EXPECT_EQ(0u, desc.flags & kRTFlagMipMap) << "depth formats have no mips";
    RenderTextureDesc cube = Desc(256, 128);
    cube.dimension = kTexDimCUBE;
    NormalizeRenderTextureDesc(cube);
    EXPECT_EQ(256, cube.height);
}

TEST_F(RenderTextureDescTest, ValidationRefusesWithTheDevicesReasons)
{
    struct Case
    {
        const char* what;
        RenderTextureDesc desc;
        void (*caps)(GraphicsCaps&);
        bool valid;
        const char* message; // null: nothing logged
    };
    RenderTextureDesc cube = Desc(256, 128);
    cube.dimension = kTexDimCUBE;
    RenderTextureDesc rgba16 = Desc(64, 64);
    rgba16.colorFormat = kRTFormatRGBA64;
    RenderTextureDesc volumeWithDepth = Desc(16, 16);
    volumeWithDepth.dimension = kTexDim3D;
    volumeWithDepth.depthFormat = 1;
    RenderTextureDesc randomMemoryless = Desc(16, 16);
    randomMemoryless.flags |= kRTFlagRandomWrite;
    randomMemoryless.memoryless = kRTMemorylessColor;
    const Case cases[] = {
        {"zero width", Desc(0, 16), nullptr, false, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube not square", cube, nullptr, false, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"large power of two", Desc(8192, 8192), [](GraphicsCaps& caps) { caps.maxRenderTextureSize = 2048; }, true, nullptr},
        {"large otherwise", Desc(3000, 100), [](GraphicsCaps& caps) { caps.maxRenderTextureSize = 2048; }, false,
            "RenderTexture.Create failed: requested size is too large."},
        {"tiny device", Desc(8, 8), [](GraphicsCaps& caps) { caps.maxRenderTextureSize = 2; }, false,
            "RenderTexture.Create failed: maxRenderTextureSize(2) is too small"},
        {"unsupported format", rgba16, [](GraphicsCaps& caps) { caps.formatUsages[kFormatRGBA16_UNorm] &= ~(1u << kFormatUsageRender); }, false,
            "RenderTexture.Create failed: format unsupported - RGBA16 UNorm (10)."},
        {"no npot", Desc(100, 64), [](GraphicsCaps& caps) { caps.npotSupport = 0; }, false, "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"no arrays", [] { RenderTextureDesc d = Desc(16, 16); d.dimension = kTexDim2DArray; return d; }(),
            [](GraphicsCaps& caps) { caps.has2DArrayTextures = false; }, false, "RenderTexture.Create failed: 2DArray textures are not supported."},
        {"volume with depth", volumeWithDepth, [](GraphicsCaps& caps) { caps.hasRenderToSlices = true; }, false,
            "RenderTexture.Create failed: 3D textures with depth are not supported."},
        {"random write memoryless", randomMemoryless, nullptr, true,
            "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding RenderTextureMemoryles.Color."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsCaps saved = m_Device.caps;
        if (c.caps != nullptr)
            c.caps(m_Device.caps);
        RenderTextureDesc desc = c.desc;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(c.valid, ValidateRenderTextureDesc(desc, 7));
        if (c.message == nullptr)
            EXPECT_TRUE(log.Entries().empty());
        else
        {
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(c.message, log.Entries()[0].message);
            EXPECT_EQ(7, log.Entries()[0].instanceID);
        }
        m_Device.caps = saved;
    }
}

TEST_F(RenderTextureDescTest, ValidationShrinksAndAdjustsWhatHasAFallback)
{
    m_Device.caps.maxRenderTextureSize = 2048;
    RenderTextureDesc large = Desc(8192, 8192);
    ASSERT_TRUE(ValidateRenderTextureDesc(large, 0));
    EXPECT_EQ(2048, large.width);
    EXPECT_EQ(2048, large.height);

    RenderTextureDesc random = Desc(16, 16);
    random.flags |= kRTFlagRandomWrite;
    random.memoryless = kRTMemorylessColor | kRTMemorylessDepth;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(ValidateRenderTextureDesc(random, 0));
    EXPECT_EQ(uint32_t(kRTMemorylessDepth), random.memoryless);

    m_Device.caps.hasDepthTextures = true;
    RenderTextureDesc depth = Desc(16, 16);
    depth.colorFormat = kRTFormatDepth;
    depth.depthFormat = 0;
    log.Clear();
    ASSERT_TRUE(ValidateRenderTextureDesc(depth, 0));
    EXPECT_EQ(1, depth.depthFormat);
    EXPECT_EQ(std::vector<std::string>{"RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer."},
        log.Messages());

    RenderTextureDesc shadow = Desc(16, 16);
    shadow.colorFormat = kRTFormatShadowmap;
    ASSERT_TRUE(ValidateRenderTextureDesc(shadow, 0));
    EXPECT_EQ(0, shadow.samplerUsage);
}

TEST_F(RenderTextureDescTest, TheMemoryEstimateCountsColourDepthMipsAndSamples)
{
    struct Case
    {
        uint32_t extraFlags;
        int32_t samples;
        int64_t expected;
    };
    const Case cases[] = {
        {0, 1, 262144 + 262144},
        {kRTFlagMipMap, 1, 262144 + 87381 + 262144},
        {0, 4, 4 * 524288 + 262144}, // with the resolve surface
    };
    m_Device.caps.hasMSAARenderTextures = true;
    m_Device.caps.formatUsages[kFormatRGBA8_UNorm] |= 1u << kFormatUsageMSAA4;
    m_Device.caps.formatUsages[kFormatD24_UNorm_S8_UInt] |= (1u << kFormatUsageMSAA4) | (1u << kFormatUsageRender);
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(256, 256);
        desc.flags |= c.extraFlags;
        desc.antiAliasing = c.samples;
        RenderTexture* texture = Make(desc);
        EXPECT_EQ(0, texture->GetRuntimeMemorySize()) << "nothing until created";
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.expected, texture->GetRuntimeMemorySize());
        EXPECT_EQ(uint64_t(c.expected), m_Device.device.GetFrameStats().renderTextureBytes);
        texture->Release();
        EXPECT_EQ(0u, m_Device.device.GetFrameStats().renderTextureBytes);
    }
}

TEST_F(RenderTextureCreate, TheSampleCountIsTheLargestBothFormatsRender)
{
    m_Device.caps.hasMSAARenderTextures = true;
    m_Device.caps.formatUsages[kFormatD24_UNorm_S8_UInt] |= 1u << kFormatUsageRender;
    for (GraphicsFormat format : {kFormatRGBA8_UNorm, kFormatD24_UNorm_S8_UInt})
        m_Device.caps.formatUsages[format] |= (1u << kFormatUsageMSAA2) | (1u << kFormatUsageMSAA4);
    struct Case
    {
        int32_t requested;
        int32_t depthFormat;
        int32_t expected;
    };
    const Case cases[] = {{8, 2, 4}, {8, 0, 8}, {16, 2, 16}, {1, 2, 1}};
    for (const Case& c : cases)
    {
        RenderTextureDesc desc = Desc(32, 32);
        desc.antiAliasing = c.requested;
        desc.depthFormat = c.depthFormat;
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.expected, texture->GetColorSurface()->samples) << c.requested << " with depth " << c.depthFormat;
    }
}

TEST_F(RenderTextureCreate, SettersRefuseOnceCreatedWithTheirOwnText)
{
    RenderTexture* texture = Make(Desc(32, 32));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(texture->SetColorFormat(kRTFormatRGBAHalf));
    EXPECT_TRUE(texture->SetAntiAliasing(2));
    EXPECT_FALSE(texture->SetDimension(7));
    EXPECT_EQ(std::vector<std::string>{"Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"}, log.Messages());
    texture->SetColorFormat(0);
    texture->SetAntiAliasing(1);
    ASSERT_TRUE(texture->Create());
    log.Clear();
    struct Case
    {
        bool (*set)(RenderTexture&);
        const char* message; // null: refused silently (unchanged value)
    };
    const Case cases[] = {
        {[](RenderTexture& t) { return t.SetColorFormat(0); }, "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetAntiAliasing(1); }, nullptr},
        {[](RenderTexture& t) { return t.SetAntiAliasing(4); }, "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetWidth(32); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetDepthFormat(1); }, "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetMipMap(true); }, "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetSRGBReadWrite(true); }, "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetDimension(kTexDimCUBE); }, "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { return t.SetVolumeDepth(4); }, "Setting volume depth of already created render texture is not supported!"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        const bool accepted = c.set(*texture);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        EXPECT_FALSE(accepted) << c.message;
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(texture->GetInstanceID(), log.Entries()[0].instanceID);
    }
    log.Clear();
    RenderTextureDesc other = Desc(64, 64);
    texture->SetRenderTextureDesc(other);
    EXPECT_EQ(std::vector<std::string>{"Setting render texture desc of already created render texture is not supported!"}, log.Messages());
    EXPECT_EQ(32, texture->GetWidth());
}

TEST_F(RenderTextureCreate, ANativeDepthTextureHasItsIDOnTheDepthSurface)
{
    m_Device.caps.hasDepthTextures = true;
    RenderTextureDesc desc = Desc(32, 32);
    desc.colorFormat = kRTFormatDepth;
    RenderTexture* texture = Make(desc);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(0u, texture->GetColorSurface()->textureID);
    EXPECT_NE(0u, texture->GetColorSurface()->flags & RenderSurfaceBase::kDisplaySurface) << "a placeholder";
    EXPECT_EQ(texture->GetTextureID(), TextureID(texture->GetDepthSurface()->textureID));
}

TEST_F(RenderTextureCompute, AMemorylessTextureIsNeverBoundToAComputeKernel)
{
    m_Device.caps.shaderCaps |= 1u << 14;
    ComputeShader* shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
    shader->SetName("Test");
    ComputeShaderVariant& variant = shader->GetVariants().push_back();
    variant.targetRenderer = int32_t(m_Device.device.GetRenderer());
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.push_back();
    kernel.name = FastPropertyName("Main");
    ComputeShaderResource& input = kernel.textures.push_back();
    input.name = FastPropertyName("_Input");
    shader->CreateKernels(m_Device.device);
    RenderTextureDesc memorylessDesc = Desc(16, 16);
    memorylessDesc.memoryless = kRTMemorylessColor;
    RenderTexture* memoryless = Make(memorylessDesc);
    RenderTexture* stored = Make(Desc(16, 16));
    ASSERT_TRUE(memoryless->Create());
    ASSERT_TRUE(stored->Create());
    ASSERT_TRUE(memoryless->IsMemoryless());

    EXPECT_EQ(1, shader->SetTextureParam(0, FastPropertyName("_Input"), memoryless->GetTextureID(), kTexDim2D, 0, 0, false));
    EXPECT_EQ(0u, shader->GetKernel(0)->textureIds[0]) << "nothing bound";
    {
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        EXPECT_EQ(0, shader->Dispatch(m_Device.device, 0, 1, 1, 1));
        EXPECT_TRUE(log.Contains("Compute shader (Test): Property (_Input) at kernel index (0) is not set")) << "nor taken from a sheet";
    }
    EXPECT_EQ(1, shader->SetTextureParam(0, FastPropertyName("_Input"), stored->GetTextureID(), kTexDim2D, 0, 0, false));
    EXPECT_EQ(stored->GetTextureID(), shader->GetKernel(0)->textureIds[0]);
    shader->ReleaseKernels(m_Device.device);
    DestroySingleObject(shader);
}

TEST_F(RenderTextureCreate, TheStoredFormIsTheFieldTableWithFiveFlagBits)
{
    RenderTextureDesc desc = Desc(48, 24);
    desc.antiAliasing = 2;
    desc.colorFormat = kRTFormatRGBAHalf;
    desc.depthFormat = 1;
    desc.dimension = kTexDim2DArray;
    desc.volumeDepth = 3;
    desc.flags = kRTFlagMipMap | kRTFlagSRGB | kRTFlagAllowVerticalFlip;
    RenderTexture* written = Make(desc);
    ASSERT_TRUE(written->SetBindMS(true));
    const transfertest::Bytes bytes = transfertest::Write(*written);
    // After the texture's own fields: five ints, five bools, alignment, the sampler settings,
    // dimension and volume depth.
    const auto tail = [](int32_t width, int32_t height, uint8_t mip, uint8_t generate, uint8_t srgb, uint8_t scale, uint8_t bindMS) {
        transfertest::ByteLayout layout;
        layout.Put<int32_t>(width).Put<int32_t>(height).Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(kRTFormatRGBAHalf);
        layout.Put<uint8_t>(mip).Put<uint8_t>(generate).Put<uint8_t>(srgb).Put<uint8_t>(scale).Put<uint8_t>(bindMS).Pad(3);
        layout.Put<int32_t>(kTexFilterBilinear).Put<int32_t>(1).Put<float>(0.0f).Put<int32_t>(kTexWrapClamp).Put<int32_t>(kTexWrapClamp).Put<int32_t>(kTexWrapClamp);
        layout.Put<int32_t>(kTexDim2DArray).Put<int32_t>(3);
        return layout.Bytes();
    };
    const std::vector<uint8_t> expected = tail(48, 24, 1, 0, 1, 0, 1);
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes.end() - expected.size(), bytes.end()));

    // Read back from bytes laid out by hand: the five bits are set or cleared, the others stay.
    std::vector<uint8_t> stored(bytes.begin(), bytes.end() - expected.size());
    const std::vector<uint8_t> handTail = tail(40, 20, 0, 1, 0, 1, 0);
    stored.insert(stored.end(), handTail.begin(), handTail.end());
    RenderTexture* read = Make(Desc(1, 1));
    read->SetCreationFlags(kRTFlagRandomWrite | kRTFlagMipMap | kRTFlagBindMS);
    transfertest::ReadLayout(stored, *read);
    const RenderTextureDesc& got = read->GetRenderTextureDesc();
    EXPECT_EQ(40, got.width);
    EXPECT_EQ(20, got.height);
    EXPECT_EQ(2, got.antiAliasing);
    EXPECT_EQ(kRTFormatRGBAHalf, got.colorFormat);
    EXPECT_EQ(1, got.depthFormat);
    EXPECT_EQ(kTexDim2DArray, got.dimension);
    EXPECT_EQ(3, got.volumeDepth);
    EXPECT_EQ(kRTFlagAutoGenerateMips | kRTFlagDynamicallyScalable | kRTFlagRandomWrite, got.flags);
}

TEST_F(RenderTextureCreate, ADescriptorsRefusedValuesKeepTheTexturesOwn)
{
    RenderTextureDesc hostile = Desc(32, 32);
    hostile.colorFormat = 99;
    hostile.depthFormat = -1;
    hostile.dimension = 42;
    hostile.antiAliasing = 0;
    LogCollector log(LogCollector::kQuietConsole);
    RenderTexture* texture = Make(hostile);
    EXPECT_EQ((std::vector<std::string>{"Invalid RenderTextureFormat!", "Invalid DepthBufferFormat!", "Invalid antiAliasing value (must be at least 1)",
                  "Setting unsupported RenderTexture dimension 42 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"}),
        log.Messages());
    const RenderTextureDesc& kept = texture->GetRenderTextureDesc();
    EXPECT_EQ(0, kept.colorFormat);
    EXPECT_EQ(2, kept.depthFormat);
    EXPECT_EQ(kTexDim2D, kept.dimension);
    EXPECT_EQ(1, kept.antiAliasing);
    EXPECT_TRUE(texture->Create());
}

TEST_F(RenderTextureCreate, SampleableDepthHasTheSecondTextureID)
{
    RenderTextureDesc desc = Desc(32, 32);
    desc.flags |= kRTFlagSampleableDepth;
    RenderTexture* texture = Make(desc);
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->DepthHasOwnTextureID());
    EXPECT_NE(0u, texture->GetSecondaryTextureID());
    EXPECT_NE(texture->GetTextureID(), texture->GetSecondaryTextureID());
    EXPECT_EQ(texture->GetSecondaryTextureID(), TextureID(texture->GetDepthSurface()->textureID));
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetSecondaryTextureID()));
    RenderTexture* plain = Make(Desc(32, 32));
    ASSERT_TRUE(plain->Create());
    EXPECT_EQ(0u, plain->GetDepthSurface()->textureID);
}

TEST_F(RenderTextureCreate, ADeviceThatSamplesRenderTextureDepthGivesItTheSecondIDWhereShadersCanBindIt)
{
    m_Device.caps.hasSampleableRenderTextureDepth = true;
    m_Device.caps.hasMSAARenderTextures = true;
    m_Device.caps.has2DArrayTextures = true;
    m_Device.caps.gles.hasMultisampleTextureArrays = true;
    m_Device.caps.formatUsages[kFormatD24_UNorm_S8_UInt] |= 1u << kFormatUsageRender;
    for (GraphicsFormat format : {kFormatRGBA8_UNorm, kFormatD24_UNorm_S8_UInt})
        m_Device.caps.formatUsages[format] |= 1u << kFormatUsageMSAA4;
    struct Case
    {
        int32_t dimension, samples, depthFormat, bindingUsage;
        bool autoResolve, ownID;
    };
    const Case cases[] = {
        {kTexDim2D, 1, 2, 0, false, true},
        {kTexDim2D, 1, 0, 0, false, false},      // no depth buffer
        {kTexDim2D, 4, 2, 0, true, false},       // multisampled 2D
        {kTexDimCUBE, 1, 2, 0, false, false},    // not a 2D target
        {kTexDim2DArray, 1, 2, 0, false, true},
        {kTexDim2DArray, 4, 2, 1, true, true},   // resolves by itself and is bound
        {kTexDim2DArray, 4, 2, 0, true, false},  // not bound
        {kTexDim2DArray, 4, 2, 1, false, false}, // resolved into a texture of its own
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << ", " << c.samples << " samples, depth " << c.depthFormat << ", binding "
                                        << c.bindingUsage << (c.autoResolve ? ", auto-resolving" : ""));
        m_Device.caps.hasAutoResolveMSAA = c.autoResolve;
        RenderTextureDesc desc = Desc(32, 32);
        desc.dimension = c.dimension;
        desc.volumeDepth = c.dimension == kTexDim2DArray ? 2 : 1;
        desc.antiAliasing = c.samples;
        desc.depthFormat = c.depthFormat;
        desc.bindingUsage = c.bindingUsage;
        RenderTexture* texture = Make(desc);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.ownID, texture->DepthHasOwnTextureID());
        EXPECT_EQ(c.ownID ? texture->GetSecondaryTextureID() : 0u, TextureID(texture->GetDepthSurface()->textureID));
    }
}

TEST_F(RenderTextureDescTest, AScalableTextureReportsItsScaledSizeRoundedUp)
{
    RenderTextureDesc desc = Desc(101, 50);
    desc.flags |= kRTFlagDynamicallyScalable;
    RenderTexture* scalable = Make(desc);
    RenderTexture* fixed = Make(Desc(101, 50));
    ScalableBufferManager& manager = GetScalableBufferManager();
    const float width = manager.GetWidthScaleFactor(), height = manager.GetHeightScaleFactor();
    manager.SetScaleFactorsForTesting(0.5f, 0.25f);
    m_Device.caps.hasDynamicResolution = false;
    EXPECT_EQ(101, scalable->GetScaledWidth()) << "no dynamic resolution on the device";
    m_Device.caps.hasDynamicResolution = true;
    EXPECT_EQ(51, scalable->GetScaledWidth());
    EXPECT_EQ(13, scalable->GetScaledHeight());
    EXPECT_EQ(101, fixed->GetScaledWidth());
    manager.SetScaleFactorsForTesting(width, height);
}
