// The software GPU's rasteriser over pipelines made from Metal text, each pixel checked against
// values worked out by hand: the blend states the engine's shaders use (premultiplied and
// straight alpha) and the others, pixel centres on a shared edge drawn once, culling, write
// masks, triangles drawn as lines (wireframe), sRGB and half-float targets, multisampled passes
// resolving as they end, levels of detail from the coordinates' steps, and instanced draws.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Metal/Metal.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
// Clip-space x, y and an RGBA colour per vertex; the fragment returns the colour.
const char kColourSource[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                             "struct In { float2 position [[attribute(0)]]; float4 color [[attribute(1)]]; };\n"
                             "struct Out { float4 position [[position]]; float4 color; };\n"
                             "vertex Out vmain(In in [[stage_in]], uint instance [[instance_id]]) { Out out; out.position = float4(in.position.x + float(instance) * 0.5, in.position.y, 0.5, 1); "
                             "out.color = in.color; return out; }\n"
                             "fragment float4 fmain(Out in [[stage_in]]) { return in.color; }\n";
// Position and texture coordinate; the fragment samples texture 0 with sampler 0.
const char kTextureSource[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                              "struct In { float2 position [[attribute(0)]]; float4 uv [[attribute(1)]]; };\n"
                              "struct Out { float4 position [[position]]; float2 uv; };\n"
                              "vertex Out vmain(In in [[stage_in]]) { Out out; out.position = float4(in.position, 0.5, 1); out.uv = in.uv.xy; return out; }\n"
                              "fragment half4 fmain(Out in [[stage_in]], texture2d<half> t [[texture(0)]], sampler s [[sampler(0)]]) { return t.sample(s, in.uv); }\n";

struct Vertex
{
    float x, y;
    float color[4];
};

// Colour attachment 0's blending: factors and operation for colour and alpha alike.
struct Blend
{
    bool enabled = false;
    NSUInteger source = MTLBlendFactorOne, destination = MTLBlendFactorZero, operation = MTLBlendOperationAdd;
    NSUInteger writeMask = 0xF;
};

class KitsMetalRaster : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::GetConfig().softMetal = true;
        m_Device = kits::Adopt(MTLCreateSystemDefaultDevice());
        ASSERT_TRUE(m_Device);
        m_Queue = m_Device->newCommandQueue();
    }

    kits::Ref<MTLTexture> Target(MTLPixelFormat format, NSUInteger size, NSUInteger samples = 1, NSUInteger levels = 1)
    {
        kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, size, size, levels > 1);
        descriptor->mipmapLevelCount = levels;
        descriptor->sampleCount = samples;
        descriptor->textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
        descriptor->usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        return m_Device->newTextureWithDescriptor(descriptor.get());
    }

    // A pipeline of the source's vmain and fmain over two float attributes at buffer 0: position
    // (float2) and colour or texture coordinate (float4), blended as given.
    kits::Ref<MTLRenderPipelineState> Pipeline(const char* source, MTLPixelFormat format, const Blend& blend = Blend())
    {
        kits::Ref<NSError> error;
        kits::Ref<MTLLibrary> library = m_Device->newLibraryWithSource(source, nullptr, &error);
        EXPECT_TRUE(library);
        kits::Ref<MTLRenderPipelineDescriptor> descriptor = kits::New<MTLRenderPipelineDescriptor>();
        descriptor->vertexFunction = library->newFunctionWithName("vmain");
        descriptor->fragmentFunction = library->newFunctionWithName("fmain");
        kits::Ref<MTLVertexDescriptor> layout = MTLVertexDescriptor::vertexDescriptor();
        layout->attributes[0] = {29, 0, 0};
        layout->attributes[1] = {31, 8, 0};
        layout->layouts[0].stride = sizeof(Vertex);
        descriptor->vertexDescriptor = layout;
        kits::Ref<MTLRenderPipelineColorAttachmentDescriptor> attachment = kits::New<MTLRenderPipelineColorAttachmentDescriptor>();
        attachment->pixelFormat = format;
        attachment->blendingEnabled = blend.enabled;
        attachment->sourceRGBBlendFactor = attachment->sourceAlphaBlendFactor = blend.source;
        attachment->destinationRGBBlendFactor = attachment->destinationAlphaBlendFactor = blend.destination;
        attachment->rgbBlendOperation = attachment->alphaBlendOperation = blend.operation;
        attachment->writeMask = blend.writeMask;
        descriptor->setColorAttachment(0, attachment.get());
        kits::Ref<MTLRenderPipelineState> pipeline = m_Device->newRenderPipelineStateWithDescriptor(descriptor.get(), &error);
        EXPECT_TRUE(pipeline);
        return pipeline;
    }

    // Draws the triangles into the target (cleared first when asked), one command buffer.
    void Draw(MTLTexture* target, const kits::Ref<MTLRenderPipelineState>& pipeline, const std::vector<Vertex>& vertices, const float* clear,
              std::function<void(MTLRenderCommandEncoder&)> set = nullptr, MTLTexture* resolve = nullptr, NSUInteger instances = 1)
    {
        kits::Ref<MTLRenderPassDescriptor> pass = kits::New<MTLRenderPassDescriptor>();
        MTLRenderPassColorAttachmentDescriptor* color = pass->colorAttachment(0);
        color->texture = target;
        color->resolveTexture = resolve;
        color->loadAction = clear != nullptr ? MTLLoadActionClear : MTLLoadActionLoad;
        if (clear != nullptr)
            color->clearColor = MTLClearColor{clear[0], clear[1], clear[2], clear[3]};
        color->storeAction = resolve != nullptr ? MTLStoreActionMultisampleResolve : MTLStoreActionStore;
        kits::Ref<MTLBuffer> buffer = m_Device->newBufferWithLength(vertices.size() * sizeof(Vertex), 0);
        std::memcpy(buffer->contents(), vertices.data(), vertices.size() * sizeof(Vertex));
        kits::Ref<MTLCommandBuffer> commands = m_Queue->commandBuffer();
        kits::Ref<MTLRenderCommandEncoder> encoder = commands->renderCommandEncoderWithDescriptor(pass.get());
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setVertexBuffer(buffer.get(), 0, 0);
        if (set)
            set(*encoder);
        if (instances == 1)
            encoder->drawPrimitives(3, 0, vertices.size());
        else
            encoder->drawPrimitives(3, 0, vertices.size(), instances);
        encoder->endEncoding();
        commands->commit();
        commands->waitUntilCompleted();
    }

    static std::vector<Vertex> Quad(float left, float bottom, float right, float top, const float color[4])
    {
        const auto at = [&](float x, float y) { return Vertex{x, y, {color[0], color[1], color[2], color[3]}}; };
        return {at(left, bottom), at(left, top), at(right, top), at(right, top), at(right, bottom), at(left, bottom)};
    }

    static uint32_t Pixel(const MTLTexture* texture, NSUInteger x, NSUInteger y) { return texture->pixelRGBA(x, y); }

    kits::Ref<MTLDevice> m_Device;
    kits::Ref<MTLCommandQueue> m_Queue;
};

