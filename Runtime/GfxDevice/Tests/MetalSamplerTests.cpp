// The Metal device's samplers and texture bindings over the software Metal: IDs without a
// texture, slots rewritten only on change, the range calls a flush issues to an encoder, and the
// sampler states the six sampler bytes make.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/SamplersMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"

namespace
{
constexpr int32_t kFragment = 2;

class MetalSamplers : public metaltest::MetalFramesSetByTest
{
protected:
    void TearDown() override
    {
        for (TextureID id : m_IDs)
            Resources().DeleteTexture(id);
        metaltest::MetalFramesSetByTest::TearDown();
    }
    // A 2 x 2 RGBA32 texture with the sampler settings.
    TextureID Texture(int32_t filter = 1, int32_t wrapU = 0, int32_t wrapV = 0, int32_t wrapW = 0, int32_t anisotropy = 0, bool mips = false)
    {
        const TextureID id = Resources().CreateTextureID();
        m_IDs.push_back(id);
        const uint8_t bytes[16] = {};
        Resources().UploadTexture2D(id, kTexDim2D, bytes, 16, 2, 2, GetGraphicsFormat(kTexFormatRGBA32, false), 1, 0, 0);
        GfxTextureParams params;
        params.filter = filter;
        params.wrapU = wrapU;
        params.wrapV = wrapV;
        params.wrapW = wrapW;
        params.anisotropy = anisotropy;
        params.hasMips = mips;
        Resources().SetTextureParams(id, params);
        return id;
    }
    // The sampler state a texture's settings bind.
    MTLSamplerState* SamplerOf(TextureID id)
    {
        EXPECT_TRUE(SetTextureBindingMetal(m_Bindings, kFragment, 0, 0, -1, id));
        return static_cast<MTLSamplerState*>(m_Bindings.samplers[kFragment][0]);
    }

    TextureBindingsMetal m_Bindings;
    std::vector<TextureID> m_IDs;
};

TEST_F(MetalSamplers, IDZeroBindsNothingAndAnIDWithoutTextureBindsTheTransparentDefault)
{
    const TextureID id = Texture();
    ASSERT_TRUE(SetTextureBindingMetal(m_Bindings, kFragment, 0, 0, -1, id));
    void* bound = m_Bindings.textures[kFragment][0];
    void* sampler = m_Bindings.samplers[kFragment][0];
    EXPECT_FALSE(SetTextureBindingMetal(m_Bindings, kFragment, 0, 0, -1, 0));
    EXPECT_EQ(bound, m_Bindings.textures[kFragment][0]);
    EXPECT_EQ(sampler, m_Bindings.samplers[kFragment][0]);

    const TextureID missing = Resources().CreateTextureID();
    ASSERT_TRUE(SetTextureBindingMetal(m_Bindings, kFragment, 0, 0, -1, missing));
    MTLTexture* fallback = static_cast<MTLTexture*>(m_Bindings.textures[kFragment][0]);
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(static_cast<void*>(fallback), m_Bindings.defaultTexture);
    EXPECT_EQ(4u, fallback->width());
    EXPECT_EQ(4u, fallback->height());
    EXPECT_EQ(1u, fallback->mipmapLevelCount());
    EXPECT_EQ(MTLPixelFormatRGBA8Unorm, fallback->pixelFormat());
    std::vector<uint8_t> pixels(64, 0xFF);
    fallback->getBytes(pixels.data(), 16, 0, MTLRegionMake3D(0, 0, 0, 4, 4, 1), 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), pixels);
    const MTLSamplerDescriptor& point = static_cast<MTLSamplerState*>(m_Bindings.samplers[kFragment][0])->descriptor();
    EXPECT_EQ(MTLSamplerMinMagFilterNearest, point.minFilter);
    EXPECT_EQ(MTLSamplerMinMagFilterNearest, point.magFilter);
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, point.sAddressMode);
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, point.tAddressMode);
    EXPECT_EQ(MTLSamplerAddressModeClampToEdge, point.rAddressMode);
    EXPECT_EQ("Sampler_flt0_wrap111", point.label);
}

TEST_F(MetalSamplers, TheSameBindingTwiceMarksNothing)
{
    const TextureID id = Texture();
    SetTextureBindingMetal(m_Bindings, kFragment, 5, 2, -1, id);
    EXPECT_EQ(5, m_Bindings.textureRanges[kFragment].pendingLow);
    EXPECT_EQ(2, m_Bindings.samplerRanges[kFragment].pendingLow);
    m_Bindings.textureRanges[kFragment].ResetPending();
    m_Bindings.samplerRanges[kFragment].ResetPending();
    SetTextureBindingMetal(m_Bindings, kFragment, 5, 2, -1, id);
    EXPECT_EQ(-1, m_Bindings.textureRanges[kFragment].pendingLow);
    EXPECT_EQ(-1, m_Bindings.samplerRanges[kFragment].pendingLow);
    // Another texture with the same settings: the texture slot changes, the sampler stays.
    SetTextureBindingMetal(m_Bindings, kFragment, 5, 2, -1, Texture());
    EXPECT_EQ(5, m_Bindings.textureRanges[kFragment].pendingLow);
    EXPECT_EQ(-1, m_Bindings.samplerRanges[kFragment].pendingLow);
}

