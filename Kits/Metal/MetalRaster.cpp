// The software GPU's rasteriser: the draws of a render encoder, run through the pipeline's own
// vertex and fragment functions (MetalShading.h) into the pass's attachments. Per draw: the
// vertices fetched as the vertex descriptor lays them out (every instance), the vertex function
// run on each, triangles (lists and strips; their edges under the lines fill mode) clipped to
// w > 0 and a guard band (and to the depth range unless the depth clip mode clamps), culled by
// the encoder's cull mode and winding, rasterised at pixel centres in fixed point inside the
// viewport and scissor (a centre on an edge taken as the OpenGL ES rasteriser takes it, so that
// both devices cover the same pixels), the varyings interpolated perspective-correctly and
// matched to the fragment function's inputs by name; then the fragment function (its samples at
// the level of detail their coordinates' steps give), the depth and stencil tests of the
// depth-stencil state, the pipeline's blending (every factor and operation, on linear values
// for sRGB formats) and write mask, into the attachment's level, slice or depth plane, in every
// uncompressed pixel format MetalShading.cpp encodes. One sample a pixel: a multisampled
// attachment holds one colour a pixel, which the pass's resolve copies. Points, functions the
// shader runner does not compile and pipelines with tessellation are left to the recording
// alone, each pipeline noted once for the metal report.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include "Kits/Metal/Metal.h"
#include "Kits/Metal/MetalShading.h"

