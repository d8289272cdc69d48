// The OpenGL ES device's random-write targets: the eight slots a draw binds as image units and
// shader-storage bindings, and the binding of textures as images and of compute buffers as
// shader storage with the barrier bookkeeping their shader writes need.
#include <algorithm>
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr GLenum kSRGB8 = 0x8C41;
constexpr GLenum kSRGB8Alpha8 = 0x8C43;
constexpr GLenum kRGB8 = 0x8051;
constexpr int32_t kNoBinding = 0x7FFFFFFF;

// The formats an image unit takes; any other leaves GL_INVALID_VALUE behind.
bool IsImageUnitFormat(GLenum format)
{
    switch (format)
    {
        case GL_RGBA32F: case GL_RGBA16F: case GL_R32F:
        case GL_RGBA32UI: case GL_RGBA16UI: case GL_RGBA8UI: case GL_R32UI:
        case GL_RGBA32I: case GL_RGBA16I: case GL_RGBA8I: case GL_R32I:
        case GL_RGBA8: case GL_RGBA8_SNORM:
            return true;
        default:
            return false;
    }
}

bool IsRandomWriteSlot(int32_t index)
{
    if (index >= 0 && index < GfxDeviceGLES::kRandomWriteSlotCount)
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (!IsRandomWriteSlot(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, GfxBuffer* buffer)
{
    if (!IsRandomWriteSlot(index))
        return;
    m_HighestRandomWriteSlot = std::max(m_HighestRandomWriteSlot, index);
    m_RandomWriteBuffers[index] = buffer != nullptr ? buffer->GetComputeBufferID() : 0;
    m_RandomWriteTextures[index] = 0;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        m_RandomWriteTextures[slot] = 0;
        m_RandomWriteBuffers[slot] = 0;
    }
    m_HighestRandomWriteSlot = -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    const uint32_t targetCount = GetGraphicsCaps().maxRandomWriteTargets;
    const size_t bufferCount = m_ProgramParameters != nullptr ? m_ProgramParameters->GetBufferParams().size() : 0;
    for (int32_t slot = 0; slot <= m_HighestRandomWriteSlot; ++slot)
    {
        if (m_RandomWriteTextures[slot] == 0 && m_RandomWriteBuffers[slot] == 0)
            continue;
        // GL has fewer image units or storage bindings than slots here: binding one would fail.
        if (uint32_t(slot) >= targetCount)
        {
            if (!m_ReportedRandomWriteSlotLimit)
                ErrorStringMsg("OpenGL ES: random write target %d is not bound: this device binds %u in draws", int(slot), unsigned(targetCount));
            m_ReportedRandomWriteSlotLimit = true;
            break;
        }
        if (m_RandomWriteTextures[slot] != 0)
            BindImageTexture(m_RandomWriteTextures[slot], slot, 0);
        else if (size_t(slot) < bufferCount)
        {
            const GpuProgramBufferParameter& parameter = m_ProgramParameters->GetBufferParams()[size_t(slot)];
            BindComputeBuffer(m_RandomWriteBuffers[slot], slot, parameter.backEndA, parameter.backEndB, false, true);
        }
    }
}

void GfxDeviceGLES::BindImageTexture(TextureID texture, int32_t unit, int32_t mip)
{
    if (texture == 0 || gGL->glBindImageTexture == nullptr)
        return;
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr || record->name == 0 || record->name == kNoObjectGLES)
        return;
    if (unit < 0 || mip < 0 || mip >= record->levels)
    {
        ErrorStringMsg("OpenGL ES: texture %u cannot be bound as image %d at mip %d (it has %d)", texture, int(unit), int(mip), int(record->levels));
        return;
    }
    GLenum format = record->internalFormat != 0 ? record->internalFormat : gGL->GetTranslate().GetFormatDesc(GraphicsFormat(record->format)).internalFormat;
    GLuint name = record->name;
    if (format == kSRGB8 || format == kSRGB8Alpha8)
    {
        // Image units cannot be sRGB: the texture is written through a linear view of it.
        format = format == kSRGB8 ? kRGB8 : GL_RGBA8;
        if (record->viewName == 0)
        {
            if (!GetGraphicsCaps().gles.hasTextureView || gGL->glTextureView == nullptr)
            {
                ErrorStringMsg("OpenGL ES: sRGB texture %u cannot be bound as an image without texture views", texture);
                return;
            }
            GLuint view = 0;
            gGL->glGenTextures(1, &view);
            // Every level, so that one view serves each mip the texture is bound at.
            gGL->glTextureView(view, record->target, record->name, format, 0, GLuint(record->levels), 0, GLuint(record->depth));
            record->viewName = view;
        }
        name = record->viewName;
    }
    if (!IsImageUnitFormat(format))
    {
        ErrorStringMsg("OpenGL ES: texture %u of GL format 0x%04X cannot be bound as an image", texture, unsigned(format));
        return;
    }
    MarkBarrierUse(kBarrierShaderImageAccessGLES, record->lastShaderWrite);
    record->lastShaderWrite = m_BarrierCommandCounter + 1;
    m_ShaderWritesSinceFlush = true;
    gGL->glBindImageTexture(GLuint(unit), name, mip, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool markUsed, bool markWritten)
{
    BufferGLES* buffer = FindComputeBuffer(id);
    DataBufferGLES* storage = buffer != nullptr ? buffer->GetDataBuffer() : nullptr;
    if (storage == nullptr)
        return;
    if (binding != kNoBinding)
    {
        const int32_t storageBindings = std::min(GetGraphicsCaps().gles.maxStorageBufferBindings, int32_t(ApiGLES::kStorageBufferSlots));
        if ((uint32_t(binding) & 0xC0000000u) != 0)
            ErrorStringMsg("OpenGL ES: compute buffer %u cannot be bound as a buffer texture on this device yet", id);
        else if (binding >= storageBindings)
            ErrorStringMsg("OpenGL ES: compute buffer %u cannot be bound to storage binding %d (this device has %d)", id, int(binding), int(storageBindings));
        else
            gGL->BindShaderStorageBuffer(binding, storage->GetName());
    }
    if (markUsed)
        storage->MarkUsed();
    // Storage reads see earlier shader writes only after a shader-storage barrier.
    MarkBarrierUse(kBarrierShaderStorageGLES, buffer->GetLastShaderWrite());
    if (markWritten)
    {
        buffer->SetLastShaderWrite(m_BarrierCommandCounter + 1);
        storage->MarkUpdated();
        m_ShaderWritesSinceFlush = true;
    }
    if (counterBinding >= 0 && counterOffset >= 0 && !m_ReportedCounters)
    {
        m_ReportedCounters = true;
        ErrorStringMsg("OpenGL ES: append and counter buffers are not available yet: the counter of compute buffer %u is not bound", id);
    }
}
