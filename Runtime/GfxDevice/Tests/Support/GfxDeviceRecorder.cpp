#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
const char* const kGfxDeviceOperationNames[] = {
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments) #name,
#include "Runtime/GfxDevice/GfxDeviceOps.def"
};

// The handle prefix of a pointee type.
template<typename T>
constexpr char HandlePrefix()
{
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<Plain, GfxBuffer>)
        return 'B';
    else if constexpr (std::is_same_v<Plain, RenderSurfaceBase>)
        return 'S';
    else if constexpr (std::is_same_v<Plain, GpuProgram>)
        return 'G';
    else if constexpr (std::is_same_v<Plain, ComputeProgram>)
        return 'C';
    else if constexpr (std::is_same_v<Plain, DeviceBlendState> || std::is_same_v<Plain, DeviceDepthState> || std::is_same_v<Plain, DeviceStencilState> || std::is_same_v<Plain, DeviceRasterState>)
        return 'R';
    else
        return 'P';
}

void AppendFloat(std::string& line, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", bits);
    line += text;
}

void AppendFloats(std::string& line, const float* values, int count)
{
    line += '{';
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            line += ' ';
        AppendFloat(line, values[i]);
    }
    line += '}';
}

template<typename T>
void AppendValues(std::string& line, const T* values, uint32_t count)
{
    line += '[';
    for (uint32_t i = 0; values != nullptr && i < count; ++i)
    {
        if (i > 0)
            line += ' ';
        line += std::to_string(static_cast<long long>(values[i]));
    }
    line += ']';
}

// The content of a compute resources record (the record itself differs between modes).
void AppendComputeResources(GfxDeviceRecorder& recorder, std::string& line, const ComputeResources* r)
{
    if (r == nullptr)
    {
        line += "null";
        return;
    }
    line += "{tex ";
    AppendValues(line, r->textureIds, r->textureCount);
    AppendValues(line, r->textureDimensions, r->textureCount);
    AppendValues(line, r->textureBindPoints, r->textureCount);
    AppendValues(line, r->textureSamplerBindPoints, r->textureCount);
    line += " samplers ";
    AppendValues(line, r->samplerCodes, r->samplerCount);
    AppendValues(line, r->samplerBindPoints, r->samplerCount);
    line += " buffers ";
    AppendValues(line, r->bufferIds, r->bufferCount);
    AppendValues(line, r->bufferBindPoints, r->bufferCount);
    AppendValues(line, r->bufferValues, r->bufferCount);
    line += " rw ";
    AppendValues(line, r->randomWriteBufferIds, r->randomWriteCount);
    AppendValues(line, r->randomWriteTextureIds, r->randomWriteCount);
    AppendValues(line, r->randomWriteDimensions, r->randomWriteCount);
    AppendValues(line, r->randomWriteMipLevels, r->randomWriteCount);
    AppendValues(line, r->randomWriteBindPoints, r->randomWriteCount);
    AppendValues(line, r->randomWriteValues, r->randomWriteCount);
    line += '}';
}

void AppendSkinningDescription(GfxDeviceRecorder& recorder, std::string& line, const GPUSkinningDescription* d)
{
    if (d == nullptr)
    {
        line += "null";
        return;
    }
    line += "{source ";
    recorder.AppendHandle(line, d->sourceBuffer, 'B');
    line += " +" + std::to_string(d->sourceOffset) + " vertices " + std::to_string(d->vertexCount) + " stride " + std::to_string(d->vertexStride) + " to ";
    recorder.AppendHandle(line, d->destinationBuffer, 'B');
    line += " channels " + std::to_string(d->channelFlags) + (d->lastOfFrame ? " last}" : "}");
}

