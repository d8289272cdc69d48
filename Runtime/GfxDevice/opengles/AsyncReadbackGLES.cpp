// Asynchronous readback on OpenGL ES 3: the request reads the texels (or copies the buffer
// range) into a pixel-pack buffer at once, so the GPU work is queued behind what came before;
// the next update maps that buffer, converts into the requested format and finishes.
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
class AsyncReadbackDataGLES : public GfxAsyncReadbackData
{
public:
    GLuint packBuffer = 0;
    uint64_t packBytes = 0;
    AsyncReadbackParams params;
    // What the pack buffer holds: the buffer's bytes (kFormatNone) or texels of this format.
    GraphicsFormat readFormat = kFormatNone;
};

void DeleteReadbackPackBuffer(AsyncReadbackDataGLES& data)
{
    if (data.packBuffer != 0 && gGL != nullptr)
        gGL->glDeleteBuffers(1, &data.packBuffer);
    data.packBuffer = 0;
    data.packBytes = 0;
}

// Restores the GL bindings a readback touches, which the call layer's shadow copy still holds.
class ReadbackBindingsGLES
{
public:
    ReadbackBindingsGLES()
    {
        gGL->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_ReadFramebuffer);
        gGL->glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_PackBuffer);
        gGL->glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &m_CopyRead);
        gGL->glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &m_CopyWrite);
        gGL->glGetIntegerv(GL_PACK_ALIGNMENT, &m_PackAlignment);
    }
    ~ReadbackBindingsGLES()
    {
        gGL->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_ReadFramebuffer));
        gGL->glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(m_PackBuffer));
        gGL->glBindBuffer(GL_COPY_READ_BUFFER, GLuint(m_CopyRead));
        gGL->glBindBuffer(GL_COPY_WRITE_BUFFER, GLuint(m_CopyWrite));
        gGL->glPixelStorei(GL_PACK_ALIGNMENT, m_PackAlignment);
    }

private:
    GLint m_ReadFramebuffer = 0;
    GLint m_PackBuffer = 0;
    GLint m_CopyRead = 0;
    GLint m_CopyWrite = 0;
    GLint m_PackAlignment = 4;
};

bool RequestBufferReadbackGLES(GfxDeviceGLES& device, AsyncReadbackDataGLES& data)
{
    const AsyncReadbackParams& params = data.params;
    BufferGLES* buffer = device.FindComputeBuffer(params.source);
    const DataBufferGLES* storage = buffer != nullptr ? buffer->GetDataBuffer() : nullptr;
    if (storage == nullptr || storage->GetName() == 0 || uint64_t(params.x) + params.width > storage->GetSize())
    {
        ErrorStringMsg("OpenGL ES: no compute buffer %u to read %u bytes from", params.source, params.width);
        return false;
    }
    ReadbackBindingsGLES bindings;
    gGL->glGenBuffers(1, &data.packBuffer);
    gGL->glBindBuffer(GL_COPY_WRITE_BUFFER, data.packBuffer);
    gGL->glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(params.width), nullptr, GL_STREAM_READ);
    gGL->glBindBuffer(GL_COPY_READ_BUFFER, storage->GetName());
    gGL->glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(params.x), 0, GLsizeiptr(params.width));
    data.packBytes = params.width;
    data.readFormat = kFormatNone;
    return true;
}

