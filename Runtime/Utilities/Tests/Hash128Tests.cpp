#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

TEST(Hash128, TextFormIsLowerCaseHexInByteOrder)
{
    Hash128 hash;
    EXPECT_STREQ(std::string(32, '0').c_str(), Hash128ToString(hash).c_str());

    hash.hashData.u8[0] = 0xAB;
    EXPECT_STREQ(("ab" + std::string(30, '0')).c_str(), Hash128ToString(hash).c_str());

    for (int i = 0; i < 16; ++i)
        hash.hashData.u8[i] = uint8_t(i * 17);
    const basic_string text = Hash128ToString(hash);
    EXPECT_STREQ("00112233445566778899aabbccddeeff", text.c_str());
}

TEST(Hash128, FoldIsTheXorOfTheHalves)
{
    EXPECT_EQ(0u, Hash128Fold64(Hash128()));
    EXPECT_EQ(0x0123456789abcdefULL ^ 0xfedcba9876543210ULL, Hash128Fold64(Hash128(0x0123456789abcdefULL, 0xfedcba9876543210ULL)));
}

TEST(GUID, TextFormWritesEachWordLeastSignificantNibbleFirst)
{
    struct Case
    {
        GUID guid;
        const char* text;
    };
    const Case cases[] = {
        {GUID(), "00000000000000000000000000000000"},
        {GUID(0x12345678u, 0, 0, 0), "87654321000000000000000000000000"},
        {GUID(0, 0, 0, 0xABCDEF01u), "00000000000000000000000010fedcba"},
        {GUID(1, 0x10, 0x100, 0xF0000000u), "1000000001000000001000000000000f"},
    };
    for (const Case& c : cases)
    {
        const basic_string text = GUIDToString(c.guid);
        EXPECT_STREQ(c.text, text.c_str());
    }
}

TEST(GUID, HashIsTheXorOfTheWords)
{
    EXPECT_EQ(0u, GUID(7, 7, 7, 7).GetHash());
    EXPECT_EQ(1u ^ 2u ^ 4u ^ 8u, GUID(1, 2, 4, 8).GetHash());
}

TEST(GUID, GeneratedValuesAreRandomUUIDBytesInOrder)
{
    const GUID a = NewGUID();
    const GUID b = NewGUID();
    EXPECT_NE(a, b);
    EXPECT_NE(GUID(), a);

    // A random UUID carries version 4 in the high nibble of byte 6 and the variant in byte 8.
    uint8_t bytes[16];
    memcpy(bytes, a.data, sizeof(bytes));
    EXPECT_EQ(0x40, bytes[6] & 0xF0);
    EXPECT_EQ(0x80, bytes[8] & 0xC0);
}
