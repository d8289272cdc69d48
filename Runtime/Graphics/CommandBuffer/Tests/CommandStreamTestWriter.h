// Writes command records into a buffer's stream byte by byte as they are laid out: each command
// 4-byte aligned, the kinds that hold a pointer 8-byte aligned after the kind, fields in stored
// order with their sizes. The tests' stand-in for the recording side, which this build lacks.
#pragma once
#include <cstdint>
#include <cstring>
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

namespace commandstreamtest
{
class CommandStreamWriter
{
public:
    explicit CommandStreamWriter(RenderingCommandBuffer& buffer) : m_Stream(buffer.GetCommandStream()) {}

    static bool HoldsPointer(int32_t kind)
    {
        return kind == 10 || kind == 14 || (kind >= 37 && kind <= 41) || (kind >= 44 && kind <= 46) || kind == 48 || kind == 49;
    }
    CommandStreamWriter& Kind(int32_t kind)
    {
        Align(4);
        I32(kind);
        if (HoldsPointer(kind))
            Align(8);
        return *this;
    }
    CommandStreamWriter& Align(size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            m_Stream.push_back(0);
        return *this;
    }
    CommandStreamWriter& Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Stream.insert(m_Stream.end(), bytes, bytes + size);
        return *this;
    }
    CommandStreamWriter& I32(int32_t value) { return Bytes(&value, 4); }
    CommandStreamWriter& U32(uint32_t value) { return Bytes(&value, 4); }
    CommandStreamWriter& I16(int16_t value) { return Bytes(&value, 2); }
    CommandStreamWriter& U8(uint8_t value) { return Bytes(&value, 1); }
    CommandStreamWriter& F32(float value) { return Bytes(&value, 4); }
    CommandStreamWriter& Pointer(const void* value)
    {
        const uint64_t bits = reinterpret_cast<uintptr_t>(value);
        return Bytes(&bits, 8);
    }
    CommandStreamWriter& Pad(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_Stream.push_back(0);
        return *this;
    }
    CommandStreamWriter& Floats(const float* values, size_t count) { return Bytes(values, count * 4); }
    // Render-texture or texture index, built-in type, property name.
    CommandStreamWriter& Target(int32_t index, int32_t type, int32_t name) { return I32(index).I32(type).I32(name); }

    // Records used by several tests.
    CommandStreamWriter& SetGlobalFloat(int32_t name, float value) { return Kind(25).I32(name).F32(value); }
    CommandStreamWriter& Viewport(int32_t x, int32_t y, int32_t width, int32_t height) { return Kind(16).I32(x).I32(y).I32(width).I32(height); }
    CommandStreamWriter& ClearRenderTarget(const float color[4], float depth, uint32_t flags, int32_t stencil)
    {
        return Kind(22).Floats(color, 4).F32(depth).U32(flags).I32(stencil);
    }
    CommandStreamWriter& SetRenderTarget(int32_t index, int32_t type, int32_t name)
    {
        return Kind(11).Target(index, type, name).I32(0).I32(-1).I32(0).U8(0).U8(0).U8(0).U8(0);
    }
    CommandStreamWriter& DrawMesh(const float matrix[16], int32_t material, int16_t submesh, int16_t pass, int32_t sheet, int32_t entry)
    {
        return Kind(1).Floats(matrix, 16).I32(material).I16(submesh).I16(pass).I32(sheet).I32(entry);
    }

private:
    dynamic_array<uint8_t>& m_Stream;
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace commandstreamtest