// One argument, formatted by its declared parameter type.
template<typename Parameter, typename Argument>
void AppendArgument(GfxDeviceRecorder& recorder, std::string& line, const Argument& value)
{
    using Plain = std::remove_cv_t<std::remove_reference_t<Parameter>>;
    constexpr bool written = std::is_lvalue_reference_v<Parameter> && !std::is_const_v<std::remove_reference_t<Parameter>>;
    if constexpr (written && !std::is_pointer_v<Plain>)
        line += "out";
    else if constexpr (std::is_same_v<Plain, bool>)
        line += value ? "true" : "false";
    else if constexpr (std::is_same_v<Plain, float>)
        AppendFloat(line, value);
    else if constexpr (std::is_integral_v<Plain> || std::is_enum_v<Plain>)
        line += std::to_string(static_cast<long long>(value));
    else if constexpr (std::is_same_v<Plain, const char*>)
        line += value != nullptr ? std::string("\"") + value + "\"" : std::string("null");
    else if constexpr (std::is_same_v<Plain, const ComputeResources*>)
        AppendComputeResources(recorder, line, value);
    else if constexpr (std::is_same_v<Plain, const GPUSkinningDescription*>)
        AppendSkinningDescription(recorder, line, value);
    else if constexpr (std::is_same_v<Plain, const GPUSkinningEntry*>)
        line += "entries";
    else if constexpr (std::is_pointer_v<Plain> && std::is_function_v<std::remove_pointer_t<Plain>>)
        line += value != nullptr ? "fn" : "null";
    else if constexpr (std::is_pointer_v<Plain>)
        recorder.AppendHandle(line, static_cast<const void*>(value), HandlePrefix<std::remove_pointer_t<Plain>>());
    else if constexpr (std::is_same_v<Plain, Matrix4x4f>)
        AppendFloats(line, value.GetPtr(), 16);
    else if constexpr (std::is_same_v<Plain, Vector4f>)
        AppendFloats(line, value.GetPtr(), 4);
    else if constexpr (std::is_same_v<Plain, RectInt>)
        line += "{" + std::to_string(value.x) + " " + std::to_string(value.y) + " " + std::to_string(value.width) + " " + std::to_string(value.height) + "}";
    else if constexpr (std::is_same_v<Plain, RenderSurfaceHandle>)
        recorder.AppendHandle(line, value.object, 'S');
    else if constexpr (std::is_same_v<Plain, RenderTargetSetup>)
    {
        line += '{';
        for (int i = 0; i < value.colorCount && i < RenderTargetSetup::kMaxColorAttachments; ++i)
        {
            recorder.AppendHandle(line, value.color[i], 'S');
            line += ' ';
        }
        line += "depth ";
        recorder.AppendHandle(line, value.depth, 'S');
        line += " mip " + std::to_string(value.mipLevel) + " face " + std::to_string(value.cubemapFace) + " slice " + std::to_string(value.depthSlice) + "}";
    }
    else if constexpr (std::is_same_v<Plain, GfxTextureParams>)
    {
        line += "{dim " + std::to_string(value.dimension) + " filter " + std::to_string(value.filter) + " wrap " + std::to_string(value.wrapU) + " " +
                std::to_string(value.wrapV) + " " + std::to_string(value.wrapW) + " aniso " + std::to_string(value.anisotropy) + " bias ";
        AppendFloat(line, value.mipBias);
        line += std::string(" mips ") + (value.hasMips ? "true" : "false") + " colorSpace " + std::to_string(value.colorSpace) + " usage " +
                std::to_string(value.samplerUsage) + "}";
    }
    else if constexpr (std::is_same_v<Plain, GfxBufferDesc>)
        line += "{size " + std::to_string(value.size) + " target " + std::to_string(value.target) + " mode " + std::to_string(value.updateMode) + " stride " + std::to_string(value.stride) + "}";
    else if constexpr (std::is_same_v<Plain, AsyncUploadBufferSettings>)
        line += "{size " + std::to_string(value.bufferSizeMB) + " persistent " + std::to_string(value.persistentBuffer) + "}";
    else if constexpr (std::is_same_v<Plain, GfxDevice>)
        recorder.AppendHandle(line, &value, 'P');
    else
        line += "{}";
}

template<typename Operation>
struct OperationParameters;

template<typename Result, typename... Parameters>
struct OperationParameters<Result (GfxDevice::*)(Parameters...)>
{
    template<typename... Args>
    static void Append(GfxDeviceRecorder& recorder, std::string& line, const Args&... arguments)
    {
        [[maybe_unused]] bool first = true;
        ((line += first ? "" : ", ", first = false, AppendArgument<Parameters>(recorder, line, arguments)), ...);
    }
};

template<typename Operation>
struct OperationResult;

template<typename Result, typename... Parameters>
struct OperationResult<Result (GfxDevice::*)(Parameters...)>
{
    typedef Result Type;
};

// What the recorder answers: the base body when there is one (the lambda), else a
// value-initialised result; the specialisations below keep state for the operations every
// device supplies.
template<auto Operation>
struct GfxRecorderAnswer
{
    template<typename Base, typename... Args>
    static decltype(auto) Call(GfxDeviceRecorder&, Base base, Args&&...)
    {
        if constexpr (std::is_same_v<Base, std::nullptr_t>)
        {
            using Result = typename OperationResult<decltype(Operation)>::Type;
            if constexpr (!std::is_void_v<Result>)
                return Result{};
        }
        else
            return base();
    }
};

#define GFX_RECORDER_ANSWER(name, signature) \
    template<>                               \
    struct GfxRecorderAnswer<static_cast<signature>(&GfxDevice::name)>

template<typename T>
T* KeepState(std::vector<std::unique_ptr<T>>& list, const decltype(T::sourceState)& state)
{
    list.push_back(std::make_unique<T>());
    list.back()->sourceState = state;
    return list.back().get();
}