namespace
{
using Vec4 = std::array<float, 4>;
using kits::metal::shading::Bindings;
using kits::metal::shading::Function;
using kits::metal::shading::Slot;

std::mutex s_UndrawnMutex;
std::vector<std::string> s_Undrawn;

// Notes once a pipeline whose functions the software GPU cannot run.
void NoteUndrawn(const MTLRenderPipelineDescriptor& pipeline, const std::string& reason)
{
    const std::string line = (pipeline.vertexFunction ? pipeline.vertexFunction->name : std::string("(none)")) + "/" +
                             (pipeline.fragmentFunction ? pipeline.fragmentFunction->name : std::string("(none)")) + ": " + reason;
    std::lock_guard<std::mutex> lock(s_UndrawnMutex);
    if (std::find(s_Undrawn.begin(), s_Undrawn.end(), line) == s_Undrawn.end())
        s_Undrawn.push_back(line);
}

// A vertex attribute in the format's own bytes as four floats, (0, 0, 0, 1) for what it lacks.
bool DecodeVertexAttribute(NSUInteger format, const uint8_t* p, NSUInteger available, Vec4& out)
{
    out = {0.0f, 0.0f, 0.0f, 1.0f};
    struct Shape
    {
        uint8_t components, bytes;
        char kind; // 'f' float, 'h' half, 'u' unsigned, 's' signed, 'U' unsigned normalised, 'S' signed normalised
    };
    Shape shape{};
    switch (format)
    {
        case 1: case 2: case 3: shape = {uint8_t(format + 1), 1, 'u'}; break;
        case 4: case 5: case 6: shape = {uint8_t(format - 2), 1, 's'}; break;
        case 7: case 8: case 9: shape = {uint8_t(format - 5), 1, 'U'}; break;
        case 10: case 11: case 12: shape = {uint8_t(format - 8), 1, 'S'}; break;
        case 13: case 14: case 15: shape = {uint8_t(format - 11), 2, 'u'}; break;
        case 16: case 17: case 18: shape = {uint8_t(format - 14), 2, 's'}; break;
        case 19: case 20: case 21: shape = {uint8_t(format - 17), 2, 'U'}; break;
        case 22: case 23: case 24: shape = {uint8_t(format - 20), 2, 'S'}; break;
        case 25: case 26: case 27: shape = {uint8_t(format - 23), 2, 'h'}; break;
        case 28: case 29: case 30: case 31: shape = {uint8_t(format - 27), 4, 'f'}; break;
        case 32: case 33: case 34: case 35: shape = {uint8_t(format - 31), 4, 's'}; break;
        case 36: case 37: case 38: case 39: shape = {uint8_t(format - 35), 4, 'u'}; break;
        case 42: shape = {4, 1, 'U'}; break;
        case 45: shape = {1, 1, 'u'}; break;
        case 46: shape = {1, 1, 's'}; break;
        case 47: shape = {1, 1, 'U'}; break;
        case 48: shape = {1, 1, 'S'}; break;
        case 49: shape = {1, 2, 'u'}; break;
        case 50: shape = {1, 2, 's'}; break;
        case 51: shape = {1, 2, 'U'}; break;
        case 52: shape = {1, 2, 'S'}; break;
        case 53: shape = {1, 2, 'h'}; break;
        default: return false;
    }
    if (NSUInteger(shape.components) * shape.bytes > available)
        return false;
    for (int32_t i = 0; i < shape.components; ++i)
    {
        const uint8_t* at = p + i * shape.bytes;
        uint32_t bits = 0;
        std::memcpy(&bits, at, shape.bytes);
        float value = 0.0f;
        switch (shape.kind)
        {
            case 'f': std::memcpy(&value, at, 4); break;
            case 'h':
            {
                // Through the texel decoder's half conversion: an R16Float pixel.
                Vec4 texel;
                kits::metal::shading::DecodePixel(MTLPixelFormatR16Float, at, texel);
                value = texel[0];
                break;
            }
            case 'u': value = float(bits); break;
            case 's': value = shape.bytes == 1 ? float(int8_t(bits)) : shape.bytes == 2 ? float(int16_t(bits)) : float(int32_t(bits)); break;
            case 'U': value = float(bits) / float(shape.bytes == 1 ? 255 : 65535); break;
            default:
            {
                const float signedValue = shape.bytes == 1 ? float(int8_t(bits)) / 127.0f : float(int16_t(bits)) / 32767.0f;
                value = std::max(signedValue, -1.0f);
                break;
            }
        }
        out[size_t(i)] = value;
    }
    if (format == 42)
        std::swap(out[0], out[2]);
    return true;
}

// A stage's bindings from what the encoder had bound at the draw.
void Bind(const kits::metal::BoundStage& stage, Bindings& bindings)
{
    for (const auto& [index, bound] : stage.buffers)
    {
        MTLBuffer* buffer = kits::Cast<MTLBuffer>(bound.object.get());
        if (index >= NSUInteger(Bindings::kBufferSlots) || buffer == nullptr || bound.offset > buffer->length())
            continue;
        bindings.buffers[index] = buffer->gpuBytes() + bound.offset;
        bindings.bufferSizes[index] = buffer->length() - bound.offset;
    }
    for (const auto& [index, bound] : stage.textures)
        if (index < NSUInteger(Bindings::kTextureSlots))
            bindings.textures[index].Prepare(kits::Cast<MTLTexture>(bound.object.get()));
    for (const auto& [index, bound] : stage.samplers)
        if (index < NSUInteger(Bindings::kSamplerSlots))
            if (const MTLSamplerState* sampler = kits::Cast<MTLSamplerState>(bound.object.get()))
                bindings.samplers[index] = &sampler->descriptor();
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

bool LastValue(const MTLRenderCommandEncoder& encoder, const char* call, NSUInteger& value)
{
    const std::vector<kits::metal::CommandRecord>& commands = encoder.commands();
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
    {
        if (it->call == call && !it->values.empty())
        {
            value = it->values[0];
            return true;
        }
    }
    return false;
}

bool Compare(NSUInteger function, float incoming, float stored)
{
    switch (function)
    {
        case MTLCompareFunctionNever: return false;
        case MTLCompareFunctionLess: return incoming < stored;
        case MTLCompareFunctionEqual: return incoming == stored;
        case MTLCompareFunctionLessEqual: return incoming <= stored;
        case MTLCompareFunctionGreater: return incoming > stored;
        case MTLCompareFunctionNotEqual: return incoming != stored;
        case MTLCompareFunctionGreaterEqual: return incoming >= stored;
        default: return true;
    }
}

uint8_t StencilOperation(NSUInteger operation, uint8_t stored, uint8_t reference)
{
    switch (operation)
    {
        case MTLStencilOperationZero: return 0;
        case MTLStencilOperationReplace: return reference;
        case MTLStencilOperationIncrementClamp: return stored == 255 ? 255 : uint8_t(stored + 1);
        case MTLStencilOperationDecrementClamp: return stored == 0 ? 0 : uint8_t(stored - 1);
        case MTLStencilOperationInvert: return uint8_t(~stored);
        case MTLStencilOperationIncrementWrap: return uint8_t(stored + 1);
        case MTLStencilOperationDecrementWrap: return uint8_t(stored - 1);
        default: return stored;
    }
}

// MTLBlendFactor of a channel (3 alpha) of the source, destination and blend colour.
float Factor(NSUInteger factor, size_t channel, const Vec4& source, const Vec4& destination, const Vec4& constant)
{
    switch (factor)
    {
        case MTLBlendFactorZero: return 0.0f;
        case MTLBlendFactorOne: return 1.0f;
        case MTLBlendFactorSourceColor: return source[channel];
        case MTLBlendFactorOneMinusSourceColor: return 1.0f - source[channel];
        case MTLBlendFactorSourceAlpha: return source[3];
        case MTLBlendFactorOneMinusSourceAlpha: return 1.0f - source[3];
        case MTLBlendFactorDestinationColor: return destination[channel];
        case MTLBlendFactorOneMinusDestinationColor: return 1.0f - destination[channel];
        case MTLBlendFactorDestinationAlpha: return destination[3];
        case MTLBlendFactorOneMinusDestinationAlpha: return 1.0f - destination[3];
        case MTLBlendFactorSourceAlphaSaturated: return channel == 3 ? 1.0f : std::min(source[3], 1.0f - destination[3]);
        case MTLBlendFactorBlendColor: return constant[channel];
        case MTLBlendFactorOneMinusBlendColor: return 1.0f - constant[channel];
        case MTLBlendFactorBlendAlpha: return constant[3];
        case MTLBlendFactorOneMinusBlendAlpha: return 1.0f - constant[3];
        default: return 1.0f;
    }
}

float Blend(NSUInteger operation, float source, float destination)
{
    switch (operation)
    {
        case MTLBlendOperationSubtract: return source - destination;
        case MTLBlendOperationReverseSubtract: return destination - source;
        case MTLBlendOperationMin: return std::min(source, destination);
        case MTLBlendOperationMax: return std::max(source, destination);
        default: return source + destination;
    }
}

bool IsNormalizedFormat(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatA8Unorm:
        case MTLPixelFormatR8Unorm:
        case MTLPixelFormatR8Unorm_sRGB:
        case MTLPixelFormatR16Unorm:
        case MTLPixelFormatRG8Unorm:
        case MTLPixelFormatRG8Unorm_sRGB:
        case MTLPixelFormatRG16Unorm:
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        case MTLPixelFormatRGB10A2Unorm:
        case MTLPixelFormatRGBA16Unorm: return true;
        default: return false;
    }
}

// A vertex after the vertex stage: clip position and its outputs' registers.
struct Shaded
{
    Vec4 clip{};
    std::vector<float> outputs;
};

// In window coordinates: position, depth, 1/w and the varyings divided by w.
struct WindowVertex
{
    float x = 0, y = 0, z = 0, inverseW = 0;
    const Shaded* source = nullptr;
    std::vector<float> varyings;
};

class DrawRun
{
public:
    DrawRun(MTLRenderCommandEncoder& encoder, const kits::metal::CommandRecord& draw) : m_Encoder(encoder), m_Draw(draw) {}

    void Run();

private:
    bool Prepare();
    bool Vertices(std::vector<NSUInteger>& indices, NSUInteger& primitive, NSUInteger& instances, NSUInteger& baseInstance);
    bool Shade(NSUInteger vertex, NSUInteger instance, Shaded& shaded);
    void Primitive(const Shaded* const* vertices, int32_t count);
    WindowVertex ToWindow(const Shaded& vertex, const std::vector<float>& varyings, const Vec4& clip) const;
    void Triangle(const WindowVertex& a, const WindowVertex& b, const WindowVertex& c, bool frontFacing);
    void Line(const WindowVertex& a, const WindowVertex& b, bool frontFacing);
    // The depth and stencil tests of a fragment (with their writes); false when it fails.
    bool Tests(NSUInteger x, NSUInteger y, float depth, bool frontFacing);
    // Queues the fragment at (x, y) with its varyings and, for samples' levels of detail, those
    // at its right and lower neighbours (null for none); a full queue runs.
    void Fragment(NSUInteger x, NSUInteger y, float depth, const float* varyings, const float* right, const float* below, bool frontFacing);
    // Runs the queued fragments together and writes what they keep.
    void Flush();