Blend Blending(NSUInteger source, NSUInteger destination, NSUInteger operation = MTLBlendOperationAdd)
{
    Blend blend;
    blend.enabled = true;
    blend.source = source;
    blend.destination = destination;
    blend.operation = operation;
    return blend;
}

TEST_F(KitsMetalRaster, TheEnginesBlendStatesMixOverWhatThePassHolds)
{
    // Over (0.2, 0.4, 0.6, 1) a colour (0.8, 0.6, 0.4) at alpha 0.5. Straight alpha (source alpha,
    // one minus source alpha, for alpha too): c 0.5 + d 0.5 = (0.5, 0.5, 0.5), 128 of 255, alpha
    // 0.5 x 0.5 + 1 x 0.5 = 0.75, 191. Premultiplied (one, one minus source alpha) with the
    // colour premultiplied to (0.4, 0.3, 0.2): (0.5, 0.5, 0.5) as well; additive (one, one)
    // saturates; a minimum ignores the factors.
    struct Case
    {
        const char* name;
        Blend blend;
        float color[4];
        uint32_t expected;
    };
    const Case cases[] = {
        {"straight alpha", Blending(MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha), {0.8f, 0.6f, 0.4f, 0.5f}, 0x808080BFu},
        {"premultiplied", Blending(MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha), {0.4f, 0.3f, 0.2f, 0.5f}, 0x808080FFu},
        {"additive", Blending(MTLBlendFactorOne, MTLBlendFactorOne), {0.8f, 0.6f, 0.4f, 0.5f}, 0xFFFFFFFFu},
        {"minimum", Blending(MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendOperationMin), {0.8f, 0.6f, 0.4f, 0.5f}, 0x33666680u},
        {"no blending", Blend(), {0.8f, 0.6f, 0.4f, 0.5f}, 0xCC996680u},
    };
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kits::Ref<MTLTexture> target = Target(MTLPixelFormatBGRA8Unorm, 8);
        Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatBGRA8Unorm, c.blend), Quad(-1, -1, 1, 1, c.color), clear);
        for (NSUInteger at : {NSUInteger(0), NSUInteger(3), NSUInteger(7)})
            EXPECT_EQ(c.expected, Pixel(target.get(), at, at)) << std::hex << Pixel(target.get(), at, at);
    }
}