GFX_RECORDER_ANSWER(CreateBlendState, DeviceBlendState* (GfxDevice::*)(const GfxBlendState&))
{
    static DeviceBlendState* Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxBlendState& state) { return KeepState(r.blendStates, state); }
};
GFX_RECORDER_ANSWER(CreateDepthState, DeviceDepthState* (GfxDevice::*)(const GfxDepthState&))
{
    static DeviceDepthState* Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxDepthState& state) { return KeepState(r.depthStates, state); }
};
GFX_RECORDER_ANSWER(CreateStencilState, DeviceStencilState* (GfxDevice::*)(const GfxStencilState&))
{
    static DeviceStencilState* Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxStencilState& state) { return KeepState(r.stencilStates, state); }
};
GFX_RECORDER_ANSWER(CreateRasterState, DeviceRasterState* (GfxDevice::*)(const GfxRasterState&))
{
    static DeviceRasterState* Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxRasterState& state) { return KeepState(r.rasterStates, state); }
};
GFX_RECORDER_ANSWER(SetBlendState, void (GfxDevice::*)(const DeviceBlendState*))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const DeviceBlendState* state) { r.stored.blend = state; }
};
GFX_RECORDER_ANSWER(SetRasterState, void (GfxDevice::*)(const DeviceRasterState*))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const DeviceRasterState* state) { r.stored.raster = state; }
};
GFX_RECORDER_ANSWER(SetDepthState, void (GfxDevice::*)(const DeviceDepthState*))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const DeviceDepthState* state) { r.stored.depth = state; }
};
GFX_RECORDER_ANSWER(SetStencilState, void (GfxDevice::*)(const DeviceStencilState*, int32_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const DeviceStencilState* state, int32_t stencilRef)
    {
        r.stored.stencil = state;
        r.GfxDevice::SetStencilRef(stencilRef);
    }
};
GFX_RECORDER_ANSWER(SetSRGBWrite, void (GfxDevice::*)(bool))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, bool enable) { r.stored.sRGBWrite = enable; }
};
GFX_RECORDER_ANSWER(GetSRGBWrite, bool (GfxDevice::*)())
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.stored.sRGBWrite; }
};
GFX_RECORDER_ANSWER(SetUserBackfaceMode, void (GfxDevice::*)(bool))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, bool enable) { r.State().userBackfaceMode = enable; }
};
GFX_RECORDER_ANSWER(SetForceCullMode, void (GfxDevice::*)(int32_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, int32_t cullMode) { r.State().forcedCullMode = cullMode; }
};
GFX_RECORDER_ANSWER(SetWireframe, void (GfxDevice::*)(bool))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, bool wireframe) { r.stored.wireframe = wireframe; }
};
GFX_RECORDER_ANSWER(GetWireframe, bool (GfxDevice::*)())
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.stored.wireframe; }
};
GFX_RECORDER_ANSWER(SetNormalizationBackface, void (GfxDevice::*)(bool))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, bool enable) { r.stored.normalizationBackface = enable; }
};
GFX_RECORDER_ANSWER(SetViewport, void (GfxDevice::*)(const RectInt&))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const RectInt& rect) { r.stored.viewport = rect; }
};
GFX_RECORDER_ANSWER(GetViewport, RectInt (GfxDevice::*)())
{
    static RectInt Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.stored.viewport; }
};
GFX_RECORDER_ANSWER(SetScissorRect, void (GfxDevice::*)(const RectInt&))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const RectInt& rect)
    {
        r.stored.scissor = rect;
        r.stored.scissorEnabled = true;
    }
};
GFX_RECORDER_ANSWER(DisableScissor, void (GfxDevice::*)())
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t) { r.stored.scissorEnabled = false; }
};
GFX_RECORDER_ANSWER(IsScissorEnabled, bool (GfxDevice::*)())
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.stored.scissorEnabled; }
};
GFX_RECORDER_ANSWER(GetScissorRect, RectInt (GfxDevice::*)())
{
    static RectInt Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.stored.scissor; }
};
GFX_RECORDER_ANSWER(SetShadersMainThread, void (GfxDevice::*)(const GfxPassPrograms*, const ShaderPropertySheet*, const ShaderPropertySheet*))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxPassPrograms* programs, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
    {
        r.GfxThreadableDevice::SetShadersMainThread(programs, local, global);
    }
};
GFX_RECORDER_ANSWER(CreateBuffer, GfxBuffer* (GfxDevice::*)(const GfxBufferDesc&))
{
    static GfxBuffer* Call(GfxDeviceRecorder& r, std::nullptr_t, const GfxBufferDesc& desc)
    {
        GfxRecorderBuffer* buffer = new GfxRecorderBuffer(desc);
        r.RegisterBuffer(buffer);
        return buffer;
    }
};
GFX_RECORDER_ANSWER(UpdateBuffer, void (GfxDevice::*)(GfxBuffer*, const void*, uint32_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, GfxBuffer* buffer, const void* data, uint32_t)
    {
        if (buffer != nullptr)
            r.AddDataDigest("UpdateBuffer", data, data != nullptr ? static_cast<GfxRecorderBuffer*>(buffer)->bytes.size() : 0);
        if (buffer != nullptr && data != nullptr)
            std::memcpy(static_cast<GfxRecorderBuffer*>(buffer)->bytes.data(), data, static_cast<GfxRecorderBuffer*>(buffer)->bytes.size());
    }
};
GFX_RECORDER_ANSWER(UpdateBufferDiscard, void (GfxDevice::*)(GfxBuffer*, const void*, uint32_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, GfxBuffer* buffer, const void* data, uint32_t flags)
    {
        GfxRecorderAnswer<static_cast<void (GfxDevice::*)(GfxBuffer*, const void*, uint32_t)>(&GfxDevice::UpdateBuffer)>::Call(r, nullptr, buffer, data, flags);
    }
};
// The bytes of uploads and buffer updates, as digests (the data pointers differ between modes).
GFX_RECORDER_ANSWER(UpdateConstantBuffer, void (GfxDevice::*)(int32_t, const void*, int32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, int32_t, const void* data, int32_t size)
    {
        r.AddDataDigest("UpdateConstantBuffer", data, data != nullptr && size > 0 ? size_t(size) : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(IsShaderActive, bool (GfxDevice::*)(ShaderType))
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t, ShaderType) { return r.shaderActive; }
};
GFX_RECORDER_ANSWER(DrawBuffers, void (GfxDevice::*)(GfxBuffer*, uint32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
    {
        if (r.m_Recording)
        {
            GfxDeviceRecorder::RecordedDraw draw;
            draw.indexBuffer = indexBuffer;
            draw.indexStride = indexStride;
            draw.streams.assign(streams, streams + std::max(streamCount, 0));
            draw.ranges.assign(ranges, ranges + std::max(rangeCount, 0));
            draw.declaration = declaration;
            r.draws.push_back(std::move(draw));
        }
        base();
    }
};
// The entries as a digest, since the array itself is the caller's in one mode and a copy in another.
GFX_RECORDER_ANSWER(SkinOnGPU, void (GfxDevice::*)(const GPUSkinningDescription*, const GPUSkinningEntry*, int32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, const GPUSkinningDescription*, const GPUSkinningEntry* entries, int32_t count)
    {
        r.AddDataDigest("SkinOnGPU", entries, entries != nullptr && count > 0 ? sizeof(GPUSkinningEntry) * size_t(count) : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(DrawItemBatch, void (GfxDevice::*)(const GfxDrawItemBatch*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, const GfxDrawItemBatch* batch)
    {
        r.AddDataDigest("DrawItemBatch", batch, batch != nullptr ? sizeof(GfxDrawItemBatch) : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(UploadTexture2D, void (GfxDevice::*)(TextureID, TextureDimension, const uint8_t*, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t, int32_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, TextureID, TextureDimension, const uint8_t* data, int32_t size, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t, int32_t)
    {
        r.AddDataDigest("UploadTexture2D", data, data != nullptr && size > 0 ? size_t(size) : 0);
    }
};
GFX_RECORDER_ANSWER(UploadTexture2DArray, void (GfxDevice::*)(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, TextureID, const uint8_t* data, int32_t size, int32_t, int32_t, int32_t depth, GraphicsFormat, int32_t, uint32_t)
    {
        r.AddDataDigest("UploadTexture2DArray", data, data != nullptr && size > 0 && depth > 0 ? size_t(size) * size_t(depth) : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(UploadTextureCubeArray, void (GfxDevice::*)(TextureID, const uint8_t*, int32_t, int32_t, int32_t, int32_t, GraphicsFormat, int32_t, uint32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, TextureID, const uint8_t* data, int32_t, int32_t faceDataSize, int32_t, int32_t count, GraphicsFormat, int32_t, uint32_t)
    {
        r.AddDataDigest("UploadTextureCubeArray", data, data != nullptr && faceDataSize > 0 && count > 0 ? size_t(faceDataSize) * size_t(count) * 6 : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(UploadSparseTextureTile, void (GfxDevice::*)(TextureID, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, TextureID, int32_t, int32_t, int32_t, const uint8_t* data, int32_t size, int32_t)
    {
        r.AddDataDigest("UploadSparseTextureTile", data, data != nullptr && size > 0 ? size_t(size) : 0);
        base();
    }
};
GFX_RECORDER_ANSWER(UpdateBufferRanges, void (GfxDevice::*)(GfxBuffer*, const GfxBufferUpdateRange*, int32_t, uint32_t, uint32_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, GfxBuffer*, const GfxBufferUpdateRange* ranges, int32_t count, uint32_t, uint32_t)
    {
        for (int32_t i = 0; i < count; ++i)
            r.AddDataDigest("UpdateBufferRanges", ranges[i].source, ranges[i].size);
        base();
    }
};
GFX_RECORDER_ANSWER(EndBufferWrite, void (GfxDevice::*)(GfxBuffer*, uint64_t))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, GfxBuffer* buffer, uint64_t bytesWritten)
    {
        if (buffer != nullptr)
            r.AddDataDigest("EndBufferWrite", static_cast<GfxRecorderBuffer*>(buffer)->bytes.data(), size_t(std::min<uint64_t>(bytesWritten, buffer->GetSize())));
    }
};
GFX_RECORDER_ANSWER(BeginBufferWrite, void* (GfxDevice::*)(GfxBuffer*, uint64_t, uint64_t))
{
    static void* Call(GfxDeviceRecorder&, std::nullptr_t, GfxBuffer* buffer, uint64_t offset, uint64_t size)
    {
        if (buffer == nullptr)
            return nullptr;
        std::vector<uint8_t>& bytes = static_cast<GfxRecorderBuffer*>(buffer)->bytes;
        if (offset > bytes.size() || size > bytes.size() - offset)
        {
            ErrorString("Illegal offset/size in BeginBufferWrite()");
            return nullptr;
        }
        return bytes.data() + offset;
    }
};
GFX_RECORDER_ANSWER(DeleteBuffer, void (GfxDevice::*)(GfxBuffer*))
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t, GfxBuffer* buffer)
    {
        r.UnregisterBuffer(buffer);
        delete static_cast<GfxRecorderBuffer*>(buffer);
    }
};
GFX_RECORDER_ANSWER(GetActiveRenderColorSurface, RenderSurfaceBase* (GfxDevice::*)(int32_t))
{
    static RenderSurfaceBase* Call(GfxDeviceRecorder& r, std::nullptr_t, int32_t index)
    {
        const RenderTargetSetup& setup = r.ActiveSetup();
        return index >= 0 && index < setup.colorCount ? setup.color[index] : nullptr;
    }
};
GFX_RECORDER_ANSWER(GetActiveRenderDepthSurface, RenderSurfaceBase* (GfxDevice::*)())
{
    static RenderSurfaceBase* Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.ActiveSetup().depth; }
};
GFX_RECORDER_ANSWER(GetActiveRenderTargetCount, int32_t (GfxDevice::*)())
{
    static int32_t Call(GfxDeviceRecorder& r, std::nullptr_t) { return r.ActiveSetup().colorCount; }
};
GFX_RECORDER_ANSWER(GetRenderSurfaceStructSize, size_t (GfxDevice::*)(bool))
{
    static size_t Call(GfxDeviceRecorder&, std::nullptr_t, bool) { return sizeof(RenderSurfaceBase); }
};
GFX_RECORDER_ANSWER(CreateColorRenderSurfacePlatform, bool (GfxDevice::*)(RenderSurfaceBase*, GraphicsFormat))
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t, RenderSurfaceBase*, GraphicsFormat) { return !r.m_FailPlatformSurfaces; }
};
GFX_RECORDER_ANSWER(CreateDepthRenderSurfacePlatform, bool (GfxDevice::*)(RenderSurfaceBase*, int32_t))
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t, RenderSurfaceBase*, int32_t) { return !r.m_FailPlatformSurfaces; }
};
GFX_RECORDER_ANSWER(DeleteTexture, void (GfxDevice::*)(TextureID))
{
    static void Call(GfxDeviceRecorder&, std::nullptr_t, TextureID texture) { TextureIdMap::RemoveResource(texture); }
};
GFX_RECORDER_ANSWER(IsThreadable, bool (GfxDevice::*)())
{
    static bool Call(GfxDeviceRecorder&, std::nullptr_t) { return true; }
};
GFX_RECORDER_ANSWER(BeginFrame, void (GfxDevice::*)())
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t) { r.State().insideFrame = true; }
};
GFX_RECORDER_ANSWER(EndFrame, void (GfxDevice::*)())
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t) { r.State().insideFrame = false; }
};
GFX_RECORDER_ANSWER(PresentFrame, void (GfxDevice::*)())
{
    static void Call(GfxDeviceRecorder& r, std::nullptr_t)
    {
        if (r.m_PresentDelay != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(r.m_PresentDelay));
        ++r.m_PresentCount;
        r.SendStatsToShell();
    }
};
GFX_RECORDER_ANSWER(IsValidState, bool (GfxDevice::*)())
{
    template<typename Base>
    static bool Call(GfxDeviceRecorder& r, Base) { return r.m_ValidState; }
};
GFX_RECORDER_ANSWER(HandleInvalidState, bool (GfxDevice::*)())
{
    template<typename Base>
    static bool Call(GfxDeviceRecorder& r, Base)
    {
        if (r.m_RecoversFromInvalidState)
            r.m_ValidState = true;
        return r.m_ValidState;
    }
};
GFX_RECORDER_ANSWER(AcquireThreadOwnership, void (GfxDevice::*)())
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base) { ++r.m_OwnershipDepth; }
};
GFX_RECORDER_ANSWER(ReleaseThreadOwnership, void (GfxDevice::*)())
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base)
    {
        if (r.m_OwnershipDepth == 0)
            ++r.m_OwnershipViolations;
        else
            --r.m_OwnershipDepth;
    }
};
// With readback on, a request is in flight (1) until the update that finishes it: the
// readbackUpdatesToFinish-th update after it (a waiting update at once) writes byte i of the
// destination as i mod 251 and sets readbackFinishStatus.
GFX_RECORDER_ANSWER(RequestAsyncReadbackData, void (GfxDevice::*)(GfxAsyncReadbackData*, const AsyncReadbackParams*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, GfxAsyncReadbackData* data, const AsyncReadbackParams* params)
    {
        if (!r.readbackSupported)
            return base();
        if (params != nullptr)
            r.readbackRequests.push_back(*params);
        if (data != nullptr)
        {
            data->status = 1;
            r.m_ReadbackPending[data] = {params != nullptr ? *params : AsyncReadbackParams(), r.readbackUpdatesToFinish};
        }
    }
};
GFX_RECORDER_ANSWER(UpdateAsyncReadbackData, void (GfxDevice::*)(GfxAsyncReadbackData*, bool))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base, GfxAsyncReadbackData* data, bool wait)
    {
        if (!r.readbackSupported || data == nullptr || data->status != 1)
            return;
        auto found = r.m_ReadbackPending.find(data);
        if (found != r.m_ReadbackPending.end() && !wait && --found->second.updatesLeft > 0)
            return;
        if (found != r.m_ReadbackPending.end())
        {
            const AsyncReadbackParams& params = found->second.params;
            const uint64_t bytes = params.graphicsFormat == 0 ? params.width : ComputeGraphicsFormatImageSize(int32_t(params.width), int32_t(params.height), int32_t(params.depth), GraphicsFormat(params.graphicsFormat));
            uint8_t* destination = static_cast<uint8_t*>(params.destination);
            for (uint64_t i = 0; destination != nullptr && i < bytes; ++i)
                destination[i] = uint8_t(i % 251u);
            r.m_ReadbackPending.erase(found);
        }
        data->status = r.readbackFinishStatus;
    }
};
GFX_RECORDER_ANSWER(DeleteAsyncReadbackData, void (GfxDevice::*)(GfxAsyncReadbackData*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base base, GfxAsyncReadbackData* data)
    {
        r.m_ReadbackPending.erase(data);
        base();
    }
};
// Writes byte i of the rectangle's pixels as i mod 251, then answers screenshotResult.
GFX_RECORDER_ANSWER(CaptureScreenshot, bool (GfxDevice::*)(int32_t, int32_t, int32_t, int32_t, uint8_t*))
{
    static bool Call(GfxDeviceRecorder& r, std::nullptr_t, int32_t, int32_t, int32_t width, int32_t height, uint8_t* pixels)
    {
        if (pixels != nullptr && width > 0 && height > 0)
            for (size_t i = 0; i < size_t(width) * size_t(height) * 4u; ++i)
                pixels[i] = uint8_t(i % 251u);
        return r.screenshotResult;
    }
};
GFX_RECORDER_ANSWER(SetComputeBufferData, void (GfxDevice::*)(GfxBuffer*, const void*, size_t, size_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base, GfxBuffer*, const void* data, size_t size, size_t)
    {
        if (data != nullptr)
            r.AddDataDigest("SetComputeBufferData", data, size);
    }
};
// Constant buffer ids count from 100; an update digests each buffer's data.
GFX_RECORDER_ANSWER(CreateComputeConstantBuffers, void (GfxDevice::*)(int32_t, const uint32_t*, ComputeBufferID*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base, int32_t count, const uint32_t*, ComputeBufferID* ids)
    {
        for (int32_t i = 0; ids != nullptr && i < count; ++i)
            ids[i] = ComputeBufferID(100u + r.constantBuffersMade++);
    }
};
GFX_RECORDER_ANSWER(UpdateComputeConstantBuffers, void (GfxDevice::*)(int32_t, const ComputeBufferID*, uint32_t, uint32_t, const uint8_t*, const uint32_t*, const uint32_t*, const int32_t*))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder& r, Base, int32_t count, const ComputeBufferID*, uint32_t, uint32_t dataSize, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                     const int32_t*)
    {
        for (int32_t i = 0; data != nullptr && sizes != nullptr && offsets != nullptr && i < count; ++i)
            if (uint64_t(offsets[i]) + sizes[i] <= dataSize)
                r.AddDataDigest("UpdateComputeConstantBuffers", data + offsets[i], sizes[i]);
    }
};
// Reads back byte i as offset + i.
GFX_RECORDER_ANSWER(GetComputeBufferData, void (GfxDevice::*)(GfxBuffer*, void*, size_t, size_t))
{
    template<typename Base>
    static void Call(GfxDeviceRecorder&, Base, GfxBuffer*, void* data, size_t size, size_t offset)
    {
        for (size_t i = 0; data != nullptr && i < size; ++i)
            static_cast<uint8_t*>(data)[i] = uint8_t(offset + i);
    }
};
// A program of its own per creation.
GFX_RECORDER_ANSWER(CreateComputeProgram, ComputeProgram* (GfxDevice::*)(const uint8_t*, size_t, const char*))
{
    template<typename Base>
    static ComputeProgram* Call(GfxDeviceRecorder& r, Base, const uint8_t*, size_t, const char*)
    {
        r.computePrograms.push_back(std::make_unique<uint8_t>(0));
        return reinterpret_cast<ComputeProgram*>(r.computePrograms.back().get());
    }
};
}

