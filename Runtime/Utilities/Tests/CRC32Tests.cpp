#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/CRC32.h"

namespace
{
struct CRCCase
{
    std::string input;
    uint32_t crc;
};

// Reference results of the standard CRC-32 (as zlib's crc32).
std::vector<CRCCase> ReferenceCases()
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(char(i));
    return {
        {"", 0x00000000u},
        {"a", 0xe8b7be43u},
        {"abc", 0x352441c2u},
        {"123456789", 0xcbf43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
        {allBytes, 0x29058c73u},
        {std::string(32, '\0'), 0x190a55adu},
        {std::string(32, '\xff'), 0xff6cab0bu},
    };
}
}

TEST(CRC32, MatchesReferenceThroughEveryEntryPoint)
{
    for (const CRCCase& c : ReferenceCases())
    {
        EXPECT_EQ(c.crc, CRC32End(CRC32Update(CRC32Begin(), c.input.data(), c.input.size()))) << c.input.size();

        // In two pieces: the running value carries over.
        const size_t half = c.input.size() / 2;
        const uint32_t split = CRC32Update(CRC32Update(CRC32Begin(), c.input.data(), half), c.input.data() + half, c.input.size() - half);
        EXPECT_EQ(c.crc, CRC32End(split)) << c.input.size();

        // The range form runs over the table built at start-up.
        uint32_t state = 0xFFFFFFFFu;
        CRC32::Update(state, c.input.data(), c.input.data() + c.input.size());
        EXPECT_EQ(c.crc, ~state) << c.input.size();
    }
}

TEST(CRC32, WideFormHashesOnlyTheLowBytes)
{
    // "123456789" with a different high byte on each character.
    std::u16string wide;
    const char* digits = "123456789";
    for (int i = 0; digits[i] != 0; ++i)
        wide.push_back(char16_t((uint16_t(i * 37 + 1) << 8) | uint8_t(digits[i])));
    std::u16string lowOnly;
    for (char16_t c : wide)
        lowOnly.push_back(char16_t(c & 0xFF));
    ASSERT_EQ(u"123456789", lowOnly);

    uint32_t state = 0xFFFFFFFFu;
    const uint16_t* units = reinterpret_cast<const uint16_t*>(wide.data());
    CRC32::UpdateWide(state, units, units + wide.size());
    EXPECT_EQ(0xcbf43926u, ~state);
}