    MTLRenderCommandEncoder& m_Encoder;
    const kits::metal::CommandRecord& m_Draw;
    const MTLRenderPipelineDescriptor* m_Pipeline = nullptr;
    std::shared_ptr<const Function> m_Vertex, m_Fragment;
    Bindings m_VertexBindings, m_FragmentBindings;
    std::vector<float> m_VertexRegisters, m_FragmentRegisters, m_RightRegisters, m_BelowRegisters;
    // The fragments queued for one run of the fragment function, lane by lane.
    struct Lane
    {
        NSUInteger x = 0, y = 0;
        float depth = 0;
        bool frontFacing = true;
    };
    Lane m_Lanes[Function::kMaxLanes];
    int32_t m_LaneCount = 1;
    int32_t m_Queued = 0;
    bool m_QueuedNeighbours = false;
    // A triangle's varying planes and a fragment's varyings (and its neighbours').
    std::vector<double> m_Planes, m_Row;
    std::vector<float> m_Varying, m_RightVarying, m_BelowVarying;
    // The vertex outputs that become varyings: output index, its components.
    std::vector<std::pair<size_t, int32_t>> m_Varyings;
    // Per fragment input: the offset of its values in a vertex's varyings, or -1.
    std::vector<int32_t> m_FragmentInputOffsets;
    int32_t m_PositionOutput = -1;
    size_t m_VaryingFloats = 0;
    // The attachments' targets.
    struct Target
    {
        MTLTexture* texture = nullptr;
        uint8_t* image = nullptr;
        NSUInteger rowBytes = 0, pixelBytes = 0, width = 0, height = 0;
        const MTLRenderPipelineColorAttachmentDescriptor* blend = nullptr;
        bool normalized = false;
    };
    Target m_Colors[MTLRenderPassDescriptor::kColorAttachmentCount];
    float* m_Depth = nullptr;
    NSUInteger m_DepthRowFloats = 0, m_DepthWidth = 0, m_DepthHeight = 0;
    uint8_t* m_Stencil = nullptr;
    NSUInteger m_StencilRowBytes = 0, m_StencilWidth = 0, m_StencilHeight = 0;
    const MTLDepthStencilDescriptor* m_DepthStencil = nullptr;
    uint32_t m_StencilReference = 0;
    NSUInteger m_CullMode = MTLCullModeNone, m_Winding = MTLWindingClockwise, m_FillMode = MTLTriangleFillModeFill;
    bool m_DepthClamp = false;
    MTLViewport m_Viewport;
    MTLScissorRect m_Scissor;
    Vec4 m_BlendColor{};
    NSUInteger m_Instance = 0;
};

bool DrawRun::Prepare()
{
    const MTLRenderPipelineState* state = Last<MTLRenderPipelineState>(m_Encoder, "setRenderPipelineState:");
    MTLRenderPassDescriptor* pass = m_Encoder.passDescriptor();
    if (state == nullptr || pass == nullptr)
        return false;
    m_Pipeline = &state->descriptor();
    const MTLFunction* vertex = m_Pipeline->vertexFunction.get();
    const MTLFunction* fragment = m_Pipeline->fragmentFunction.get();
    if (vertex == nullptr || !m_Pipeline->vertexDescriptor)
        return false;
    if (vertex->patchType != MTLPatchTypeNone)
    {
        NoteUndrawn(*m_Pipeline, "a post-tessellation vertex function");
        return false;
    }
    std::string failure;
    m_Vertex = vertex->runnable(failure);
    if (m_Vertex == nullptr)
    {
        NoteUndrawn(*m_Pipeline, failure);
        return false;
    }
    if (fragment != nullptr)
    {
        m_Fragment = fragment->runnable(failure);
        if (m_Fragment == nullptr)
        {
            NoteUndrawn(*m_Pipeline, failure);
            return false;
        }
    }
    const std::vector<Slot>& outputs = m_Vertex->Outputs();
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].position)
            m_PositionOutput = int32_t(i);
    if (m_PositionOutput < 0)
        return false;
    if (m_Fragment != nullptr)
    {
        for (const Slot& input : m_Fragment->Inputs())
        {
            int32_t offset = -1;
            if (!input.position && !input.frontFacing)
            {
                for (size_t i = 0; i < outputs.size(); ++i)
                    if (!outputs[i].position && outputs[i].name == input.name)
                    {
                        offset = int32_t(m_VaryingFloats);
                        m_Varyings.emplace_back(i, std::min(input.components, outputs[i].components));
                        m_VaryingFloats += size_t(std::min(input.components, outputs[i].components));
                        break;
                    }
            }
            m_FragmentInputOffsets.push_back(offset);
        }
        // Code without branches runs fragments in lanes; each register's lanes side by side.
        m_LaneCount = m_Fragment->Branches() ? 1 : Function::kMaxLanes;
        const std::vector<float>& initial = m_Fragment->InitialRegisters();
        m_FragmentRegisters.resize(initial.size() * size_t(m_LaneCount));
        for (size_t g = 0; g < initial.size(); ++g)
            std::fill_n(m_FragmentRegisters.begin() + ptrdiff_t(g) * m_LaneCount, m_LaneCount, initial[g]);
        if (m_Fragment->NeedsNeighbours())
            m_RightRegisters = m_BelowRegisters = m_FragmentRegisters;
    }
    m_VertexRegisters = m_Vertex->InitialRegisters();
    m_Varying.assign(m_VaryingFloats, 0.0f);
    m_RightVarying = m_BelowVarying = m_Varying;
    Bind(m_Draw.bound[0], m_VertexBindings);
    Bind(m_Draw.bound[1], m_FragmentBindings);

    // The attachments, at their level and slice.
    bool anyTarget = false;
    for (NSUInteger i = 0; i < MTLRenderPassDescriptor::kColorAttachmentCount; ++i)
    {
        MTLRenderPassColorAttachmentDescriptor* attachment = pass->colorAttachment(i);
        MTLTexture* texture = attachment != nullptr ? attachment->texture.get() : nullptr;
        if (texture == nullptr || m_Fragment == nullptr)
            continue;
        Target& target = m_Colors[i];
        target.image = texture->imageBytes(attachment->slice, attachment->level);
        target.pixelBytes = MTLPixelFormatBytesPerPixel(texture->pixelFormat());
        const MTLSize size = texture->levelSize(attachment->level);
        if (target.image == nullptr || target.pixelBytes == 0 || attachment->depthPlane >= std::max<NSUInteger>(size.depth, 1))
        {
            target.image = nullptr;
            continue;
        }
        // A 3D texture's depth planes follow each other in the level.
        target.image += attachment->depthPlane * texture->levelBytesPerImage(attachment->level);
        target.texture = texture;
        target.width = size.width;
        target.height = size.height;
        target.rowBytes = texture->levelBytesPerRow(attachment->level);
        target.blend = m_Pipeline->colorAttachment(i);
        target.normalized = IsNormalizedFormat(texture->pixelFormat());
        anyTarget = true;
    }
    if (MTLRenderPassDepthAttachmentDescriptor* depth = pass->depthAttachment(); depth != nullptr && depth->texture &&
                                                                                  depth->texture->pixelFormat() == MTLPixelFormatDepth32Float)
    {
        m_Depth = reinterpret_cast<float*>(depth->texture->imageBytes(depth->slice, depth->level));
        const MTLSize size = depth->texture->levelSize(depth->level);
        m_DepthWidth = size.width, m_DepthHeight = size.height;
        m_DepthRowFloats = depth->texture->levelBytesPerRow(depth->level) / sizeof(float);
        anyTarget = anyTarget || m_Depth != nullptr;
    }
    if (MTLRenderPassStencilAttachmentDescriptor* stencil = pass->stencilAttachment(); stencil != nullptr && stencil->texture &&
                                                                                        stencil->texture->pixelFormat() == MTLPixelFormatStencil8)
    {
        m_Stencil = stencil->texture->imageBytes(stencil->slice, stencil->level);
        const MTLSize size = stencil->texture->levelSize(stencil->level);
        m_StencilWidth = size.width, m_StencilHeight = size.height;
        m_StencilRowBytes = stencil->texture->levelBytesPerRow(stencil->level);
        anyTarget = anyTarget || m_Stencil != nullptr;
    }
    if (!anyTarget)
        return false;
    if (const MTLDepthStencilState* state = Last<MTLDepthStencilState>(m_Encoder, "setDepthStencilState:"))
        m_DepthStencil = &state->descriptor();
    NSUInteger value = 0;
    if (LastValue(m_Encoder, "setStencilReferenceValue:", value))
        m_StencilReference = uint32_t(value);
    LastValue(m_Encoder, "setCullMode:", m_CullMode);
    LastValue(m_Encoder, "setFrontFacingWinding:", m_Winding);
    LastValue(m_Encoder, "setTriangleFillMode:", m_FillMode);
    if (LastValue(m_Encoder, "setDepthClipMode:", value))
        m_DepthClamp = value == MTLDepthClipModeClamp;
    m_Viewport = m_Encoder.viewport();
    m_Scissor = m_Encoder.scissorRect();
    return true;
}

