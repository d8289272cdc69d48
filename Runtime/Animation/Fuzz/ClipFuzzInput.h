// The raw input form of the clip-sampling fuzz target, shared with its seed writer: the three
// parts of a clip's run-time data as they lie in memory, then sample times.
//   u32 streamed component count, u32 stream word count, the words;
//   i32 frame count, u32 dense component count, f32 rate, f32 begin, u32 sample count, the samples;
//   u32 constant count, the constants; u32 extra components a sampler binds;
//   the rest: f32 sample times.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace clipfuzz
{
struct ClipInput
{
    uint32_t streamedCount = 0;
    std::vector<uint32_t> words;
    int32_t frameCount = 0;
    uint32_t denseCount = 0;
    float rate = 0.0f;
    float begin = 0.0f;
    std::vector<float> samples;
    std::vector<float> constants;
    uint32_t extra = 0;
    std::vector<float> times;
};

class Cursor
{
public:
    Cursor(const uint8_t* data, size_t size) : m_Data(data), m_Left(size) {}
    template<class T>
    T Read()
    {
        T value{};
        if (m_Left >= sizeof(T))
        {
            std::memcpy(&value, m_Data, sizeof(T));
            m_Data += sizeof(T);
            m_Left -= sizeof(T);
        }
        return value;
    }
    // count values, cut to the bytes that are there.
    template<class T>
    std::vector<T> ReadArray(uint32_t count)
    {
        const size_t n = count < m_Left / sizeof(T) ? count : m_Left / sizeof(T);
        std::vector<T> values(n);
        if (n != 0)
            std::memcpy(values.data(), m_Data, n * sizeof(T));
        m_Data += n * sizeof(T);
        m_Left -= n * sizeof(T);
        return values;
    }
    size_t Left() const { return m_Left; }

private:
    const uint8_t* m_Data;
    size_t m_Left;
};

inline ClipInput Parse(const uint8_t* data, size_t size)
{
    Cursor cursor(data, size);
    ClipInput input;
    input.streamedCount = cursor.Read<uint32_t>();
    input.words = cursor.ReadArray<uint32_t>(cursor.Read<uint32_t>());
    input.frameCount = cursor.Read<int32_t>();
    input.denseCount = cursor.Read<uint32_t>();
    input.rate = cursor.Read<float>();
    input.begin = cursor.Read<float>();
    input.samples = cursor.ReadArray<float>(cursor.Read<uint32_t>());
    input.constants = cursor.ReadArray<float>(cursor.Read<uint32_t>());
    input.extra = cursor.Read<uint32_t>();
    input.times = cursor.ReadArray<float>(uint32_t(cursor.Left() / 4));
    return input;
}

template<class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

template<class T>
void AppendArray(std::vector<uint8_t>& out, const T* values, uint32_t count)
{
    Append(out, count);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), p, p + size_t(count) * sizeof(T));
}
} // namespace clipfuzz
