// Metal program blobs laid out by hand: the header forms, the legacy form and blobs whose
// offsets point outside them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

namespace
{
void PutWord(std::vector<uint8_t>& blob, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        blob.push_back(uint8_t(word >> (8 * i)));
}

void PutText(std::vector<uint8_t>& blob, const std::string& text, bool terminated)
{
    blob.insert(blob.end(), text.begin(), text.end());
    if (terminated)
        blob.push_back(0);
}

// Header of the version, name "xlatMtlMain" right after it, then the source.
std::vector<uint8_t> HeaderBlob(uint32_t version, uint32_t wordAt32)
{
    const uint32_t headerSize = version >= 2 ? 36 : 32;
    std::vector<uint8_t> blob;
    PutWord(blob, 0xf00dcafe);
    PutWord(blob, headerSize);
    PutWord(blob, version);
    PutWord(blob, headerSize + 12);
    PutWord(blob, 1);  // partition mode
    PutWord(blob, 2);  // output winding
    PutWord(blob, 15); // maximum factor
    PutWord(blob, 0);  // patches per group
    if (version >= 2)
        PutWord(blob, wordAt32);
    PutText(blob, "xlatMtlMain", true);
    PutText(blob, "fragment float4 xlatMtlMain() { return 0; }", false);
    return blob;
}

TEST(MetalPrograms, HeaderFormsAndTheLegacyFormGiveNameSourceAndSettings)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
        uint32_t version;
        uint32_t kernelBufferBase;
        const char* entry;
        const char* source;
    };
    std::vector<uint8_t> legacy;
    PutWord(legacy, 9);
    PutText(legacy, "vert", true);
    PutText(legacy, "vertex float4 vert() {}", false);
    const Case cases[] = {
        // The word at 32 of a version-1 blob is already its name.
        {"version 1", HeaderBlob(1, 0), 1, 0, "xlatMtlMain", "fragment float4 xlatMtlMain() { return 0; }"},
        {"version 2", HeaderBlob(2, 7), 2, 7, "xlatMtlMain", "fragment float4 xlatMtlMain() { return 0; }"},
        {"legacy", legacy, 0, 0, "vert", "vertex float4 vert() {}"},
    };
    for (const Case& c : cases)
    {
        GpuProgramMetal program(kShaderGpuProgramMetalFS, c.blob.data(), c.blob.size());
        ASSERT_TRUE(program.HasSource()) << c.name;
        EXPECT_EQ(GpuProgramHeaderMetal::kMagic, program.GetHeader().magic) << c.name;
        EXPECT_EQ(c.version, program.GetHeader().version) << c.name;
        EXPECT_EQ(c.kernelBufferBase, program.GetHeader().kernelBufferBase) << c.name;
        EXPECT_EQ(c.entry, program.GetEntryName()) << c.name;
        EXPECT_EQ(c.source, program.GetSourceText()) << c.name;
    }
    GpuProgramMetal withHeader(kShaderGpuProgramMetalVS, cases[1].blob.data(), cases[1].blob.size());
    EXPECT_EQ(1u, withHeader.GetHeader().tessellationPartitionMode);
    EXPECT_EQ(2u, withHeader.GetHeader().tessellationOutputWinding);
    EXPECT_EQ(15u, withHeader.GetHeader().maxTessellationFactor);
}

TEST(MetalPrograms, OffsetsOutsideTheBlobOrAnUnterminatedNameGiveAProgramWithoutSource)
{
    std::vector<uint8_t> sourcePastEnd = HeaderBlob(2, 0);
    sourcePastEnd[12] = uint8_t(sourcePastEnd.size());
    std::vector<uint8_t> namePastEnd = HeaderBlob(2, 0);
    namePastEnd[4] = 0xF0;
    namePastEnd[7] = 0x7F;
    std::vector<uint8_t> unterminated;
    PutWord(unterminated, 10);
    PutText(unterminated, "name without an end", false);
    std::vector<uint8_t> shortVersion2 = HeaderBlob(2, 0);
    shortVersion2.resize(34);
    const std::vector<uint8_t> cases[] = {sourcePastEnd, namePastEnd, unterminated, shortVersion2, {1, 2, 3}, {}};
    for (const std::vector<uint8_t>& blob : cases)
    {
        GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
        EXPECT_FALSE(program.HasSource()) << blob.size();
        EXPECT_TRUE(program.GetSourceText().empty());
        EXPECT_TRUE(program.GetEntryName().empty());
        EXPECT_EQ(2u, program.GetHeader().version);
        EXPECT_EQ(36u, program.GetHeader().nameOffset);
    }
}
} // namespace