bool DrawRun::Vertices(std::vector<NSUInteger>& indices, NSUInteger& primitive, NSUInteger& instances, NSUInteger& baseInstance)
{
    const std::string& call = m_Draw.call;
    const std::vector<NSUInteger>& values = m_Draw.values;
    baseInstance = 0;
    const auto readIndices = [&](NSUInteger count, NSUInteger type, NSUInteger offset, const MTLBuffer* buffer, NSUInteger first, int64_t baseVertex) {
        const NSUInteger size = type == MTLIndexTypeUInt32 ? 4 : 2;
        if (buffer == nullptr || count > (1u << 24) || offset + (first + count) * size > buffer->length())
            return false;
        const uint8_t* bytes = const_cast<MTLBuffer*>(buffer)->gpuBytes() + offset + first * size;
        for (NSUInteger i = 0; i < count; ++i)
        {
            uint32_t index = 0;
            std::memcpy(&index, bytes + i * size, size);
            indices.push_back(NSUInteger(std::max<int64_t>(int64_t(index) + baseVertex, 0)));
        }
        return true;
    };
    const auto indirectArguments = [&](size_t objectIndex, NSUInteger offset, uint32_t* arguments, size_t count) {
        const MTLBuffer* buffer = objectIndex < m_Draw.objects.size() ? kits::Cast<MTLBuffer>(m_Draw.objects[objectIndex].get()) : nullptr;
        if (buffer == nullptr || offset + count * 4 > buffer->length())
            return false;
        std::memcpy(arguments, const_cast<MTLBuffer*>(buffer)->gpuBytes() + offset, count * 4);
        return true;
    };
    if (call.rfind("drawIndexedPrimitives:indexCount:", 0) == 0)
    {
        primitive = values[0];
        instances = values.size() > 4 ? values[4] : 1;
        return readIndices(values[1], values[2], values[3], m_Draw.objects.empty() ? nullptr : kits::Cast<MTLBuffer>(m_Draw.objects[0].get()), 0, 0);
    }
    if (call.rfind("drawPrimitives:vertexStart:", 0) == 0)
    {
        primitive = values[0];
        instances = values.size() > 3 ? values[3] : 1;
        if (values[2] > (1u << 24))
            return false;
        for (NSUInteger i = 0; i < values[2]; ++i)
            indices.push_back(values[1] + i);
        return true;
    }
    if (call.rfind("drawPrimitives:indirectBuffer:", 0) == 0)
    {
        // Vertex count, instance count, vertex start, base instance.
        uint32_t arguments[4] = {};
        if (!indirectArguments(0, values[1], arguments, 4) || arguments[0] > (1u << 24))
            return false;
        primitive = values[0];
        instances = arguments[1];
        baseInstance = arguments[3];
        for (uint32_t i = 0; i < arguments[0]; ++i)
            indices.push_back(NSUInteger(arguments[2]) + i);
        return true;
    }
    if (call.rfind("drawIndexedPrimitives:indexType:", 0) == 0)
    {
        // Index count, instance count, index start, base vertex, base instance.
        uint32_t arguments[5] = {};
        if (!indirectArguments(1, values[3], arguments, 5))
            return false;
        primitive = values[0];
        instances = arguments[1];
        baseInstance = arguments[4];
        return readIndices(arguments[0], values[1], values[2], kits::Cast<MTLBuffer>(m_Draw.objects[0].get()), arguments[2], int32_t(arguments[3]));
    }
    return false;
}

