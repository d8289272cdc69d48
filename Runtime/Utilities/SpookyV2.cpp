#include "Runtime/Utilities/SpookyV2.h"
#include <cstring>

namespace
{
const size_t kNumVars = 12;
const size_t kBlockSize = kNumVars * 8;   // 96 bytes per long-path block
const size_t kBufferSize = 2 * kBlockSize; // messages below this take the short path
const uint64_t kConst = 0xdeadbeefdeadbeefULL;

inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Unaligned little-endian reads; the hash is defined on little-endian words.
inline uint64_t Read64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}


inline void Mix(const uint64_t* d, uint64_t* s)
{
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = Rot64(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = Rot64(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = Rot64(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = Rot64(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = Rot64(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = Rot64(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = Rot64(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = Rot64(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = Rot64(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = Rot64(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = Rot64(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = Rot64(s[11], 46); s[10] += s[0];
}

inline void EndPartial(uint64_t* h)
{
    h[11] += h[1];  h[2] ^= h[11];  h[1] = Rot64(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = Rot64(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = Rot64(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = Rot64(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = Rot64(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = Rot64(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = Rot64(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = Rot64(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = Rot64(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = Rot64(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = Rot64(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = Rot64(h[0], 54);
}

inline void End(const uint64_t* d, uint64_t* h)
{
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += d[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}

void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Read64(p);
            d += Read64(p + 8);
            ShortMix(a, b, c, d);
            a += Read64(p + 16);
            b += Read64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Read64(p);
            d += Read64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes and the length.
    d += uint64_t(length) << 56;
    switch (remainder)
    {
        case 15: d += uint64_t(p[14]) << 48; [[fallthrough]];
        case 14: d += uint64_t(p[13]) << 40; [[fallthrough]];
        case 13: d += uint64_t(p[12]) << 32; [[fallthrough]];
        case 12:
            d += Read32(p + 8);
            c += Read64(p);
            break;
        case 11: d += uint64_t(p[10]) << 16; [[fallthrough]];
        case 10: d += uint64_t(p[9]) << 8; [[fallthrough]];
        case 9: d += uint64_t(p[8]); [[fallthrough]];
        case 8:
            c += Read64(p);
            break;
        case 7: c += uint64_t(p[6]) << 48; [[fallthrough]];
        case 6: c += uint64_t(p[5]) << 40; [[fallthrough]];
        case 5: c += uint64_t(p[4]) << 32; [[fallthrough]];
        case 4:
            c += Read32(p);
            break;
        case 3: c += uint64_t(p[2]) << 16; [[fallthrough]];
        case 2: c += uint64_t(p[1]) << 8; [[fallthrough]];
        case 1:
            c += uint64_t(p[0]);
            break;
        case 0:
            c += kConst;
            d += kConst;
            break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

// count bytes of the two runs joined, from offset on, into out.
void CopyJoined(const uint8_t* first, size_t firstLength, const uint8_t* second, size_t offset, size_t count, uint8_t* out)
{
    if (offset < firstLength)
    {
        const size_t fromFirst = firstLength - offset < count ? firstLength - offset : count;
        memcpy(out, first + offset, fromFirst);
        out += fromFirst;
        offset += fromFirst;
        count -= fromFirst;
    }
    if (count != 0)
        memcpy(out, second + (offset - firstLength), count);
}

// The long path's whole blocks: the one loop that mixes them.
void MixBlocks(const uint8_t* p, size_t blocks, uint64_t* h)
{
    uint64_t block[kNumVars];
    for (const uint8_t* end = p + blocks * kBlockSize; p < end; p += kBlockSize)
    {
        memcpy(block, p, kBlockSize);
        Mix(block, h);
    }
}
}

void SpookyHash128(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2)
{
    SpookyHash128Joined(data, length, nullptr, 0, seed1, seed2);
}

void SpookyHash128Joined(const void* firstData, size_t firstLength, const void* secondData, size_t secondLength, uint64_t* seed1, uint64_t* seed2)
{
    const uint8_t* first = static_cast<const uint8_t*>(firstData);
    const uint8_t* second = static_cast<const uint8_t*>(secondData);
    const size_t length = firstLength + secondLength;
    if (length < kBufferSize)
    {
        if (secondLength == 0)
        {
            SpookyShort(first, length, seed1, seed2);
            return;
        }
        uint8_t joined[kBufferSize];
        CopyJoined(first, firstLength, second, 0, length, joined);
        SpookyShort(joined, length, seed1, seed2);
        return;
    }

    uint64_t h[kNumVars];
    h[0] = h[3] = h[6] = h[9] = *seed1;
    h[1] = h[4] = h[7] = h[10] = *seed2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    // The blocks wholly in the first run, those the runs share (stitched), then those wholly in
    // the second run.
    const size_t whole = (length / kBlockSize) * kBlockSize;
    const size_t firstBlocks = (firstLength < whole ? firstLength : whole) / kBlockSize;
    MixBlocks(first, firstBlocks, h);
    size_t offset = firstBlocks * kBlockSize;
    for (; offset < whole && offset < firstLength; offset += kBlockSize)
    {
        uint8_t stitched[kBlockSize];
        CopyJoined(first, firstLength, second, offset, kBlockSize, stitched);
        MixBlocks(stitched, 1, h);
    }
    if (offset < whole)
        MixBlocks(second + (offset - firstLength), (whole - offset) / kBlockSize, h);

    // The partial last block, zero-padded, with its length in the final byte.
    const size_t remainder = length % kBlockSize;
    uint8_t last[kBlockSize];
    CopyJoined(first, firstLength, second, whole, remainder, last);
    memset(last + remainder, 0, kBlockSize - remainder);
    last[kBlockSize - 1] = uint8_t(remainder);
    uint64_t block[kNumVars];
    memcpy(block, last, kBlockSize);
    End(block, h);

    *seed1 = h[0];
    *seed2 = h[1];
}
