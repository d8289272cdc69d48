#include "Kits/Crunch/CrunchDecoder.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kHeaderWords = 10; // the magic, then the version and the eight fields
constexpr uint32_t kMostLevels = 15;
constexpr uint32_t kMostSide = 16384;

struct Stream
{
    uint32_t offset; // of the zlib bytes in the container
    uint32_t packed;
    uint32_t unpacked;
};

uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t BlockRowBytes(uint32_t width, uint32_t level, uint32_t bytesPerBlock)
{
    return (std::max(width >> level, 1u) + 3) / 4 * bytesPerBlock;
}

uint32_t BlockRows(uint32_t height, uint32_t level)
{
    return (std::max(height >> level, 1u) + 3) / 4;
}

bool ReadHeader(const uint8_t* data, uint32_t size, CrunchTextureInfo& info)
{
    if (data == nullptr || size < kHeaderWords * 4 || std::memcmp(data, "KCRN", 4) != 0)
        return false;
    info.version = Word(data + 4);
    info.width = Word(data + 8);
    info.height = Word(data + 12);
    info.levels = Word(data + 16);
    info.faces = Word(data + 20);
    info.bytesPerBlock = Word(data + 24);
    info.userData0 = Word(data + 28);
    info.userData1 = Word(data + 32);
    info.format = int32_t(Word(data + 36));
    if (info.version != 1 || info.width < 1 || info.width > kMostSide || info.height < 1 || info.height > kMostSide)
        return false;
    // The largest side's chain bounds the level count (sides are bounded above, so the shift is).
    uint32_t most = 1;
    while ((std::max(info.width, info.height) >> most) != 0)
        ++most;
    return info.levels >= 1 && info.levels <= std::min(most, kMostLevels) && (info.faces == 1 || info.faces == 6) &&
           (info.bytesPerBlock == 8 || info.bytesPerBlock == 16);
}
} // namespace

struct CrunchUnpackContext
{
    const uint8_t* data;
    CrunchTextureInfo info;
    Stream streams[kMostLevels * 6];
};

CrunchUnpackContext* CrunchUnpackBegin(const void* data, uint32_t size)
{
    CrunchTextureInfo info;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!ReadHeader(bytes, size, info))
        return nullptr;
    auto* context = new (std::nothrow) CrunchUnpackContext;
    if (context == nullptr)
        return nullptr;
    context->data = bytes;
    context->info = info;
    uint64_t at = kHeaderWords * 4;
    for (uint32_t level = 0; level < info.levels; ++level)
        for (uint32_t face = 0; face < info.faces; ++face)
        {
            Stream& stream = context->streams[level * info.faces + face];
            if (at + 8 > size)
            {
                delete context;
                return nullptr;
            }
            stream.packed = Word(bytes + at);
            stream.unpacked = Word(bytes + at + 4);
            stream.offset = uint32_t(at + 8);
            at += 8 + uint64_t(stream.packed);
            const uint64_t expected = uint64_t(BlockRowBytes(info.width, level, info.bytesPerBlock)) * BlockRows(info.height, level);
            if (at > size || stream.unpacked != expected)
            {
                delete context;
                return nullptr;
            }
        }
    return context;
}

bool CrunchGetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info)
{
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo))
        return false;
    CrunchTextureInfo read;
    if (!ReadHeader(static_cast<const uint8_t*>(data), size, read))
        return false;
    read.structSize = info->structSize;
    *info = read;
    return true;
}

bool CrunchUnpackLevel(CrunchUnpackContext* context, void** destinations, uint32_t destinationSize, uint32_t rowPitch, uint32_t level)
{
    if (context == nullptr || destinations == nullptr || level >= context->info.levels)
        return false;
    const CrunchTextureInfo& info = context->info;
    const uint32_t rowBytes = BlockRowBytes(info.width, level, info.bytesPerBlock);
    const uint32_t rows = BlockRows(info.height, level);
    if (rowPitch < rowBytes || uint64_t(rowPitch) * (rows - 1) + rowBytes > destinationSize)
        return false;
    for (uint32_t face = 0; face < info.faces; ++face)
    {
        const Stream& stream = context->streams[level * info.faces + face];
        auto* out = static_cast<uint8_t*>(destinations[face]);
        if (out == nullptr)
            return false;
        z_stream z = {};
        if (inflateInit(&z) != Z_OK)
            return false;
        z.next_in = const_cast<uint8_t*>(context->data + stream.offset);
        z.avail_in = stream.packed;
        bool ok = true;
        // Row by row, so that the rows land at the caller's pitch.
        for (uint32_t row = 0; row < rows && ok; ++row)
        {
            z.next_out = out + uint64_t(row) * rowPitch;
            z.avail_out = rowBytes;
            while (z.avail_out > 0 && ok)
            {
                const int result = inflate(&z, Z_NO_FLUSH);
                ok = (result == Z_OK || result == Z_STREAM_END) && (z.avail_out == 0 || result == Z_OK);
                if (result == Z_OK && z.avail_in == 0 && z.avail_out > 0)
                    ok = false;
            }
        }
        inflateEnd(&z);
        if (!ok)
            return false;
    }
    return true;
}

bool CrunchUnpackEnd(CrunchUnpackContext* context)
{
    if (context == nullptr)
        return false;
    delete context;
    return true;
}

std::vector<uint8_t> CrunchWriteContainer(const CrunchTextureInfo& info, const std::vector<std::vector<uint8_t>>& images)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), "KCRN", 4);
    for (uint32_t value : {info.version, info.width, info.height, info.levels, info.faces, info.bytesPerBlock, info.userData0, info.userData1, uint32_t(info.format)})
        PutWord(out, value);
    for (const std::vector<uint8_t>& image : images)
    {
        uLongf packed = compressBound(uLong(image.size()));
        std::vector<uint8_t> stream(packed);
        if (compress(stream.data(), &packed, image.data(), uLong(image.size())) != Z_OK)
            return {};
        PutWord(out, uint32_t(packed));
        PutWord(out, uint32_t(image.size()));
        out.insert(out.end(), stream.begin(), stream.begin() + packed);
    }
    return out;
}