TEST_F(MetalSamplers, SlotsThreeAndSevenGoToTheEncoderAsOneRangeAndANewEncoderGetsThemAgain)
{
    const TextureID first = Texture(0);
    const TextureID second = Texture(2);
    OpenPassOnBackBuffer();
    const GfxTextureBinding bindings[] = {{first, 3, 3}, {second, 7, 7}};
    Device().SetTextures(kShaderFragment, 2, bindings);
    TextureBindingsMetal& state = Device().GetTextureBindings();
    EXPECT_EQ(-1, state.textureRanges[kFragment].pendingLow);
    EXPECT_EQ(3, state.textureRanges[kFragment].fullLow);
    EXPECT_EQ(7, state.textureRanges[kFragment].fullHigh);
    // Setting the same again issues nothing.
    Device().SetTextures(kShaderFragment, 2, bindings);
    Encoder().EndRenderEncoding();
    OpenPassOnBackBuffer();
    Encoder().EndRenderEncoding();

    struct Call
    {
        const char* call;
        size_t count;
    };
    for (const Call& c : {Call{"setFragmentTextures:withRange:", 2}, Call{"setFragmentSamplerStates:withRange:", 2}, Call{"setFragmentTexture:atIndex:", 0}})
    {
        SCOPED_TRACE(c.call);
        const std::vector<const kits::metal::CommandRecord*> calls = kits::metal::CommandLog(Current(), c.call);
        ASSERT_EQ(c.count, calls.size()) << "one by SetTextures, one by the second encoder";
        for (const kits::metal::CommandRecord* record : calls)
        {
            EXPECT_EQ((std::vector<NSUInteger>{3, 5}), record->values);
            ASSERT_EQ(5u, record->objects.size());
            EXPECT_NE(nullptr, record->objects[0].get());
            EXPECT_EQ(nullptr, record->objects[1].get());
            EXPECT_NE(nullptr, record->objects[4].get());
        }
    }
    EXPECT_EQ(GetTextureIdEntryMetal(first)->texture, static_cast<void*>(kits::metal::CommandLog(Current(), "setFragmentTextures:withRange:")[0]->objects[0].get()));
}

TEST_F(MetalSamplers, TheSamplerSettingsMakeTheDescriptor)
{
    struct Case
    {
        int32_t filter, wrapU, wrapV, wrapW, anisotropy;
        MTLSamplerMinMagFilter minMag;
        MTLSamplerMipFilter mip;
        MTLSamplerAddressMode s, t, r;
        NSUInteger maxAnisotropy;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, 1, 2, 0, MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterNearest, MTLSamplerAddressModeRepeat, MTLSamplerAddressModeClampToEdge,
         MTLSamplerAddressModeMirrorRepeat, 1, "Sampler_flt0_wrap012"},
        {1, 3, 3, 0, 8, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNearest, MTLSamplerAddressModeMirrorRepeat, MTLSamplerAddressModeMirrorRepeat,
         MTLSamplerAddressModeRepeat, 8, "Sampler_flt1_wrap330"},
        {2, 1, 1, 1, 32, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterLinear, MTLSamplerAddressModeClampToEdge, MTLSamplerAddressModeClampToEdge,
         MTLSamplerAddressModeClampToEdge, 16, "Sampler_flt2_wrap111"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MTLSamplerState* sampler = SamplerOf(Texture(c.filter, c.wrapU, c.wrapV, c.wrapW, c.anisotropy));
        ASSERT_NE(nullptr, sampler);
        const MTLSamplerDescriptor& d = sampler->descriptor();
        EXPECT_EQ(c.minMag, d.minFilter);
        EXPECT_EQ(c.minMag, d.magFilter);
        EXPECT_EQ(c.mip, d.mipFilter);
        EXPECT_EQ(c.s, d.sAddressMode);
        EXPECT_EQ(c.t, d.tAddressMode);
        EXPECT_EQ(c.r, d.rAddressMode);
        EXPECT_EQ(c.maxAnisotropy, d.maxAnisotropy);
        EXPECT_EQ(c.label, d.label);
    }
}

TEST_F(MetalSamplers, TexturesShareASamplerUnlessTheirSixBytesDifferEvenOnlyInTheMipsFlag)
{
    MTLSamplerState* plain = SamplerOf(Texture(1, 0, 0, 0, 0, false));
    MTLSamplerState* same = SamplerOf(Texture(1, 0, 0, 0, 0, false));
    MTLSamplerState* mipped = SamplerOf(Texture(1, 0, 0, 0, 0, true));
    EXPECT_EQ(plain, same);
    EXPECT_NE(plain, mipped);
    EXPECT_EQ(plain->label(), mipped->label());
    EXPECT_EQ(plain->descriptor().mipFilter, mipped->descriptor().mipFilter);
    EXPECT_EQ(2u, m_Bindings.samplerCache.size());
}
} // namespace
