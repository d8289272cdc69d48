// The one 2D upload routine on the recorder device: mips left out for the master limit, the
// stand-in image when the size cannot be reached, the sRGB column, and crunched data.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using texturetest::LinesOf;
using texturetest::TextureDeviceScope;

namespace
{
class UploadTexture2DData : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }

    // A 256 x 256 RGBA32 chain of 9 mips, each mip's bytes filled with its level.
    void MakeChain()
    {
        for (int32_t mip = 0, side = 256; mip < 9; ++mip, side /= 2)
            m_Pixels.insert(m_Pixels.end(), size_t(side) * side * 4, uint8_t(mip));
    }
    TextureUploadInstruction Instruction(int32_t limit)
    {
        TextureUploadInstruction instruction;
        instruction.textureID = 31;
        instruction.data = m_Pixels.data();
        instruction.dataSize = m_Pixels.size();
        instruction.width = 256;
        instruction.height = 256;
        instruction.mipCount = 9;
        instruction.format = kTexFormatRGBA32;
        instruction.uploadFlags = 1;
        instruction.lightmapFormat = 3;
        instruction.masterTextureLimit = limit;
        return instruction;
    }
    std::vector<std::string> Uploads() const { return LinesOf(m_Scope.device, "UploadTexture2D"); }

    TextureDeviceScope m_Scope;
    std::vector<uint8_t> m_Pixels;
};

} // namespace

TEST_F(UploadTexture2DData, TheMasterLimitLeavesOutTheTopMips)
{
    MakeChain();
    m_Scope.caps.maxTextureSize = 4096;
    ASSERT_TRUE(::UploadTexture2DData(Instruction(2)));
    // 256^2 x 4 + 128^2 x 4 = 327,680 bytes skipped: the data starts at the 64 x 64 mip.
    const uint64_t skipped = 327680;
    const std::string expected = "UploadTexture2D(31, 2, P1, " + std::to_string(m_Pixels.size() - skipped) + ", 64, 64, " + std::to_string(kFormatRGBA8_UNorm) + ", 7, 1, 3)";
    ASSERT_EQ(std::vector<std::string>{expected}, Uploads());
    // The recorder hashes the bytes it was given: they are the data from mip 2 on.
    const std::vector<std::string> uploaded = m_Scope.device.GetDataDigests();
    m_Scope.device.ClearLines();
    m_Scope.device.AddDataDigest("UploadTexture2D", m_Pixels.data() + skipped, m_Pixels.size() - skipped);
    EXPECT_EQ(m_Scope.device.GetDataDigests(), uploaded);
}

TEST_F(UploadTexture2DData, MipsAlreadyDroppedCountAgainstTheLimit)
{
    MakeChain();
    m_Scope.caps.maxTextureSize = 4096;
    TextureUploadInstruction instruction = Instruction(2);
    instruction.droppedMips = 2; // the data given already starts lower down
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    EXPECT_EQ(std::vector<std::string>{"UploadTexture2D(31, 2, P1, " + std::to_string(m_Pixels.size()) + ", 256, 256, " + std::to_string(kFormatRGBA8_UNorm) + ", 9, 1, 3)"},
              Uploads());
}

TEST_F(UploadTexture2DData, AnUnreachableSizeUploadsTheStandInImage)
{
    MakeChain();
    m_Scope.caps.maxTextureSize = 32; // one mip of 256 x 256: nothing to drop to fit
    TextureUploadInstruction instruction = Instruction(1);
    instruction.mipCount = 1;
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    ASSERT_EQ(std::vector<std::string>{"UploadTexture2D(31, 2, P1, 4, 1, 1, " + std::to_string(kFormatARGB8_UNorm) + ", 1, 1, 3)"}, Uploads());
    // The stand-in's bytes FF 80 80 FF.
    const uint8_t standIn[4] = {0xFF, 0x80, 0x80, 0xFF};
    const std::vector<std::string> digests = m_Scope.device.GetDataDigests();
    m_Scope.device.ClearLines();
    m_Scope.device.AddDataDigest("UploadTexture2D", standIn, 4);
    EXPECT_EQ(m_Scope.device.GetDataDigests(), digests);
}