bool DrawRun::Shade(NSUInteger vertex, NSUInteger instance, Shaded& shaded)
{
    const MTLVertexDescriptor& layout = *m_Pipeline->vertexDescriptor;
    float* r = m_VertexRegisters.data();
    for (const Slot& input : m_Vertex->Inputs())
    {
        if (input.vertexID || input.instanceID)
        {
            r[input.reg] = float(input.vertexID ? vertex : instance);
            continue;
        }
        if (input.attribute < 0 || input.attribute >= int32_t(MTLVertexDescriptor::kSlotCount))
            return false;
        const MTLVertexDescriptor::Attribute& attribute = layout.attributes[input.attribute];
        const auto found = m_Draw.bound[0].buffers.find(attribute.bufferIndex);
        MTLBuffer* buffer = found != m_Draw.bound[0].buffers.end() ? kits::Cast<MTLBuffer>(found->second.object.get()) : nullptr;
        if (attribute.bufferIndex >= MTLVertexDescriptor::kSlotCount || buffer == nullptr)
            return false;
        const MTLVertexDescriptor::Layout& stream = layout.layouts[attribute.bufferIndex];
        NSUInteger element = 0;
        if (stream.stepFunction == MTLVertexStepFunctionPerVertex)
            element = vertex;
        else if (stream.stepFunction == MTLVertexStepFunctionPerInstance)
            element = stream.stepRate != 0 ? instance / stream.stepRate : 0;
        const NSUInteger at = found->second.offset + element * stream.stride + attribute.offset;
        if (at >= buffer->length())
            return false;
        Vec4 value;
        if (!DecodeVertexAttribute(attribute.format, buffer->gpuBytes() + at, buffer->length() - at, value))
            return false;
        std::memcpy(r + input.reg, value.data(), size_t(std::min(input.components, 4)) * sizeof(float));
    }
    m_Vertex->Run(r, m_VertexBindings);
    const std::vector<Slot>& outputs = m_Vertex->Outputs();
    std::memcpy(shaded.clip.data(), r + outputs[size_t(m_PositionOutput)].reg, 4 * sizeof(float));
    shaded.outputs.resize(m_VaryingFloats);
    size_t at = 0;
    for (const auto& [output, components] : m_Varyings)
    {
        std::memcpy(shaded.outputs.data() + at, r + outputs[output].reg, size_t(components) * sizeof(float));
        at += size_t(components);
    }
    return std::isfinite(shaded.clip[0]) && std::isfinite(shaded.clip[1]) && std::isfinite(shaded.clip[2]) && std::isfinite(shaded.clip[3]);
}

WindowVertex DrawRun::ToWindow(const Shaded& vertex, const std::vector<float>& varyings, const Vec4& clip) const
{
    WindowVertex out;
    out.source = &vertex;
    out.inverseW = 1.0f / clip[3];
    out.x = float(m_Viewport.originX + (clip[0] * out.inverseW + 1.0) * 0.5 * m_Viewport.width);
    out.y = float(m_Viewport.originY + (1.0 - clip[1] * out.inverseW) * 0.5 * m_Viewport.height);
    const float ndcZ = clip[2] * out.inverseW;
    out.z = float(m_Viewport.znear + (m_DepthClamp ? std::clamp(ndcZ, 0.0f, 1.0f) : ndcZ) * (m_Viewport.zfar - m_Viewport.znear));
    out.varyings.resize(varyings.size());
    for (size_t i = 0; i < varyings.size(); ++i)
        out.varyings[i] = varyings[i] * out.inverseW;
    return out;
}

// Clips a polygon of clip-space vertices (with their varyings) to w > 0 and, unless clamped, to
// 0 <= z <= w, then draws it as a fan.
void DrawRun::Primitive(const Shaded* const* vertices, int32_t count)
{
    struct Clipped
    {
        Vec4 clip;
        std::vector<float> varyings;
        const Shaded* source;
    };
    std::vector<Clipped> polygon;
    for (int32_t i = 0; i < count; ++i)
        polygon.push_back({vertices[i]->clip, vertices[i]->outputs, vertices[i]});
    const auto clipAgainst = [&](const std::function<float(const Vec4&)>& distance) {
        std::vector<Clipped> out;
        for (size_t i = 0; i < polygon.size(); ++i)
        {
            const Clipped& a = polygon[i];
            const Clipped& b = polygon[(i + 1) % polygon.size()];
            const float da = distance(a.clip), db = distance(b.clip);
            if (da >= 0.0f)
                out.push_back(a);
            if ((da >= 0.0f) != (db >= 0.0f) && polygon.size() > 1)
            {
                const float t = da / (da - db);
                Clipped mid{{}, std::vector<float>(a.varyings.size()), a.source};
                for (size_t k = 0; k < 4; ++k)
                    mid.clip[k] = a.clip[k] + (b.clip[k] - a.clip[k]) * t;
                for (size_t k = 0; k < a.varyings.size(); ++k)
                    mid.varyings[k] = a.varyings[k] + (b.varyings[k] - a.varyings[k]) * t;
                out.push_back(std::move(mid));
            }
        }
        polygon.swap(out);
    };
    const bool lines = count == 2;
    if (!lines)
    {
        clipAgainst([](const Vec4& v) { return v[3] - 1e-6f; });
        // A guard band 64 viewports wide keeps window positions small enough to be exact.
        clipAgainst([](const Vec4& v) { return 64.0f * v[3] - v[0]; });
        clipAgainst([](const Vec4& v) { return 64.0f * v[3] + v[0]; });
        clipAgainst([](const Vec4& v) { return 64.0f * v[3] - v[1]; });
        clipAgainst([](const Vec4& v) { return 64.0f * v[3] + v[1]; });
        if (!m_DepthClamp)
        {
            clipAgainst([](const Vec4& v) { return v[2]; });
            clipAgainst([](const Vec4& v) { return v[3] - v[2]; });
        }
        if (polygon.size() < 3)
            return;
    }
    else if (polygon[0].clip[3] <= 0.0f || polygon[1].clip[3] <= 0.0f)
        return;
    std::vector<WindowVertex> window;
    for (const Clipped& vertex : polygon)
        window.push_back(ToWindow(*vertex.source, vertex.varyings, vertex.clip));
    if (lines)
    {
        Line(window[0], window[1], true);
        return;
    }
    // Facing from the winding as the viewer sees it (y up).
    const float area = (window[1].x - window[0].x) * (window[2].y - window[0].y) - (window[1].y - window[0].y) * (window[2].x - window[0].x);
    const bool clockwise = area > 0.0f;
    const bool front = m_Winding == MTLWindingCounterClockwise ? !clockwise : clockwise;
    if ((m_CullMode == MTLCullModeFront && front) || (m_CullMode == MTLCullModeBack && !front))
        return;
    if (m_FillMode == MTLTriangleFillModeLines)
    {
        for (size_t i = 0; i < window.size(); ++i)
            Line(window[i], window[(i + 1) % window.size()], front);
        return;
    }
    for (size_t i = 1; i + 1 < window.size(); ++i)
        Triangle(window[0], window[i], window[i + 1], front);
}