const char* const* GetGfxDeviceOperationNames()
{
    return kGfxDeviceOperationNames;
}

size_t GetGfxDeviceOperationCount()
{
    return sizeof(kGfxDeviceOperationNames) / sizeof(kGfxDeviceOperationNames[0]);
}

GfxDeviceRecorder::GfxDeviceRecorder(GfxDeviceRenderer renderer)
{
    m_Renderer = renderer;
}

GfxDeviceRecorder::~GfxDeviceRecorder()
{
    while (m_RegisteredBuffers != nullptr)
    {
        GfxBuffer* buffer = m_RegisteredBuffers;
        UnregisterBuffer(buffer);
        delete static_cast<GfxRecorderBuffer*>(buffer);
    }
}

namespace
{
// Real memory per chunk; every call appends its line to the recorder.
class GfxRecorderDynamicVBO : public DynamicVBO
{
public:
    explicit GfxRecorderDynamicVBO(GfxDeviceRecorder& recorder) : m_Recorder(recorder) {}

    bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk) override
    {
        if (m_Recorder.m_Recording)
            Line("GetChunk(" + std::to_string(vertexStride) + ", " + std::to_string(maxVertices) + ", " + std::to_string(indexStride) + ", " + std::to_string(maxIndices) + ", " + std::to_string(int(topology)) + ")");
        m_Vertices.assign(size_t(vertexStride) * maxVertices, 0);
        m_Indices.assign(size_t(indexStride) * maxIndices, 0);
        m_VertexStride = vertexStride;
        m_IndexStride = indexStride;
        chunk.vertices = maxVertices != 0 ? m_Vertices.data() : nullptr;
        chunk.indices = maxIndices != 0 ? m_Indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        if (m_Recorder.m_Recording)
            Line("ReleaseChunk(" + std::to_string(vertexCount) + ", " + std::to_string(indexCount) + ")");
        m_Recorder.AddDataDigest("DynamicVBO.Vertices", m_Vertices.data(), std::min(m_Vertices.size(), size_t(vertexCount) * m_VertexStride));
        m_Recorder.AddDataDigest("DynamicVBO.Indices", m_Indices.data(), std::min(m_Indices.size(), size_t(indexCount) * m_IndexStride));
    }
    void DrawChunk(VertexDeclaration* declaration) override
    {
        if (!m_Recorder.m_Recording)
            return;
        std::string line = "DrawChunk(";
        m_Recorder.AppendHandle(line, declaration, 'P');
        Line(line + ")");
    }
    void ReleaseAllBuffers() override
    {
        Line("ReleaseAllBuffers()");
        DynamicVBO::ReleaseAllBuffers();
    }

private:
    void Line(const std::string& text)
    {
        if (!IsRealGfxDeviceThread())
            ++m_Recorder.m_ThreadViolations;
        m_Recorder.AddLine("DynamicVBO." + text);
    }