TEST_F(UploadTexture2DData, TheColourSpaceTakesTheSRGBColumnWhereThereIsOne)
{
    m_Pixels.assign(64, 0x40);
    TextureUploadInstruction instruction = Instruction(0);
    instruction.width = instruction.height = 4;
    instruction.mipCount = 1;
    instruction.dataSize = 64;
    instruction.colorSpace = 1;
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    instruction.format = kTexFormatRGB565;
    instruction.dataSize = 32;
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    const std::vector<std::string> expected = {
        "UploadTexture2D(31, 2, P1, 64, 4, 4, " + std::to_string(kFormatRGBA8_SRGB) + ", 1, 1, 3)",
        "UploadTexture2D(31, 2, P1, 32, 4, 4, " + std::to_string(kFormatB5G6R5_UNorm) + ", 1, 1, 3)",
    };
    EXPECT_EQ(expected, Uploads());
}

TEST_F(UploadTexture2DData, DamagedCrunchedDataIsRefusedWithItsSizeFormatAndMips)
{
    m_Pixels.assign(16, 0);
    TextureUploadInstruction instruction = Instruction(0);
    instruction.width = instruction.height = 4;
    instruction.mipCount = 1;
    instruction.format = kTexFormatDXT1_Crunch;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(::UploadTexture2DData(instruction));
    EXPECT_EQ((std::vector<std::string>{"Failed getting crunch texture info.", "Failed to decompress Crunch texture data (size 4x4 format 28 mips 1)"}), log.Messages());
    instruction.format = kTexFormatDXT1;
    instruction.uploadFlags = 4; // crunched by its flag
    EXPECT_FALSE(::UploadTexture2DData(instruction));
    instruction.data = nullptr;
    EXPECT_FALSE(::UploadTexture2DData(instruction));
    EXPECT_EQ(4u, log.Messages().size()) << "no data: refused without a message";
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(UploadTexture2DData, CrunchedDataIsUploadedAsItsUnpackedBlocks)
{
    // An 8 x 8 DXT5 container of 4 levels: level l's blocks filled with the byte l + 1.
    CrunchTextureInfo info = {sizeof(CrunchTextureInfo), 8, 8, 4, 1, 16, 1, 0, 2, 1};
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t level = 0; level < 4; ++level)
        levels.push_back(std::vector<uint8_t>(level == 0 ? 64 : 16, uint8_t(level + 1)));
    m_Pixels = CrunchWriteContainer(info, levels);
    TextureUploadInstruction instruction = Instruction(0);
    instruction.width = instruction.height = 8;
    instruction.mipCount = 4;
    instruction.format = kTexFormatDXT5_Crunch;
    instruction.uploadFlags = 4;
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    EXPECT_TRUE(log.Messages().empty());
    // 64 + 16 + 16 + 16 bytes of the chain, as DXT5 blocks, the crunched flag cleared.
    ASSERT_EQ(1u, Uploads().size());
    EXPECT_NE(std::string::npos, Uploads()[0].find(", 112, 8, 8, " + std::to_string(kFormatRGBA_DXT5_UNorm) + ", 4, 0, 3)")) << Uploads()[0];
}

TEST_F(UploadTexture2DData, DataShorterThanTheMipsToSkipIsNotRead)
{
    MakeChain();
    m_Scope.caps.maxTextureSize = 4096;
    TextureUploadInstruction instruction = Instruction(2);
    instruction.dataSize = 1000; // a damaged size: fewer bytes than the two mips to skip
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(::UploadTexture2DData(instruction));
    EXPECT_EQ(std::vector<std::string>{"Texture data of 256x256 (format 4) holds 1000 bytes, fewer than the 2 mips to skip"}, log.Messages());
    EXPECT_EQ(std::vector<std::string>{"UploadTexture2D(31, 2, P1, 4, 1, 1, " + std::to_string(kFormatARGB8_UNorm) + ", 1, 1, 3)"}, Uploads());
}
