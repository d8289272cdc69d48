// The call layer's buffer operations: creation, data, mapping, copies and deletion, each bound
// for the update as the caps want it (BindBuffer).
#include <algorithm>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

namespace
{
// Write, invalidate the range.
constexpr GLbitfield kClearMapAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;

// Clears the cache's slots that hold the name, binding 0 there.
template<size_t N, typename Bind>
void UnbindSlots(GLuint (&slots)[N], GLuint name, Bind bind)
{
    for (size_t slot = 0; slot < N; ++slot)
    {
        if (slots[slot] == name)
            bind(int32_t(slot));
    }
}
}

GLuint ApiGLES::CreateBuffer(int32_t kind, int64_t size, const void* data, GLenum usage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    BindBuffer(name, kind);
    glBufferData(kBufferTargetGLES[UpdateKind(kind)], GLsizeiptr(std::max<int64_t>(size, 0)), data, usage);
    return name;
}

void ApiGLES::DeleteBuffer(GLuint& name)
{
    if (name == 0 || name == kNoObjectGLES)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    const auto unbindTarget = [this, name](int32_t kind) {
        if (m_Buffers[kind] == name)
            BindBufferTarget(0, kind);
    };
    unbindTarget(kBufferArrayGLES);
    unbindTarget(kBufferElementArrayGLES);
    if (gles.hasCopyBuffer)
    {
        unbindTarget(kBufferCopyReadGLES);
        unbindTarget(kBufferCopyWriteGLES);
    }
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
        unbindTarget(kBufferDispatchIndirectGLES);
    if (gles.hasDrawIndirect)
        unbindTarget(kBufferDrawIndirectGLES);
    UnbindSlots(m_UniformBuffers, name, [this](int32_t slot) { BindUniformBuffer(slot, 0); });
    UnbindSlots(m_TransformFeedbackBuffers, name, [this](int32_t slot) { BindTransformFeedbackBuffer(slot, 0); });
    UnbindSlots(m_StorageBuffers, name, [this](int32_t slot) { BindShaderStorageBuffer(slot, 0); });
    UnbindSlots(m_AtomicCounterBuffers, name, [this](int32_t slot) { BindAtomicCounterBuffer(slot, 0); });
    // GL drops the attribute bindings of a deleted buffer; a later buffer of the same name must
    // not find its records still in place.
    for (VertexAttribGLES& attribute : m_Attribs)
    {
        if (attribute.buffer == name)
            attribute = VertexAttribGLES();
    }
    glDeleteBuffers(1, &name);
    name = kNoObjectGLES;
}

void ApiGLES::BufferData(GLuint name, int32_t kind, int64_t size, const void* data, GLenum usage)
{
    const GLenum target = BindBuffer(name, kind);
    glBufferData(target, GLsizeiptr(std::max<int64_t>(size, 0)), data, usage);
}

void ApiGLES::BufferSubData(GLuint name, int32_t kind, int64_t offset, int64_t size, const void* data)
{
    const GLenum target = BindBuffer(name, kind);
    glBufferSubData(target, GLintptr(offset), GLsizeiptr(size), data);
}

void* ApiGLES::MapBuffer(GLuint name, int32_t kind, int64_t offset, int64_t length, GLbitfield access)
{
    if (glMapBufferRange == nullptr)
        return nullptr;
    const GLenum target = BindBuffer(name, kind);
    return glMapBufferRange(target, GLintptr(offset), GLsizeiptr(length), access);
}

bool ApiGLES::UnmapBuffer(GLuint name, int32_t kind)
{
    if (glUnmapBuffer == nullptr)
        return false;
    const GLenum target = BindBuffer(name, kind);
    return glUnmapBuffer(target) == GL_TRUE;
}

void ApiGLES::FlushMappedBuffer(GLuint name, int32_t kind, int64_t offset, int64_t length)
{
    if (glFlushMappedBufferRange == nullptr)
        return;
    const GLenum target = BindBuffer(name, kind);
    glFlushMappedBufferRange(target, GLintptr(offset), GLsizeiptr(length));
}

void ApiGLES::CopyBuffer(GLuint source, GLuint destination, int64_t sourceOffset, int64_t destinationOffset, int64_t size)
{
    if (glCopyBufferSubData == nullptr)
        return;
    BindBufferTarget(destination, kBufferCopyWriteGLES);
    BindBufferTarget(source, kBufferCopyReadGLES);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(sourceOffset), GLintptr(destinationOffset), GLsizeiptr(size));
}

void ApiGLES::ClearBuffer(GLuint name, int32_t kind, int64_t offset, int64_t size)
{
    if (size <= 0)
        return;
    if (void* mapped = MapBuffer(name, kind, offset, size, kClearMapAccess))
    {
        std::memset(mapped, 0, size_t(size));
        UnmapBuffer(name, kind);
        return;
    }
    // No mapping here: the zeros go up from a copy.
    dynamic_array<uint8_t> zeros(MemLabelIdentifier::GfxDevice);
    zeros.resize_initialized(size_t(size), 0);
    BufferSubData(name, kind, offset, size, zeros.data());
}