    GfxDeviceRecorder& m_Recorder;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
};
}

void GfxDeviceRecorder::EnableDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = KESTU_NEW(GfxRecorderDynamicVBO, m_MemoryLabel, *this);
}

void GfxDeviceRecorder::AddDataDigest(const char* name, const void* data, size_t size)
{
    if (!m_Recording)
        return;
    // FNV-1a over the bytes.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= static_cast<const uint8_t*>(data)[i];
        hash *= 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof(text), " %zu %016" PRIx64, size, hash);
    m_DataDigests.push_back(std::string(name) + text);
}

size_t GfxDeviceRecorder::CountCalls(const char* name) const
{
    const std::string prefix = std::string(name) + "(";
    size_t count = 0;
    for (const std::string& line : m_Lines)
        count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

std::vector<std::string> GfxDeviceRecorder::GetCallNames() const
{
    std::vector<std::string> names;
    for (const std::string& line : m_Lines)
        names.push_back(line.substr(0, line.find('(')));
    return names;
}

std::string GfxDeviceRecorder::HandleOf(const void* pointer, char prefix)
{
    std::string text;
    AppendHandle(text, pointer, prefix);
    return text;
}

void GfxDeviceRecorder::AppendHandle(std::string& line, const void* pointer, char prefix)
{
    if (pointer == nullptr)
    {
        line += "null";
        return;
    }
    if (prefix == 'S' && static_cast<const RenderSurfaceBase*>(pointer)->clientSurface)
        ++m_ClientSurfaceLeaks;
    auto found = m_Handles.find(pointer);
    if (found == m_Handles.end())
        found = m_Handles.emplace(pointer, m_NextHandle++).first;
    line += prefix;
    line += std::to_string(found->second);
}

void GfxDeviceRecorder::BeforeOperation()
{
    if (!IsRealGfxDeviceThread())
        ++m_ThreadViolations;
    if (m_OperationSleep != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(m_OperationSleep));
}

// Operations a threaded client calls on whichever thread it runs on: logged only on the device's
// own thread (the log is that thread's).
template<auto Operation>
constexpr bool kGfxRecorderAnyThread = false;
template<>
constexpr bool kGfxRecorderAnyThread<&GfxDevice::AssignTextureIDToRenderSurface> = true;
template<>
constexpr bool kGfxRecorderAnyThread<&GfxDevice::IsRenderTextureSizeSupported> = true;
// The asynchronous command queue asks the real device from whichever thread drains or releases.
template<>
constexpr bool kGfxRecorderAnyThread<&GfxDevice::PollAsyncCommand> = true;
template<>
constexpr bool kGfxRecorderAnyThread<&GfxDevice::ReleaseAsyncCommand> = true;

template<auto Operation, typename... Args>
void GfxDeviceRecorder::RecordOperation(const char* name, Args&&... arguments)
{
    if constexpr (kGfxRecorderAnyThread<Operation>)
        if (!IsRealGfxDeviceThread())
        {
            m_OffThreadCalls.fetch_add(1);
            return;
        }
    if (!m_Recording)
        return;
    // They are handed a client's records on purpose.
    const uint32_t clientSurfaceLeaks = m_ClientSurfaceLeaks;
    BeforeOperation();
    std::string line = name;
    line += '(';
    OperationParameters<decltype(Operation)>::Append(*this, line, arguments...);
    line += ')';
    if constexpr (kGfxRecorderAnyThread<Operation>)
        m_ClientSurfaceLeaks = clientSurfaceLeaks;
    m_Lines.push_back(std::move(line));
}

void GfxDeviceRecorder::ThreadedCreationHook(int32_t argument)
{
    BeforeOperation();
    m_Lines.push_back("ThreadedCreationHook(" + std::to_string(argument) + ")");
}

void GfxDeviceRecorder::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount], const uint8_t* const values[kShaderTypeCount])
{
    if (!m_Recording)
        return;
    BeforeOperation();
    // Per stage: the program, and "+values" when a value block came with it.
    std::string line = "SetShadersThreadable(";
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (stage != 0)
            line += ", ";
        AppendHandle(line, programs[stage], 'G');
        if (values[stage] != nullptr)
        {
            line += "+values";
            const size_t size = parameters[stage] != nullptr ? parameters[stage]->GetPreparedSize() : 0;
            shaderValues[stage].assign(values[stage], values[stage] + size);
        }
        else
        {
            shaderValues[stage].clear();
        }
    }
    m_Lines.push_back(line + ")");
    shaderValueLog.push_back(shaderValues[kShaderVertex]);
}

