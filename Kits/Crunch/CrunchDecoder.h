// The Crunch decoder's calls: a container's texture information, and its levels unpacked into
// plain block data row by row. The container ("KCRN", version 1) holds, little-endian, the
// magic, the version, width, height, level count, face count, bytes per block, two user data
// words and the format code, then for each level and each face the byte counts of a zlib stream
// and of its block rows, and the stream. Every count is checked against the data before it is
// used; a damaged container is refused, never read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct CrunchTextureInfo
{
    uint32_t structSize; // set to sizeof(CrunchTextureInfo) (40) by the caller
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0;
    uint32_t userData1;
    int32_t format; // 0 DXT1, 1 DXT3, 2 DXT5, 10 ETC1, 12 ETC2 RGBA ...
    uint32_t version;
};

struct CrunchUnpackContext;

// A context over the container (which must outlive it); null when its header is damaged.
CrunchUnpackContext* CrunchUnpackBegin(const void* data, uint32_t size);
// Fills the information in; false for a damaged header or a record of another size.
bool CrunchGetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info);
// Unpacks one level of every face: face f's block rows go to destinations[f], rowPitch bytes
// apart; false when a destination is smaller than destinationSize allows, the pitch is shorter
// than a block row, or the level's stream is damaged.
bool CrunchUnpackLevel(CrunchUnpackContext* context, void** destinations, uint32_t destinationSize, uint32_t rowPitch, uint32_t level);
// Frees the context; false when it was null.
bool CrunchUnpackEnd(CrunchUnpackContext* context);

// The container of the given layout: levels x faces images of block rows, level by level, face by
// face within a level, each as wide as its level's blocks (the content builder's writer).
std::vector<uint8_t> CrunchWriteContainer(const CrunchTextureInfo& info, const std::vector<std::vector<uint8_t>>& images);