TEST_F(KitsMetalRaster, PixelCentresOnASharedEdgeAreDrawnOnceAndOnlyInsideTheTriangles)
{
    // Two triangles of a quad over an 8 x 8 target, at half alpha added to black: a pixel drawn
    // twice would be 255. The quad's left half, x -1 to 0, is exactly four columns.
    kits::Ref<MTLTexture> target = Target(MTLPixelFormatRGBA8Unorm, 8);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float black[4] = {0, 0, 0, 0};
    Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm, Blending(MTLBlendFactorOne, MTLBlendFactorOne)), Quad(-1, -1, 0, 1, half), black);
    for (NSUInteger y = 0; y < 8; ++y)
        for (NSUInteger x = 0; x < 8; ++x)
            ASSERT_EQ(x < 4 ? 0x80808080u : 0u, Pixel(target.get(), x, y)) << x << ", " << y;
    // A square from pixel corner (0, 0) to (6, 6): its diagonal, from (0, 6) to (6, 0), meets the
    // pixel centres (k + 0.5, 5.5 - k), which belong to one of its triangles.
    Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm, Blending(MTLBlendFactorOne, MTLBlendFactorOne)), Quad(-1, -0.5f, 0.5f, 1, half), black);
    for (NSUInteger y = 0; y < 8; ++y)
        for (NSUInteger x = 0; x < 8; ++x)
            ASSERT_EQ(x < 6 && y < 6 ? 0x80808080u : 0u, Pixel(target.get(), x, y)) << x << ", " << y;
}