bool RequestTextureReadbackGLES(AsyncReadbackDataGLES& data)
{
    const AsyncReadbackParams& params = data.params;
    const TextureRecordGLES* record = GetGLTextureRecord(params.source);
    if (record == nullptr || record->name == 0)
    {
        ErrorStringMsg("OpenGL ES: texture %u has no GL texture to read back", params.source);
        return false;
    }
    const GraphicsFormat stored = GraphicsFormat(record->format);
    if (IsCompressedGraphicsFormat(stored) || IsIntegerGraphicsFormat(stored) || IsDepthGraphicsFormat(stored) || IsStencilGraphicsFormat(stored))
    {
        ErrorStringMsg("OpenGL ES: cannot read back %s texels", GetGraphicsFormatName(stored));
        return false;
    }
    // What glReadPixels returns for normalised and for float colour buffers.
    const bool floats = IsIEEEFloatGraphicsFormat(stored);
    data.readFormat = floats ? kFormatRGBA32_SFloat : IsSRGBGraphicsFormat(stored) ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    const uint64_t layerBytes = uint64_t(params.width) * params.height * (floats ? 16u : 4u);
    data.packBytes = layerBytes * params.depth;
    const int32_t kind = int32_t(params.resourceKind);
    const bool layered = kind == kTexDim3D - 1 || kind == kTexDim2DArray - 1 || kind == kTexDimCubeArray - 1;

    ReadbackBindingsGLES bindings;
    GLuint framebuffer = 0;
    gGL->glGenFramebuffers(1, &framebuffer);
    gGL->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gGL->glGenBuffers(1, &data.packBuffer);
    gGL->glBindBuffer(GL_PIXEL_PACK_BUFFER, data.packBuffer);
    gGL->glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(data.packBytes), nullptr, GL_STREAM_READ);
    gGL->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool complete = true;
    for (uint32_t layer = 0; layer < params.depth && complete; ++layer)
    {
        const uint32_t slice = params.z + layer;
        if (layered)
            gGL->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record->name, GLint(params.mip), GLint(slice));
        else
        {
            const GLenum target = kind == kTexDimCUBE - 1 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::min(slice, 5u)) : GLenum(GL_TEXTURE_2D);
            gGL->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, record->name, GLint(params.mip));
        }
        complete = gGL->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete)
        {
            gGL->glReadBuffer(GL_COLOR_ATTACHMENT0);
            gGL->glReadPixels(GLint(params.x), GLint(params.y), GLsizei(params.width), GLsizei(params.height), GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE,
                              reinterpret_cast<void*>(uintptr_t(layerBytes * layer)));
        }
    }
    gGL->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gGL->glDeleteFramebuffers(1, &framebuffer);
    if (!complete)
    {
        ErrorStringMsg("OpenGL ES: texture %u mip %u cannot be attached for reading back", params.source, params.mip);
        DeleteReadbackPackBuffer(data);
        return false;
    }
    return true;
}

// Maps the pack buffer and writes the request's destination.
bool FinishReadbackGLES(AsyncReadbackDataGLES& data)
{
    const AsyncReadbackParams& params = data.params;
    ReadbackBindingsGLES bindings;
    gGL->glBindBuffer(GL_PIXEL_PACK_BUFFER, data.packBuffer);
    const void* mapped = gGL->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(data.packBytes), GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        ErrorString("OpenGL ES: the readback buffer could not be mapped");
        return false;
    }
    bool converted = true;
    if (data.readFormat == kFormatNone)
        std::memcpy(params.destination, mapped, size_t(data.packBytes));
    else
    {
        const GraphicsFormat target = GraphicsFormat(params.graphicsFormat);
        converted = ConvertImageGraphicsFormat(data.readFormat, mapped, target, params.destination, GetGraphicsFormatRowBytes(int32_t(params.width), target), int32_t(params.width),
                                               int32_t(params.height), int32_t(params.depth));
        if (!converted)
            ErrorStringMsg("OpenGL ES: cannot convert read-back %s texels into %s", GetGraphicsFormatName(data.readFormat), GetGraphicsFormatName(target));
    }
    gGL->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    return converted;
}
}

GfxAsyncReadbackData* GfxDeviceGLES::CreateAsyncReadbackData()
{
    return KESTU_NEW(AsyncReadbackDataGLES, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceGLES::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    AsyncReadbackDataGLES* record = static_cast<AsyncReadbackDataGLES*>(data);
    DeleteReadbackPackBuffer(*record);
    KESTU_DELETE(record, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceGLES::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams* request)
{
    if (data == nullptr)
        return;
    AsyncReadbackDataGLES& record = *static_cast<AsyncReadbackDataGLES*>(data);
    DeleteReadbackPackBuffer(record);
    record.status = GfxAsyncReadbackData::kStatusFailed;
    if (request == nullptr || request->destination == nullptr || request->width == 0 || request->height == 0 || request->depth == 0 || gGL == nullptr)
        return;
    record.params = *request;
    // An error another operation left behind is reported as its own, not as this request's.
    CheckGLErrorsGLES("OpenGL ES: before RequestAsyncReadbackData", __FILE__, __LINE__);
    const bool queued = request->resourceKind == 0 ? RequestBufferReadbackGLES(*this, record) : RequestTextureReadbackGLES(record);
    if (!queued)
        return;
    record.status = CheckGLErrorsGLES("OpenGL ES: RequestAsyncReadbackData", __FILE__, __LINE__) ? 1 : GfxAsyncReadbackData::kStatusFailed;
    if (record.status != 1)
        DeleteReadbackPackBuffer(record);
}

void GfxDeviceGLES::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool)
{
    // Mapping waits for the GPU, so a waiting and a polling update are the same here.
    if (data == nullptr || data->status != 1)
        return;
    AsyncReadbackDataGLES& record = *static_cast<AsyncReadbackDataGLES*>(data);
    const bool finished = FinishReadbackGLES(record);
    DeleteReadbackPackBuffer(record);
    record.status = finished ? 0 : GfxAsyncReadbackData::kStatusFailed;
}
