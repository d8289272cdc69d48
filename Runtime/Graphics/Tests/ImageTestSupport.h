// What the image tests share: views over byte vectors, rows written and read as values, and a
// small deterministic generator for pixel noise.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"

namespace imagetest
{
// A packed view of width x height pixels over the vector (sized by the caller).
inline ImageReference View(std::vector<uint8_t>& bytes, int32_t width, int32_t height, TextureFormat format)
{
    return ImageReference(width, height, width * GetBytesPerPixel(format), format, bytes.data());
}

// Bytes of values laid one after another (pixels of 16-bit words, floats ...).
template<typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

template<typename T>
std::vector<T> ValuesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty())
        memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// xorshift32: the same noise on every run.
class Noise
{
public:
    explicit Noise(uint32_t seed) : m_State(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    std::vector<uint8_t> Bytes(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes)
            b = uint8_t(Next() >> 24);
        return bytes;
    }

private:
    uint32_t m_State;
};
} // namespace imagetest