TEST_F(KitsMetalRaster, CullingWriteMasksAndInstancesFollowTheEncoder)
{
    const float red[4] = {1, 0, 0, 1};
    const float black[4] = {0, 0, 0, 1};
    // The quad's triangles wind clockwise as seen: culling back faces of a clockwise front keeps
    // them, culling front faces drops them.
    for (const NSUInteger cull : {MTLCullModeBack, MTLCullModeFront})
    {
        kits::Ref<MTLTexture> target = Target(MTLPixelFormatRGBA8Unorm, 4);
        Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm), Quad(-1, -1, 1, 1, red), black,
             [cull](MTLRenderCommandEncoder& encoder) { encoder.setCullMode(cull); });
        EXPECT_EQ(cull == MTLCullModeBack ? 0xFF0000FFu : 0x000000FFu, Pixel(target.get(), 1, 1)) << cull;
    }
    // Green and alpha masked off.
    Blend masked;
    masked.writeMask = 0x8 | 0x2;
    kits::Ref<MTLTexture> target = Target(MTLPixelFormatRGBA8Unorm, 4);
    const float white[4] = {1, 1, 1, 1};
    const float grey[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm, masked), Quad(-1, -1, 1, 1, white), grey);
    EXPECT_EQ(0xFF33FF33u, Pixel(target.get(), 2, 2));
    // Two instances, the second half a target to the right: a quarter-wide quad at x -1 and -0.5.
    target = Target(MTLPixelFormatRGBA8Unorm, 8);
    Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm), Quad(-1, -1, -0.75f, 1, red), black, nullptr, nullptr, 2);
    EXPECT_EQ(0xFF0000FFu, Pixel(target.get(), 0, 4));
    EXPECT_EQ(0x000000FFu, Pixel(target.get(), 1, 4));
    EXPECT_EQ(0xFF0000FFu, Pixel(target.get(), 2, 4));
    EXPECT_EQ(0x000000FFu, Pixel(target.get(), 3, 4));
}

TEST_F(KitsMetalRaster, ATriangleFillModeOfLinesDrawsTheEdgesAlone)
{
    // A right triangle with its corners on the centres of pixels (0, 7), (7, 7) and (0, 0) of an
    // 8 x 8 target (window y down). As lines, each edge is stepped pixel by pixel from its first
    // corner through the centres of its steps. Filled, the centres below the diagonal are
    // inside; those on it lie on a right edge, which takes none.
    const float black[4] = {0, 0, 0, 1};
    const std::vector<Vertex> triangle = {{-0.875f, -0.875f, {1, 0, 0, 1}}, {0.875f, -0.875f, {1, 0, 0, 1}}, {-0.875f, 0.875f, {1, 0, 0, 1}}};
    for (const NSUInteger fill : {MTLTriangleFillModeFill, MTLTriangleFillModeLines})
    {
        SCOPED_TRACE(fill);
        kits::Ref<MTLTexture> target = Target(MTLPixelFormatRGBA8Unorm, 8);
        Draw(target.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm), triangle, black, [fill](MTLRenderCommandEncoder& encoder) { encoder.setTriangleFillMode(fill); });
        for (NSUInteger y = 0; y < 8; ++y)
            for (NSUInteger x = 0; x < 8; ++x)
            {
                const bool edge = (y == 7 && x >= 1) || (x == y && x >= 1) || (x == 0 && y >= 1);
                const bool drawn = fill == MTLTriangleFillModeLines ? edge : x < y;
                ASSERT_EQ(drawn ? 0xFF0000FFu : 0x000000FFu, Pixel(target.get(), x, y)) << x << ", " << y;
            }
    }
}

TEST_F(KitsMetalRaster, SrgbAndHalfFloatTargetsStoreTheirOwnEncodings)
{
    // Linear 0.5 is sRGB 0.7354, 188 of 255; blending runs on linear values.
    const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float black[4] = {0, 0, 0, 1};
    kits::Ref<MTLTexture> srgb = Target(MTLPixelFormatRGBA8Unorm_sRGB, 4);
    Draw(srgb.get(), Pipeline(kColourSource, MTLPixelFormatRGBA8Unorm_sRGB), Quad(-1, -1, 1, 1, colour), black);
    uint8_t texel[4] = {};
    srgb->getBytes(texel, 16, 0, MTLRegionMake3D(1, 1, 0, 1, 1, 1), 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{188, 188, 188, 255}), std::vector<uint8_t>(texel, texel + 4));
    kits::Ref<MTLTexture> floats = Target(MTLPixelFormatRGBA16Float, 4);
    const float bright[4] = {2.5f, -1.0f, 0.25f, 1.0f};
    Draw(floats.get(), Pipeline(kColourSource, MTLPixelFormatRGBA16Float), Quad(-1, -1, 1, 1, bright), black);
    uint16_t halves[4] = {};
    floats->getBytes(halves, 32, 0, MTLRegionMake3D(2, 2, 0, 1, 1, 1), 0, 0);
    // 2.5, -1, 0.25 and 1 as half floats, unclamped.
    EXPECT_EQ((std::vector<uint16_t>{0x4100, 0xBC00, 0x3400, 0x3C00}), std::vector<uint16_t>(halves, halves + 4));
}