#define GFX_RECORDER_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_RECORDER_BASE_BODY_BASE(name, arguments) [&]() -> decltype(auto) { return GfxThreadableDevice::name arguments; }
#define GFX_RECORDER_BASE_BODY_PURE(name, arguments) nullptr
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments)                                                                                    \
    result GfxDeviceRecorder::name parameters                                                                                                       \
    {                                                                                                                                               \
        constexpr auto operation = static_cast<result(GfxDevice::*) parameters>(&GfxDevice::name);                                                  \
        RecordOperation<operation>(#name GFX_RECORDER_ARGUMENTS arguments);                                                                         \
        return GfxRecorderAnswer<operation>::Call(*this, GFX_RECORDER_BASE_BODY_##kind(name, arguments) GFX_RECORDER_ARGUMENTS arguments);        \
    }
#include "Runtime/GfxDevice/GfxDeviceOps.def"

namespace
{
GfxDevice* CreateRecorderForTests()
{
    SetRecorderRenderTargetCaps(GetGraphicsCaps());
    return KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererNull);
}
}

void SetRecorderRenderTargetCaps(GraphicsCaps& caps)
{
    caps.maxRenderTextureSize = 16384;
    const GraphicsFormatPair* formats = GetRenderTextureFormatGraphicsFormats();
    for (int32_t i = 0; i < kRTFormatCount; ++i)
        for (GraphicsFormat format : {formats[i].linear, formats[i].sRGB})
            if (format != kFormatNone && format < kGraphicsFormatCount)
                caps.formatUsages[format] |= 1u << kFormatUsageRender;
}

GfxDeviceRecorderScope::GfxDeviceRecorderScope()
{
    SetGfxDeviceFactoryForTesting(kGfxRendererNull, &CreateRecorderForTests);
    BootConfig::GetBootConfig().Set("force-gfx-direct", "1");
}

GfxDeviceRecorderScope::~GfxDeviceRecorderScope()
{
    SetGfxDeviceFactoryForTesting(kGfxRendererNull, nullptr);
    BootConfig::GetBootConfig().Set("force-gfx-direct", "0");
}

GfxDeviceRecorder* GfxDeviceRecorderScope::Device()
{
    return IsGfxDeviceCreated() ? dynamic_cast<GfxDeviceRecorder*>(GetGfxDevice()) : nullptr;
}
