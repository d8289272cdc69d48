#include "Runtime/Geometry/PackedBitVector.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Writes the low bits of value at bit position pos of zero-filled data.
void WriteBits(uint8_t* data, uint64_t pos, uint32_t bits, uint32_t value)
{
    uint32_t written = 0;
    while (written < bits)
    {
        const uint32_t shift = uint32_t(pos & 7);
        const uint32_t take = std::min(8u - shift, bits - written);
        const uint32_t part = (value >> written) & ((1u << take) - 1u);
        data[pos >> 3] |= uint8_t(part << shift);
        written += take;
        pos += take;
    }
}

// Values of up to 32 bits from packed data; touches only the bytes of data.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    uint32_t Read(uint64_t pos, uint32_t bits) const
    {
        if (bits == 0)
            return 0;
        const uint64_t byte = pos >> 3;
        const uint32_t shift = uint32_t(pos & 7);
        uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little)
        {
            if (byte + 8 <= m_Size)
            {
                std::memcpy(&word, m_Data + byte, 8);
                return uint32_t((word >> shift) & ((uint64_t(1) << bits) - 1));
            }
        }
        const uint32_t bytes = (shift + bits + 7) >> 3; // at most 5
        for (uint32_t i = 0; i < bytes; ++i)
            word |= uint64_t(m_Data[byte + i]) << (8 * i);
        return uint32_t((word >> shift) & ((uint64_t(1) << bits) - 1));
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

uint32_t MaxCode(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

uint32_t SignificantBits(uint64_t value)
{
    uint32_t bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// A value in [0, 1]; NaN counts as 0 so that no code is taken from an unordered value.
float Clamp01(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Items that lie wholly inside size bytes.
uint64_t ItemsThatFit(size_t size, uint32_t bits, uint64_t count)
{
    if (bits == 0)
        return count;
    return std::min<uint64_t>(count, uint64_t(size) * 8 / bits);
}

constexpr uint32_t kQuatBits = 32;
} // namespace

size_t PackedBitByteCount(uint64_t count, uint32_t bits)
{
    if (bits != 0 && count > (std::numeric_limits<uint64_t>::max() - 7) / bits)
        return std::numeric_limits<size_t>::max();
    const uint64_t bytes = (count * bits + 7) / 8;
    return bytes > std::numeric_limits<size_t>::max() ? std::numeric_limits<size_t>::max() : size_t(bytes);
}

void PackedFloatVector::PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    const size_t count = itemsPerChunk > 0 && chunkCount > 0 ? size_t(itemsPerChunk) * size_t(chunkCount) : 0;
    auto item = [&](size_t i) {
        const uint8_t* chunk = reinterpret_cast<const uint8_t*>(data) + (i / size_t(itemsPerChunk)) * size_t(chunkStride);
        float v;
        std::memcpy(&v, chunk + (i % size_t(itemsPerChunk)) * sizeof(float), sizeof(float));
        return v;
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i)
    {
        const float v = item(i);
        if (v < minimum)
            minimum = v;
        if (v > maximum)
            maximum = v;
    }
    if (!(minimum <= maximum)) // no items, or none ordered
        minimum = maximum = 0.0f;
    const float range = maximum - minimum;
    if (adjustBitSize && range > 0.0f)
        bitSize += std::max(0, int(std::ceil(std::log2(range))));
    const uint32_t bits = minimum == maximum || bitSize <= 0 ? 0u : std::min(uint32_t(bitSize), kMaxBitSize);

    m_NumItems = uint32_t(count);
    m_Start = minimum;
    m_Range = range;
    m_BitSize = uint8_t(bits);
    m_Data.resize_initialized(PackedBitByteCount(count, bits), 0, true);
    if (bits == 0)
        return;
    const uint32_t maxCode = MaxCode(bits);
    const float scale = float(maxCode);
    const float reciprocal = range > 0.0f ? 1.0f / range : 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const float q = std::floor(scale * Clamp01((item(i) - minimum) * reciprocal) + 0.5f);
        WriteBits(m_Data.data(), uint64_t(i) * bits, bits, std::min(uint32_t(q), maxCode));
    }
}

void PackedFloatVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int startItem, int chunkCount) const
{
    if (itemsPerChunk <= 0 || startItem < 0)
        return;
    const uint64_t available = m_BitSize > kMaxBitSize ? 0 : ItemsThatFit(m_Data.size(), m_BitSize, m_NumItems);
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(itemsPerChunk));
    const uint64_t end = std::min<uint64_t>(available, uint64_t(startItem) + uint64_t(chunkCount) * uint64_t(itemsPerChunk));
    const double scale = m_BitSize == 0 ? 0.0 : double(m_Range) / double(MaxCode(m_BitSize));
    const BitReader reader(m_Data.data(), m_Data.size());
    uint8_t* chunk = reinterpret_cast<uint8_t*>(out);
    int inChunk = 0;
    for (uint64_t i = uint64_t(startItem); i < end; ++i)
    {
        const uint32_t q = reader.Read(i * m_BitSize, m_BitSize);
        const float v = float(double(m_Start) + double(q) * scale);
        std::memcpy(chunk + size_t(inChunk) * sizeof(float), &v, sizeof(float));
        if (++inChunk == itemsPerChunk)
        {
            inChunk = 0;
            chunk += chunkStride;
        }
    }
}

bool PackedFloatVector::IsIntact() const
{
    return m_BitSize <= kMaxBitSize && m_Data.size() >= PackedBitByteCount(m_NumItems, m_BitSize);
}

template<class T>
void PackedIntVector::PackInts(const T* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    const uint32_t bits = SignificantBits(largest);
    m_NumItems = uint32_t(count);
    m_BitSize = uint8_t(bits);
    m_Data.resize_initialized(PackedBitByteCount(count, bits), 0, true);
    for (size_t i = 0; i < count && bits != 0; ++i)
        WriteBits(m_Data.data(), uint64_t(i) * bits, bits, values[i]);
}

template<class T>
void PackedIntVector::UnpackInts(T* out) const
{
    UnpackInts(out, m_NumItems);
}

template<class T>
size_t PackedIntVector::UnpackInts(T* out, size_t count) const
{
    const uint64_t wanted = std::min<uint64_t>(m_NumItems, count);
    const uint64_t available = m_BitSize > kMaxBitSize ? 0 : ItemsThatFit(m_Data.size(), m_BitSize, wanted);
    const BitReader reader(m_Data.data(), m_Data.size());
    const uint32_t bits = m_BitSize;
    for (uint64_t i = 0; i < available; ++i)
        out[i] = T(reader.Read(i * bits, bits));
    for (uint64_t i = available; i < wanted; ++i)
        out[i] = T(0);
    return size_t(wanted);
}

bool PackedIntVector::IsIntact() const
{
    return m_BitSize <= kMaxBitSize && m_Data.size() >= PackedBitByteCount(m_NumItems, m_BitSize);
}

template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, size_t);
template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, size_t);
template void PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;
template void PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;
template size_t PackedIntVector::UnpackInts<uint32_t>(uint32_t*, size_t) const;
template size_t PackedIntVector::UnpackInts<uint16_t>(uint16_t*, size_t) const;

void PackedQuatVector::PackQuats(const Quaternionf* values, size_t count)
{
    m_NumItems = uint32_t(count);
    m_Data.resize_initialized(PackedBitByteCount(count, kQuatBits), 0, true);
    uint64_t pos = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const float c[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        uint32_t largest = std::fabs(c[0]) >= std::fabs(c[1]) ? 0u : 1u;
        if (std::fabs(c[2]) > std::fabs(c[largest]))
            largest = 2;
        if (std::fabs(c[3]) > std::fabs(c[largest]))
            largest = 3;
        WriteBits(m_Data.data(), pos, 3, largest | (c[largest] < 0.0f ? 4u : 0u));
        pos += 3;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = k == (largest + 1) % 4 ? 9u : 10u;
            const float q = float(MaxCode(bits)) * Clamp01((c[k] + 1.0f) / 2.0f);
            WriteBits(m_Data.data(), pos, bits, uint32_t(q));
            pos += bits;
        }
    }
}

void PackedQuatVector::UnpackQuats(Quaternionf* out) const
{
    const uint64_t available = ItemsThatFit(m_Data.size(), kQuatBits, m_NumItems);
    const BitReader reader(m_Data.data(), m_Data.size());
    uint64_t pos = 0;
    for (uint64_t i = 0; i < available; ++i)
    {
        const uint32_t header = reader.Read(pos, 3);
        pos += 3;
        const uint32_t largest = header & 3u;
        double c[4] = {0.0, 0.0, 0.0, 0.0};
        double sum = 0.0;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = k == (largest + 1) % 4 ? 9u : 10u;
            c[k] = double(reader.Read(pos, bits)) / (double(MaxCode(bits)) * 0.5) - 1.0;
            pos += bits;
            sum += c[k] * c[k];
        }
        // Damaged codes can leave the sum above 1; the dropped component is then 0, not NaN.
        c[largest] = std::sqrt(std::max(0.0, 1.0 - sum));
        if ((header & 4u) != 0)
            c[largest] = -c[largest];
        out[i] = Quaternionf(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    }
}

bool PackedQuatVector::IsIntact() const
{
    return m_Data.size() >= PackedBitByteCount(m_NumItems, kQuatBits);
}