TEST_F(KitsMetalRaster, AMultisampledPassResolvesWhenItEnds)
{
    kits::Ref<MTLTexture> multisampled = Target(MTLPixelFormatBGRA8Unorm, 4, 4);
    kits::Ref<MTLTexture> resolved = Target(MTLPixelFormatBGRA8Unorm, 4);
    const float green[4] = {0, 1, 0, 1};
    const float black[4] = {0, 0, 0, 1};
    Draw(multisampled.get(), Pipeline(kColourSource, MTLPixelFormatBGRA8Unorm), Quad(-1, -1, 0, 1, green), black, nullptr,
         resolved.get());
    EXPECT_EQ(0x00FF00FFu, Pixel(resolved.get(), 0, 0));
    EXPECT_EQ(0x000000FFu, Pixel(resolved.get(), 3, 0));
}

TEST_F(KitsMetalRaster, SamplesReadTheLevelTheirCoordinatesStepsAskFor)
{
    // An 8 x 8 texture with a red level 0, green level 1 and blue level 2 drawn over a 2 x 2 target
    // steps 4 texels a pixel: level 2 with a nearest mip filter, level 0 without mipmaps; over an
    // 8 x 8 target, one texel a pixel: level 0 whatever the filter.
    kits::Ref<MTLTexture> texture = Target(MTLPixelFormatRGBA8Unorm, 8, 1, 4);
    const uint32_t colours[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
    for (NSUInteger level = 0; level < 3; ++level)
    {
        const NSUInteger size = 8 >> level;
        std::vector<uint8_t> bytes(size * size * 4);
        for (size_t i = 0; i < size * size; ++i)
            for (int c = 0; c < 4; ++c)
                bytes[i * 4 + size_t(c)] = uint8_t(colours[level] >> (24 - 8 * c));
        texture->replaceRegion(MTLRegionMake3D(0, 0, 0, size, size, 1), level, 0, bytes.data(), size * 4, 0);
    }
    const float corners[4][4] = {{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}};
    std::vector<Vertex> quad;
    const float positions[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int i : {0, 1, 2, 2, 3, 0})
        quad.push_back(Vertex{positions[i][0], positions[i][1], {corners[i][0], corners[i][1], 0, 0}});
    const struct
    {
        NSUInteger target;
        MTLSamplerMipFilter mip;
        uint32_t expected;
    } cases[] = {
        {2, MTLSamplerMipFilterNearest, colours[2]},
        {2, MTLSamplerMipFilterNotMipmapped, colours[0]},
        {8, MTLSamplerMipFilterLinear, colours[0]},
    };
    for (const auto& c : cases)
    {
        kits::Ref<MTLTexture> target = Target(MTLPixelFormatRGBA8Unorm, c.target);
        kits::Ref<MTLSamplerDescriptor> descriptor = kits::New<MTLSamplerDescriptor>();
        descriptor->mipFilter = c.mip;
        kits::Ref<MTLSamplerState> sampler = m_Device->newSamplerStateWithDescriptor(descriptor.get());
        const float black[4] = {0, 0, 0, 1};
        Draw(target.get(), Pipeline(kTextureSource, MTLPixelFormatRGBA8Unorm), quad, black,
             [&](MTLRenderCommandEncoder& encoder) {
                 encoder.setFragmentTexture(texture.get(), 0);
                 encoder.setFragmentSamplerState(sampler.get(), 0);
             });
        EXPECT_EQ(c.expected, Pixel(target.get(), 0, 0)) << c.target << " " << c.mip;
    }
}
} // namespace