void DrawRun::Triangle(const WindowVertex& a0, const WindowVertex& b0, const WindowVertex& c0, bool frontFacing)
{
    // Positions snapped to 1/256 of a pixel, as the hardware's fixed-point rasteriser does; the
    // edge functions are then exact integers, so a pixel centre on an edge shared by two
    // triangles belongs to exactly one of them.
    constexpr int64_t kSubpixels = 256;
    const auto snap = [](float value) { return int64_t(std::llround(double(value) * double(kSubpixels))); };
    const WindowVertex* v[3] = {&a0, &b0, &c0};
    for (const WindowVertex* vertex : v)
        if (!std::isfinite(vertex->x) || !std::isfinite(vertex->y) || std::fabs(vertex->x) > 1e6f || std::fabs(vertex->y) > 1e6f)
            return;
    int64_t x[3], y[3];
    for (int32_t i = 0; i < 3; ++i)
        x[i] = snap(v[i]->x), y[i] = snap(v[i]->y);
    int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area == 0)
        return;
    if (area < 0)
    {
        std::swap(v[1], v[2]);
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        area = -area;
    }
    // Edge e runs opposite vertex e, positive inside: E(p) = dx (py - y0) - dy (px - x0). A pixel
    // centre on an edge belongs to the triangle when the edge is a left edge or a bottom edge
    // (horizontal, inside above): the OpenGL ES rasteriser's top-left rule, taken with its
    // window's origin at the bottom, so that the two devices cover the same pixels.
    struct Edge
    {
        int64_t x0, y0, dx, dy;
        bool inclusive;
        int64_t At(int64_t px, int64_t py) const { return dx * (py - y0) - dy * (px - x0); }
    };
    Edge edges[3];
    for (int32_t e = 0; e < 3; ++e)
    {
        const int32_t from = (e + 1) % 3, to = (e + 2) % 3;
        const int64_t dx = x[to] - x[from], dy = y[to] - y[from];
        edges[e] = Edge{x[from], y[from], dx, dy, (dy == 0 && dx < 0) || dy < 0};
    }
    const float minX = float(std::min({x[0], x[1], x[2]})) / kSubpixels, maxX = float(std::max({x[0], x[1], x[2]})) / kSubpixels;
    const float minY = float(std::min({y[0], y[1], y[2]})) / kSubpixels, maxY = float(std::max({y[0], y[1], y[2]})) / kSubpixels;
    const float viewLeft = float(std::max(m_Viewport.originX, 0.0)), viewTop = float(std::max(m_Viewport.originY, 0.0));
    const float viewRight = float(m_Viewport.originX + m_Viewport.width), viewBottom = float(m_Viewport.originY + m_Viewport.height);
    const int64_t left = int64_t(std::max({std::floor(minX), float(m_Scissor.x), std::floor(viewLeft)}));
    const int64_t top = int64_t(std::max({std::floor(minY), float(m_Scissor.y), std::floor(viewTop)}));
    const int64_t right = int64_t(std::min({std::ceil(maxX), float(m_Scissor.x + m_Scissor.width), std::ceil(viewRight)}));
    const int64_t bottom = int64_t(std::min({std::ceil(maxY), float(m_Scissor.y + m_Scissor.height), std::ceil(viewBottom)}));
    if (left >= right || top >= bottom)
        return;

    // Planes over the pixel: depth, 1/w and each varying over w, as a x + b y + c in pixels.
    // Vertex e's weight is E_e / area, whose steps per pixel are -dy K and dx K.
    const double inverseArea = 1.0 / double(area);
    const auto plane = [&](float value0, float value1, float value2, double out[3]) {
        const float values[3] = {value0, value1, value2};
        out[0] = out[1] = out[2] = 0.0;
        for (int32_t e = 0; e < 3; ++e)
        {
            out[0] += double(values[e]) * double(-edges[e].dy * kSubpixels) * inverseArea;
            out[1] += double(values[e]) * double(edges[e].dx * kSubpixels) * inverseArea;
            out[2] += double(values[e]) * double(edges[e].At(0, 0)) * inverseArea;
        }
    };
    double depthPlane[3], wPlane[3];
    plane(v[0]->z, v[1]->z, v[2]->z, depthPlane);
    plane(v[0]->inverseW, v[1]->inverseW, v[2]->inverseW, wPlane);
    m_Planes.resize(m_VaryingFloats * 3);
    for (size_t i = 0; i < m_VaryingFloats; ++i)
        plane(v[0]->varyings[i], v[1]->varyings[i], v[2]->varyings[i], &m_Planes[3 * i]);
    const bool neighbours = m_Fragment != nullptr && m_Fragment->NeedsNeighbours();
    float* varyings = m_Varying.data();
    float* rightVaryings = m_RightVarying.data();
    float* belowVaryings = m_BelowVarying.data();
    for (int64_t py = top; py < bottom; ++py)
    {
        const int64_t cy = py * kSubpixels + kSubpixels / 2;
        int64_t values[3], steps[3];
        for (int32_t e = 0; e < 3; ++e)
        {
            values[e] = edges[e].At(left * kSubpixels + kSubpixels / 2, cy);
            steps[e] = -edges[e].dy * kSubpixels;
        }
        // The row's pixels inside every edge: E + k step >= 1 (>= 0 on an inclusive edge).
        int64_t first = 0, last = right - left;
        for (int32_t e = 0; e < 3 && first < last; ++e)
        {
            const int64_t need = (edges[e].inclusive ? 0 : 1) - values[e];
            if (steps[e] == 0)
            {
                if (need > 0)
                    first = last;
            }
            else if (steps[e] > 0)
                first = std::max(first, need <= 0 ? 0 : (need + steps[e] - 1) / steps[e]);
            else
                last = std::min(last, need > 0 ? int64_t(0) : (-need) / (-steps[e]) + 1);
        }
        if (first >= last)
            continue;
        for (int32_t e = 0; e < 3; ++e)
            values[e] += steps[e] * first;
        // The planes at the span's first pixel centre, stepped a pixel at a time.
        const double fx = double(left + first) + 0.5, fy = double(py) + 0.5;
        double inverseW = wPlane[0] * fx + wPlane[1] * fy + wPlane[2];
        double depthValue = depthPlane[0] * fx + depthPlane[1] * fy + depthPlane[2];
        m_Row.resize(m_VaryingFloats);
        for (size_t i = 0; i < m_VaryingFloats; ++i)
            m_Row[i] = m_Planes[3 * i] * fx + m_Planes[3 * i + 1] * fy + m_Planes[3 * i + 2];
        for (int64_t px = left + first; px < left + last; ++px)
        {
            bool inside = true;
            for (int32_t e = 0; e < 3; ++e)
                inside = inside && (values[e] > 0 || (values[e] == 0 && edges[e].inclusive));
            if (inside)
            {
                const double w = 1.0 / inverseW;
                for (size_t i = 0; i < m_VaryingFloats; ++i)
                    varyings[i] = float(m_Row[i] * w);
                if (neighbours)
                {
                    const double rightW = 1.0 / (inverseW + wPlane[0]), belowW = 1.0 / (inverseW + wPlane[1]);
                    for (size_t i = 0; i < m_VaryingFloats; ++i)
                    {
                        rightVaryings[i] = float((m_Row[i] + m_Planes[3 * i]) * rightW);
                        belowVaryings[i] = float((m_Row[i] + m_Planes[3 * i + 1]) * belowW);
                    }
                }
                Fragment(NSUInteger(px), NSUInteger(py), float(depthValue), varyings, neighbours ? rightVaryings : nullptr, neighbours ? belowVaryings : nullptr,
                         frontFacing);
            }
            for (int32_t e = 0; e < 3; ++e)
                values[e] += steps[e];
            inverseW += wPlane[0];
            depthValue += depthPlane[0];
            for (size_t i = 0; i < m_VaryingFloats; ++i)
                m_Row[i] += m_Planes[3 * i];
        }
    }
    // The next triangle may cover these pixels: they are written first.
    if (m_Fragment != nullptr)
        Flush();
}

