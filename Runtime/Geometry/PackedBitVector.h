// Bit-packed arrays of quantised values, stored as "PackedBitVector": floats over a range, unsigned
// integers, and unit quaternions in 32 bits. Values follow each other without gaps, each written
// from its least significant bit upwards, filling every byte of m_Data from its low bit; m_Data
// holds ceil(total bits / 8) bytes. Compressed meshes and compressed rotation curves carry them.
//
// A vector read from a file is untrusted: IsIntact() says whether m_Data holds every item and the
// bit size is in range; the unpackers read only what m_Data holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"

// Bytes that hold count items of bits each; SIZE_MAX when the product overflows.
size_t PackedBitByteCount(uint64_t count, uint32_t bits);

struct PackedFloatVector
{
    static constexpr uint32_t kMaxBitSize = 24;

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }

    // Packs chunkCount chunks of itemsPerChunk consecutive floats, the chunks chunkStride bytes
    // apart. With adjustBitSize the bit size grows by ceil(log2(range)) for ranges above 1.
    void PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // Unpacks chunkCount chunks (-1: every item) starting at item startItem into chunks
    // chunkStride bytes apart; stops at the items there are.
    void UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int startItem = 0, int chunkCount = -1) const;
    bool IsIntact() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedIntVector
{
    static constexpr uint32_t kMaxBitSize = 32;

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }

    // The bit size is that of the largest value (0 when every value is 0).
    template<class T>
    void PackInts(const T* values, size_t count);
    // Writes m_NumItems values, each masked to the bit size.
    template<class T>
    void UnpackInts(T* out) const;
    // Writes the first min(m_NumItems, count) values; returns how many.
    template<class T>
    size_t UnpackInts(T* out, size_t count) const;
    bool IsIntact() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }

    // 3 header bits (index of the largest component, bit 2 its sign), then the other three in
    // index order: the one after the largest in 9 bits, the others in 10.
    void PackQuats(const Quaternionf* values, size_t count);
    void UnpackQuats(Quaternionf* out) const;
    bool IsIntact() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

extern template void PackedIntVector::PackInts<uint32_t>(const uint32_t*, size_t);
extern template void PackedIntVector::PackInts<uint16_t>(const uint16_t*, size_t);
extern template void PackedIntVector::UnpackInts<uint32_t>(uint32_t*) const;
extern template void PackedIntVector::UnpackInts<uint16_t>(uint16_t*) const;
extern template size_t PackedIntVector::UnpackInts<uint32_t>(uint32_t*, size_t) const;
extern template size_t PackedIntVector::UnpackInts<uint16_t>(uint16_t*, size_t) const;
