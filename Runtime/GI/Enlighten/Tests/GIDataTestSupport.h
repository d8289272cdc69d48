// Shared by the GI data tests: GI data files laid out byte by byte as the container says, the
// kit's error reports caught, and streams over bytes in memory.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <kits/enlighten/data.h>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Utilities/Hash128.h"

namespace gitest
{
// Little-endian bytes, appended.
struct Bytes
{
    std::vector<uint8_t> data;

    template<class T>
    Bytes& Put(T value)
    {
        const size_t at = data.size();
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &value, sizeof(T));
        return *this;
    }
    Bytes& Raw(const void* bytes, size_t size)
    {
        data.insert(data.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        return *this;
    }
    Bytes& Fill(uint8_t value, size_t size)
    {
        data.insert(data.end(), size, value);
        return *this;
    }
};

struct Block
{
    uint16_t type;
    uint16_t target;
    std::vector<uint8_t> payload;
};

// A block of length bytes counting up from first.
inline Block CountingBlock(uint16_t type, size_t length, uint8_t first)
{
    Block block{type, 5, {}};
    for (size_t i = 0; i < length; ++i)
        block.payload.push_back(uint8_t(first + i));
    return block;
}

// Tag, version, header (headerBytes bytes, header[i] = headerFill + i) and the blocks.
inline std::vector<uint8_t> CoreFile(uint32_t tag, uint32_t version, size_t headerBytes, uint8_t headerFill, const std::vector<Block>& blocks)
{
    Bytes bytes;
    bytes.Put(tag).Put(version);
    for (size_t i = 0; i < headerBytes; ++i)
        bytes.Put(uint8_t(headerFill + i));
    for (const Block& block : blocks)
    {
        bytes.Put(block.type).Put(block.target).Put(int32_t(block.payload.size()));
        bytes.Raw(block.payload.data(), block.payload.size());
    }
    return bytes.data;
}

inline Hash128 Guid(uint8_t first, uint8_t fill)
{
    Hash128 guid;
    for (int i = 0; i < 16; ++i)
        guid.hashData.u8[i] = uint8_t(fill + i);
    guid.hashData.u8[0] = first;
    return guid;
}

// An RGB9E5 texel (9-bit mantissas, red lowest, 5-bit exponent biased by 15) as floats.
inline void DecodeSharedExponent(uint32_t packed, float out[3])
{
    const int exponent = int(packed >> 27) - 15 - 9;
    for (int c = 0; c < 3; ++c)
        out[c] = std::ldexp(float((packed >> (9 * c)) & 511u), exponent);
}

// The kit's error reports while it lives.
class KitErrors
{
public:
    struct Report
    {
        int32_t severity;
        std::string text;
    };

    KitErrors() { Geo::SetErrorHandler(&Collect, this); }
    ~KitErrors() { Geo::SetErrorHandler(nullptr, nullptr); }
    const std::vector<Report>& Reports() const { return m_Reports; }
    void Clear() { m_Reports.clear(); }

private:
    static void Collect(int32_t severity, const char* text, void* self) { static_cast<KitErrors*>(self)->m_Reports.push_back({severity, text}); }
    std::vector<Report> m_Reports;
};

// The GI output formats as they were, put back at the end: a player run picks them from its
// device's caps, and the kit tests name the formats they solve into.
class GIOutputFormatsScope
{
public:
    ~GIOutputFormatsScope()
    {
        for (int32_t output = 0; output < 2; ++output)
            SetGIOutputTextureFormat(output, m_Formats[output]);
    }

private:
    const TextureFormat m_Formats[2] = {GetGIOutputTextureFormat(0), GetGIOutputTextureFormat(1)};
};

// The kit's live blocks when it was made, compared at the end: what a test made, it freed.
class KitAllocationsReturn
{
public:
    KitAllocationsReturn() : m_Before(Geo::GetLiveAllocationCount()) {}
    ~KitAllocationsReturn() { EXPECT_EQ(m_Before, Geo::GetLiveAllocationCount()) << "kit blocks left live"; }

private:
    int64_t m_Before;
};
} // namespace gitest

// The GI data file tests, each with a file system of its own and a temporary folder.
class GIDataFiles : public filetest::FreshFileSystemTest
{
protected:
    gitest::GIOutputFormatsScope m_Formats;
};