// A line as one fragment a step along its longer axis.
void DrawRun::Line(const WindowVertex& a, const WindowVertex& b, bool frontFacing)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const int64_t steps = std::min<int64_t>(int64_t(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))), 1 << 16);
    std::vector<float> varyings(m_VaryingFloats);
    for (int64_t i = 0; i < steps; ++i)
    {
        const float t = (float(i) + 0.5f) / float(steps);
        const float x = a.x + dx * t, y = a.y + dy * t;
        if (x < float(m_Scissor.x) || y < float(m_Scissor.y) || x >= float(m_Scissor.x + m_Scissor.width) || y >= float(m_Scissor.y + m_Scissor.height))
            continue;
        const float inverseW = a.inverseW + (b.inverseW - a.inverseW) * t;
        for (size_t k = 0; k < m_VaryingFloats; ++k)
            varyings[k] = (a.varyings[k] + (b.varyings[k] - a.varyings[k]) * t) / inverseW;
        Fragment(NSUInteger(x), NSUInteger(y), a.z + (b.z - a.z) * t, varyings.data(), nullptr, nullptr, frontFacing);
    }
    if (m_Fragment != nullptr)
        Flush();
}

bool DrawRun::Tests(NSUInteger x, NSUInteger y, float depth, bool frontFacing)
{
    const MTLStencilDescriptor* stencil = nullptr;
    if (m_DepthStencil != nullptr)
        stencil = (frontFacing ? m_DepthStencil->frontFaceStencil : m_DepthStencil->backFaceStencil).get();
    float* storedDepth = m_Depth != nullptr && x < m_DepthWidth && y < m_DepthHeight ? m_Depth + y * m_DepthRowFloats + x : nullptr;
    uint8_t* storedStencil = m_Stencil != nullptr && stencil != nullptr && x < m_StencilWidth && y < m_StencilHeight ? m_Stencil + y * m_StencilRowBytes + x : nullptr;
    if (storedDepth == nullptr && storedStencil == nullptr)
        return true;
    const NSUInteger depthCompare = m_DepthStencil != nullptr ? m_DepthStencil->depthCompareFunction : MTLCompareFunctionAlways;
    const bool depthPassed = storedDepth == nullptr || Compare(depthCompare, depth, *storedDepth);
    if (storedStencil != nullptr)
    {
        const uint32_t masked = m_StencilReference & stencil->readMask, storedMasked = *storedStencil & stencil->readMask;
        const bool stencilPassed = Compare(stencil->stencilCompareFunction, float(masked), float(storedMasked));
        const NSUInteger operation = !stencilPassed ? stencil->stencilFailureOperation : !depthPassed ? stencil->depthFailureOperation : stencil->depthStencilPassOperation;
        const uint8_t value = StencilOperation(operation, *storedStencil, uint8_t(m_StencilReference));
        *storedStencil = uint8_t((*storedStencil & ~stencil->writeMask) | (value & stencil->writeMask));
        if (!stencilPassed)
            return false;
    }
    if (!depthPassed)
        return false;
    if (storedDepth != nullptr && m_DepthStencil != nullptr && m_DepthStencil->depthWriteEnabled)
        *storedDepth = depth;
    return true;
}

void DrawRun::Fragment(NSUInteger x, NSUInteger y, float depth, const float* varyings, const float* right, const float* below, bool frontFacing)
{
    // Without a fragment function only the tests run; a function that may discard has its
    // fragment tested after it.
    if (m_Fragment == nullptr)
    {
        Tests(x, y, depth, frontFacing);
        return;
    }
    const bool late = m_Fragment->Discards();
    if (!late && !Tests(x, y, depth, frontFacing))
        return;
    const int32_t lane = m_Queued++;
    m_Lanes[lane] = Lane{x, y, depth, frontFacing};
    const int32_t lanes = m_LaneCount;
    const auto write = [&](float* registers, const Slot& input, size_t i, const float* values, float fx, float fy) {
        if (input.position)
        {
            const float position[4] = {fx, fy, depth, 1.0f};
            for (int32_t c = 0; c < 4; ++c)
                registers[ptrdiff_t(input.reg + c) * lanes + lane] = position[c];
        }
        else if (input.frontFacing)
            registers[ptrdiff_t(input.reg) * lanes + lane] = frontFacing ? 1.0f : 0.0f;
        else if (m_FragmentInputOffsets[i] >= 0)
        {
            const float* from = values + m_FragmentInputOffsets[i];
            for (int32_t c = 0; c < std::min(input.components, 4); ++c)
                registers[ptrdiff_t(input.reg + c) * lanes + lane] = from[c];
        }
    };
    const std::vector<Slot>& inputs = m_Fragment->Inputs();
    m_QueuedNeighbours = right != nullptr && below != nullptr;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        write(m_FragmentRegisters.data(), inputs[i], i, varyings, float(x) + 0.5f, float(y) + 0.5f);
        if (m_QueuedNeighbours && m_Fragment->NeighbourReads(i))
        {
            write(m_RightRegisters.data(), inputs[i], i, right, float(x) + 1.5f, float(y) + 0.5f);
            write(m_BelowRegisters.data(), inputs[i], i, below, float(x) + 0.5f, float(y) + 1.5f);
        }
    }
    if (m_Queued == m_LaneCount)
        Flush();
}

