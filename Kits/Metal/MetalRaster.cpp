// The software GPU's rasteriser: the triangles of a draw whose pipeline it can run, with a
// solid interpolated colour or a texture sampled as the fragment function's sampler says.
// What it runs is read from the pipeline's functions: a vertex function that takes a constant
// buffer of float4x4 matrices transforms attribute 0 by them in declaration order; one without
// constant buffers takes attribute 0's xy as the clip position and its zw as the texture
// coordinate. Attribute 3, when the vertex function reads it, is the colour; a fragment function
// reading texture 0 samples it. Other pipelines (and blending other than one/zero) are left to
// the recording alone.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <regex>
#include "Kits/Metal/Metal.h"

namespace
{
using Vec4 = std::array<float, 4>;

constexpr NSUInteger kTriangle = 3;
constexpr NSUInteger kTriangleStrip = 4;
constexpr NSUInteger kFormatFloat2 = 29;
constexpr NSUInteger kFormatFloat3 = 30;
constexpr NSUInteger kFormatFloat4 = 31;
constexpr NSUInteger kFormatUChar4Normalized = 9;

// What the pipeline's functions ask of the rasteriser.
struct Program
{
    bool runnable = false;
    int32_t matrixBuffer = -1;
    int32_t matrixCount = 0;
    bool readsColor = false;
    bool samplesTexture = false;
    bool linear = false;
};

Program ReadProgram(const MTLRenderPipelineDescriptor& pipeline)
{
    Program program;
    const MTLFunction* vertex = pipeline.vertexFunction.get();
    const MTLFunction* fragment = pipeline.fragmentFunction.get();
    if (vertex == nullptr || fragment == nullptr || !pipeline.vertexDescriptor)
        return program;
    bool hasPosition = false;
    for (const kits::Ref<MTLVertexAttribute>& attribute : vertex->vertexAttributes)
    {
        hasPosition |= attribute->attributeIndex == 0;
        program.readsColor |= attribute->attributeIndex == 3;
    }
    if (!hasPosition)
        return program;
    static const std::regex kConstant("constant\\s+(\\w+)\\s*&\\s*\\w+\\s*\\[\\[\\s*buffer\\s*\\(\\s*(\\d+)\\s*\\)\\s*\\]\\]");
    std::smatch constant;
    const std::string& vertexParameters = vertex->parameters;
    if (std::regex_search(vertexParameters, constant, kConstant))
    {
        // Only a struct made of matrices alone is a transform the rasteriser knows.
        const std::regex structure("struct\\s+" + constant[1].str() + "\\s*\\{([^}]*)\\}");
        std::smatch body;
        if (!std::regex_search(vertex->source, body, structure))
            return program;
        static const std::regex kMember("(\\w+)\\s+\\w+\\s*;");
        const std::string members = body[1].str();
        for (std::sregex_iterator it(members.begin(), members.end(), kMember), end; it != end; ++it)
        {
            if ((*it)[1].str() != "float4x4")
                return program;
            ++program.matrixCount;
        }
        program.matrixBuffer = std::stoi(constant[2].str());
    }
    static const std::regex kTexture0("\\[\\[\\s*texture\\s*\\(\\s*0\\s*\\)\\s*\\]\\]");
    program.samplesTexture = std::regex_search(fragment->parameters, kTexture0);
    static const std::regex kLinear("constexpr\\s+sampler\\s+\\w+\\s*\\([^)]*filter::linear");
    program.linear = std::regex_search(fragment->source, kLinear);
    // A matrix-free vertex function feeds the texture from attribute 0; one with matrices needs
    // a colour to draw.
    program.runnable = program.matrixBuffer >= 0 ? program.readsColor && !program.samplesTexture : true;
    return program;
}

bool FetchAttribute(const MTLVertexDescriptor& layout, NSUInteger attributeIndex, const kits::metal::BoundStage& bound, NSUInteger vertex, Vec4& out)
{
    const MTLVertexDescriptor::Attribute& attribute = layout.attributes[attributeIndex];
    const NSUInteger bufferIndex = attribute.bufferIndex;
    if (bufferIndex >= MTLVertexDescriptor::kSlotCount)
        return false;
    const auto found = bound.buffers.find(bufferIndex);
    if (found == bound.buffers.end())
        return false;
    MTLBuffer* buffer = static_cast<MTLBuffer*>(found->second.object.get());
    const NSUInteger stride = layout.layouts[bufferIndex].stride;
    const NSUInteger step = layout.layouts[bufferIndex].stepFunction == MTLVertexStepFunctionPerVertex ? vertex : 0;
    const NSUInteger at = found->second.offset + step * stride + attribute.offset;
    out = {0.0f, 0.0f, 0.0f, 1.0f};
    NSUInteger size = 0;
    switch (attribute.format)
    {
        case kFormatFloat2: size = 8; break;
        case kFormatFloat3: size = 12; break;
        case kFormatFloat4: size = 16; break;
        case kFormatUChar4Normalized: size = 4; break;
        default: return false;
    }
    if (buffer == nullptr || at + size > buffer->length())
        return false;
    const uint8_t* bytes = buffer->gpuBytes() + at;
    if (attribute.format == kFormatUChar4Normalized)
    {
        for (int32_t i = 0; i < 4; ++i)
            out[i] = float(bytes[i]) / 255.0f;
        return true;
    }
    std::memcpy(out.data(), bytes, size);
    return true;
}

bool ReadMatrices(const kits::metal::BoundStage& bound, const Program& program, std::vector<std::array<float, 16>>& matrices)
{
    const auto found = bound.buffers.find(NSUInteger(program.matrixBuffer));
    if (found == bound.buffers.end())
        return false;
    MTLBuffer* buffer = static_cast<MTLBuffer*>(found->second.object.get());
    const NSUInteger bytes = NSUInteger(program.matrixCount) * 64;
    if (buffer == nullptr || found->second.offset + bytes > buffer->length())
        return false;
    matrices.resize(size_t(program.matrixCount));
    std::memcpy(matrices.data(), buffer->gpuBytes() + found->second.offset, bytes);
    return true;
}

// Column-major, as the constant buffer lays them out.
Vec4 Transform(const std::array<float, 16>& m, const Vec4& v)
{
    Vec4 r{};
    for (int32_t row = 0; row < 4; ++row)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return r;
}

// A vertex after the vertex stage: window position, depth and what is interpolated.
struct Shaded
{
    float x = 0, y = 0, z = 0;
    Vec4 varying{};
};

// 8-bit texels as RGBA floats (other formats read as opaque black).
Vec4 Texel(const MTLTexture& texture, int64_t x, int64_t y)
{
    x = std::clamp<int64_t>(x, 0, int64_t(texture.width()) - 1);
    y = std::clamp<int64_t>(y, 0, int64_t(texture.height()) - 1);
    const uint32_t rgba = texture.pixelRGBA(NSUInteger(x), NSUInteger(y));
    return {float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f};
}

Vec4 Sample(const MTLTexture& texture, float u, float v, bool linear)
{
    const float x = u * float(texture.width());
    const float y = v * float(texture.height());
    if (!linear)
        return Texel(texture, int64_t(std::floor(x)), int64_t(std::floor(y)));
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int64_t x0 = int64_t(std::floor(fx)), y0 = int64_t(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    const Vec4 a = Texel(texture, x0, y0), b = Texel(texture, x0 + 1, y0), c = Texel(texture, x0, y0 + 1), d = Texel(texture, x0 + 1, y0 + 1);
    Vec4 r{};
    for (int32_t i = 0; i < 4; ++i)
        r[i] = (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
    return r;
}

uint8_t Unorm8(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

void WriteColor(MTLTexture& texture, NSUInteger x, NSUInteger y, const Vec4& color, NSUInteger writeMask)
{
    const MTLPixelFormat format = texture.pixelFormat();
    const bool bgra = format == MTLPixelFormatBGRA8Unorm || format == MTLPixelFormatBGRA8Unorm_sRGB;
    if ((!bgra && format != MTLPixelFormatRGBA8Unorm) || texture.bytes() == nullptr)
        return;
    uint8_t* pixel = texture.bytes() + y * texture.bytesPerRow() + x * 4;
    // Write mask bits: 8 red, 4 green, 2 blue, 1 alpha.
    const int32_t place[4] = {bgra ? 2 : 0, 1, bgra ? 0 : 2, 3};
    const NSUInteger bit[4] = {8, 4, 2, 1};
    for (int32_t i = 0; i < 4; ++i)
    {
        if (writeMask & bit[i])
            pixel[place[i]] = Unorm8(color[i]);
    }
}

bool Compare(NSUInteger function, float incoming, float stored)
{
    switch (function)
    {
        case 0: return false;
        case 1: return incoming < stored;
        case 2: return incoming == stored;
        case 3: return incoming <= stored;
        case 4: return incoming > stored;
        case 5: return incoming != stored;
        case 6: return incoming >= stored;
        default: return true;
    }
}

template <typename T>
T* Last(const MTLRenderCommandEncoder& encoder, const char* call)
{
    const std::vector<kits::metal::CommandRecord>& commands = encoder.commands();
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
    {
        if (it->call == call)
            return it->objects.empty() ? nullptr : static_cast<T*>(it->objects[0].get());
    }
    return nullptr;
}
} // namespace

namespace kits::metal
{
void RasteriseDraw(MTLRenderCommandEncoder& encoder, const CommandRecord& draw)
{
    const bool indexed = draw.call.rfind("drawIndexedPrimitives:indexCount:", 0) == 0;
    if (!indexed && draw.call.rfind("drawPrimitives:vertexStart:", 0) != 0)
        return;
    const NSUInteger topology = draw.values[0];
    if (topology != kTriangle && topology != kTriangleStrip)
        return;
    const MTLRenderPipelineState* state = Last<MTLRenderPipelineState>(encoder, "setRenderPipelineState:");
    MTLRenderPassDescriptor* pass = encoder.passDescriptor();
    if (state == nullptr || pass == nullptr)
        return;
    const MTLRenderPipelineDescriptor& pipeline = state->descriptor();
    const MTLRenderPipelineColorAttachmentDescriptor* blend = pipeline.colorAttachment(0);
    // Blending one/zero with add writes the source as it is; other blending is not run.
    if (blend == nullptr ||
        (blend->blendingEnabled && (blend->sourceRGBBlendFactor != 1 || blend->sourceAlphaBlendFactor != 1 || blend->destinationRGBBlendFactor != 0 ||
                                    blend->destinationAlphaBlendFactor != 0 || blend->rgbBlendOperation != 0 || blend->alphaBlendOperation != 0)))
        return;
    const Program program = ReadProgram(pipeline);
    if (!program.runnable)
        return;
    std::vector<std::array<float, 16>> matrices;
    if (program.matrixBuffer >= 0 && !ReadMatrices(draw.bound[0], program, matrices))
        return;
    const MTLTexture* source = nullptr;
    if (program.samplesTexture)
    {
        const auto found = draw.bound[1].textures.find(0);
        source = found != draw.bound[1].textures.end() ? static_cast<const MTLTexture*>(found->second.object.get()) : nullptr;
        if (source == nullptr)
            return;
    }

    // The vertex indices of the draw.
    std::vector<NSUInteger> vertices;
    if (indexed)
    {
        const NSUInteger count = draw.values[1], type = draw.values[2], offset = draw.values[3];
        MTLBuffer* indexBuffer = draw.objects.empty() ? nullptr : static_cast<MTLBuffer*>(draw.objects[0].get());
        const NSUInteger size = type == 1 ? 4 : 2;
        if (indexBuffer == nullptr || offset + count * size > indexBuffer->length())
            return;
        for (NSUInteger i = 0; i < count; ++i)
        {
            uint32_t index = 0;
            std::memcpy(&index, indexBuffer->gpuBytes() + offset + i * size, size);
            vertices.push_back(index);
        }
    }
    else
    {
        for (NSUInteger i = 0; i < draw.values[2]; ++i)
            vertices.push_back(draw.values[1] + i);
    }

    const MTLViewport& viewport = encoder.viewport();
    std::vector<Shaded> shaded;
    for (const NSUInteger vertex : vertices)
    {
        Vec4 position;
        if (!FetchAttribute(*pipeline.vertexDescriptor, 0, draw.bound[0], vertex, position))
            return;
        Shaded out;
        Vec4 clip;
        if (program.matrixBuffer >= 0)
        {
            clip = {position[0], position[1], position[2], 1.0f};
            for (const std::array<float, 16>& matrix : matrices)
                clip = Transform(matrix, clip);
        }
        else
        {
            clip = {position[0], position[1], 0.0f, 1.0f};
            out.varying = {position[2], position[3], 0.0f, 0.0f};
        }
        if (program.readsColor && !FetchAttribute(*pipeline.vertexDescriptor, 3, draw.bound[0], vertex, out.varying))
            return;
        if (clip[3] == 0.0f || !std::isfinite(clip[3]))
            return;
        out.x = float(viewport.originX + (clip[0] / clip[3] + 1.0) * 0.5 * viewport.width);
        out.y = float(viewport.originY + (1.0 - clip[1] / clip[3]) * 0.5 * viewport.height);
        out.z = float(viewport.znear + clip[2] / clip[3] * (viewport.zfar - viewport.znear));
        shaded.push_back(out);
    }

    MTLRenderPassColorAttachmentDescriptor* colorAttachment = pass->colorAttachment(0);
    MTLTexture* target = colorAttachment != nullptr ? colorAttachment->texture.get() : nullptr;
    MTLTexture* depthTarget = pass->depthAttachment() != nullptr ? pass->depthAttachment()->texture.get() : nullptr;
    MTLTexture* stencilTarget = pass->stencilAttachment() != nullptr ? pass->stencilAttachment()->texture.get() : nullptr;
    if (depthTarget != nullptr && depthTarget->pixelFormat() != MTLPixelFormatDepth32Float)
        depthTarget = nullptr;
    if (stencilTarget != nullptr && stencilTarget->pixelFormat() != MTLPixelFormatStencil8)
        stencilTarget = nullptr;
    const MTLDepthStencilState* depthStencil = Last<MTLDepthStencilState>(encoder, "setDepthStencilState:");
    const NSUInteger depthCompare = depthStencil != nullptr ? depthStencil->descriptor().depthCompareFunction : 7;
    const bool depthWrite = depthStencil != nullptr && depthStencil->descriptor().depthWriteEnabled;
    const MTLStencilDescriptor* stencil = depthStencil != nullptr ? depthStencil->descriptor().frontFaceStencil.get() : nullptr;
    uint32_t reference = 0;
    for (auto it = encoder.commands().rbegin(); it != encoder.commands().rend(); ++it)
    {
        if (it->call == "setStencilReferenceValue:")
        {
            reference = uint32_t(it->values[0]);
            break;
        }
    }
    const MTLScissorRect& scissor = encoder.scissorRect();

    auto triangle = [&](const Shaded& a, const Shaded& b, const Shaded& c) {
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0.0f || !std::isfinite(area))
            return;
        const float left = std::max(float(scissor.x), std::floor(std::min({a.x, b.x, c.x})));
        const float top = std::max(float(scissor.y), std::floor(std::min({a.y, b.y, c.y})));
        const float right = std::min(float(scissor.x + scissor.width), std::ceil(std::max({a.x, b.x, c.x})));
        const float bottom = std::min(float(scissor.y + scissor.height), std::ceil(std::max({a.y, b.y, c.y})));
        for (float py = top; py < bottom; ++py)
        {
            for (float px = left; px < right; ++px)
            {
                const float x = px + 0.5f, y = py + 0.5f;
                const float wa = ((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / area;
                const float wb = ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / area;
                const float wc = 1.0f - wa - wb;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
                    continue;
                const NSUInteger ux = NSUInteger(px), uy = NSUInteger(py);
                const float depth = wa * a.z + wb * b.z + wc * c.z;
                float* storedDepth = nullptr;
                if (depthTarget != nullptr && ux < depthTarget->width() && uy < depthTarget->height())
                {
                    storedDepth = reinterpret_cast<float*>(depthTarget->bytes() + uy * depthTarget->bytesPerRow()) + ux;
                    if (!Compare(depthCompare, depth, *storedDepth))
                        continue;
                }
                if (stencilTarget != nullptr && stencil != nullptr && ux < stencilTarget->width() && uy < stencilTarget->height())
                {
                    uint8_t* stored = stencilTarget->bytes() + uy * stencilTarget->bytesPerRow() + ux;
                    const uint32_t masked = reference & stencil->readMask, storedMasked = *stored & stencil->readMask;
                    if (!Compare(stencil->stencilCompareFunction, float(masked), float(storedMasked)))
                        continue;
                    // Operations: 0 keep, 1 zero, 2 replace.
                    const NSUInteger operation = stencil->depthStencilPassOperation;
                    const uint8_t value = operation == 1 ? 0 : operation == 2 ? uint8_t(reference) : *stored;
                    *stored = uint8_t((*stored & ~stencil->writeMask) | (value & stencil->writeMask));
                }
                if (storedDepth != nullptr && depthWrite)
                    *storedDepth = depth;
                if (target == nullptr || ux >= target->width() || uy >= target->height())
                    continue;
                Vec4 varying{};
                for (int32_t i = 0; i < 4; ++i)
                    varying[i] = wa * a.varying[i] + wb * b.varying[i] + wc * c.varying[i];
                const Vec4 color = source != nullptr ? Sample(*source, varying[0], varying[1], program.linear) : varying;
                WriteColor(*target, ux, uy, color, blend->writeMask);
            }
        }
    };
    if (topology == kTriangle)
    {
        for (size_t i = 0; i + 2 < shaded.size(); i += 3)
            triangle(shaded[i], shaded[i + 1], shaded[i + 2]);
    }
    else
    {
        for (size_t i = 0; i + 2 < shaded.size(); ++i)
            triangle(shaded[i], shaded[i + 1], shaded[i + 2]);
    }
}
} // namespace kits::metal