void DrawRun::Flush()
{
    const int32_t count = m_Queued;
    m_Queued = 0;
    if (count == 0)
        return;
    bool kept[Function::kMaxLanes];
    const int32_t lanes = m_LaneCount;
    m_Fragment->RunLanes(m_FragmentRegisters.data(), lanes, count, m_FragmentBindings, m_QueuedNeighbours ? m_RightRegisters.data() : nullptr,
                         m_QueuedNeighbours ? m_BelowRegisters.data() : nullptr, kept);
    const bool late = m_Fragment->Discards();
    const float* r = m_FragmentRegisters.data();
    for (int32_t lane = 0; lane < count; ++lane)
    {
        const Lane& fragment = m_Lanes[lane];
        if (!kept[lane] || (late && !Tests(fragment.x, fragment.y, fragment.depth, fragment.frontFacing)))
            continue;
        for (const Slot& output : m_Fragment->Outputs())
        {
            if (output.color < 0 || output.color >= int32_t(MTLRenderPassDescriptor::kColorAttachmentCount))
                continue;
            const Target& target = m_Colors[output.color];
            if (target.image == nullptr || fragment.x >= target.width || fragment.y >= target.height)
                continue;
            const MTLRenderPipelineColorAttachmentDescriptor* blend = target.blend;
            const bool blending = blend != nullptr && blend->blendingEnabled;
            const NSUInteger mask = blend != nullptr ? blend->writeMask : 0xF;
            if (mask == 0)
                continue;
            Vec4 source;
            for (int32_t c = 0; c < 4; ++c)
                source[size_t(c)] = r[ptrdiff_t(output.reg + c) * lanes + lane];
            uint8_t* pixel = target.image + fragment.y * target.rowBytes + fragment.x * target.pixelBytes;
            const MTLPixelFormat format = target.texture->pixelFormat();
            if (target.normalized)
                for (float& channel : source)
                    channel = std::clamp(std::isnan(channel) ? 0.0f : channel, 0.0f, 1.0f);
            Vec4 destination{};
            const bool readable = (blending || mask != 0xF) && kits::metal::shading::DecodePixel(uint32_t(format), pixel, destination);
            Vec4 result = source;
            if (blending && readable)
            {
                for (size_t channel = 0; channel < 4; ++channel)
                {
                    const bool alpha = channel == 3;
                    const NSUInteger sourceFactor = alpha ? blend->sourceAlphaBlendFactor : blend->sourceRGBBlendFactor;
                    const NSUInteger destinationFactor = alpha ? blend->destinationAlphaBlendFactor : blend->destinationRGBBlendFactor;
                    const NSUInteger operation = alpha ? blend->alphaBlendOperation : blend->rgbBlendOperation;
                    const float sourcePart = operation >= 3 ? source[channel] : source[channel] * Factor(sourceFactor, channel, source, destination, m_BlendColor);
                    const float destinationPart =
                        operation >= 3 ? destination[channel] : destination[channel] * Factor(destinationFactor, channel, source, destination, m_BlendColor);
                    result[channel] = Blend(operation, sourcePart, destinationPart);
                }
            }
            // Write mask bits: 8 red, 4 green, 2 blue, 1 alpha.
            if (mask != 0xF && readable)
            {
                const NSUInteger bits[4] = {8, 4, 2, 1};
                for (size_t channel = 0; channel < 4; ++channel)
                    if ((mask & bits[channel]) == 0)
                        result[channel] = destination[channel];
            }
            kits::metal::shading::EncodePixel(uint32_t(format), result, pixel);
        }
    }
}

void DrawRun::Run()
{
    if (!Prepare())
        return;
    std::vector<NSUInteger> indices;
    NSUInteger primitive = 0, instances = 1, baseInstance = 0;
    if (!Vertices(indices, primitive, instances, baseInstance) || instances == 0)
        return;
    if (primitive != MTLPrimitiveTypeTriangle && primitive != MTLPrimitiveTypeTriangleStrip && primitive != MTLPrimitiveTypeLine && primitive != MTLPrimitiveTypeLineStrip)
        return;
    instances = std::min<NSUInteger>(instances, 1u << 16);
    for (NSUInteger instance = baseInstance; instance < baseInstance + instances; ++instance)
    {
        // Each distinct vertex shaded once.
        std::vector<Shaded> shaded(indices.size());
        std::vector<bool> valid(indices.size(), false);
        std::map<NSUInteger, size_t> first;
        for (size_t i = 0; i < indices.size(); ++i)
        {
            const auto found = first.find(indices[i]);
            if (found != first.end())
            {
                shaded[i] = shaded[found->second];
                valid[i] = valid[found->second];
                continue;
            }
            first[indices[i]] = i;
            valid[i] = Shade(indices[i], instance, shaded[i]);
        }
        const auto draw = [&](std::initializer_list<size_t> corners) {
            const Shaded* vertices[3];
            int32_t count = 0;
            for (size_t corner : corners)
            {
                if (!valid[corner])
                    return;
                vertices[count++] = &shaded[corner];
            }
            Primitive(vertices, count);
        };
        switch (primitive)
        {
            case MTLPrimitiveTypeTriangle:
                for (size_t i = 0; i + 2 < indices.size(); i += 3)
                    draw({i, i + 1, i + 2});
                break;
            case MTLPrimitiveTypeTriangleStrip:
                for (size_t i = 0; i + 2 < indices.size(); ++i)
                    if (i % 2 == 0)
                        draw({i, i + 1, i + 2});
                    else
                        draw({i + 1, i, i + 2});
                break;
            case MTLPrimitiveTypeLine:
                for (size_t i = 0; i + 1 < indices.size(); i += 2)
                    draw({i, i + 1});
                break;
            default:
                for (size_t i = 0; i + 1 < indices.size(); ++i)
                    draw({i, i + 1});
                break;
        }
    }
}
} // namespace

namespace kits::metal
{
void RasteriseDraw(MTLRenderCommandEncoder& encoder, const CommandRecord& draw)
{
    DrawRun(encoder, draw).Run();
}

std::vector<std::string> UndrawnPipelines()
{
    std::lock_guard<std::mutex> lock(s_UndrawnMutex);
    return s_Undrawn;
}
} // namespace kits::metal
