#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

using filetest::WriteWholeFile;

namespace
{
class PlayerStart : public filetest::FreshFileSystemTest
{
protected:
    // The player's data files, packed into "data.kestu3d" of the data folder by the writer's
    // folder packer; the staging folder is removed, so the archive is all the folder holds.
    void PackDataFolder(int32_t compression, bool sequential)
    {
        TemporaryFolder staging;
        playertest::WritePlayerDataOrFail(staging.Path());
        for (const char* name : {"level0", "sharedassets0.assets"})
            WriteWholeFile(staging / name, std::string("packed ") + name + std::string(5000, '.'));
        ArchiveWriterSettings settings;
        settings.blockCompression = compression;
        settings.sequentialBlocks = sequential;
        settings.blockSize = sequential ? 1u << 20 : 8192;
        ASSERT_TRUE(WriteFolderArchive(staging.Path().c_str(), Archive().c_str(), settings));
    }
    std::string Archive() const { return m_Temp / "data.kestu3d"; }

    // The first bytes of a file read through the file system, and the handler that opened it.
    static std::string ReadStart(const std::string& path, std::string* handler)
    {
        FileAccessor accessor;
        if (!accessor.Open(path.c_str(), kFileRead, 0))
            return "<not opened>";
        *handler = accessor.GetEntry().GetOwner()->GetName();
        char buffer[32];
        uint64_t actual = 0;
        accessor.Read(sizeof(buffer), buffer, &actual);
        return std::string(buffer, size_t(actual));
    }
};
} // namespace

TEST_F(PlayerStart, FromArchive)
{
    struct Variant
    {
        const char* name;
        int32_t compression;
        bool sequential;
    };
    const Variant variants[] = {{"LZ4 blocks", kCompressionLz4, false}, {"one sequential LZMA block", kCompressionLzma, true}};
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        DestroyFileSystem();
        CreateFileSystem();
        remove(Archive().c_str());
        PackDataFolder(variant.compression, variant.sequential);
        playertest::PlayerShutdownScope shutdown;
        filetest::ConsoleCapture console;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        EXPECT_EQ(console.Text(), "Loading player data from " + Archive() + "\n");

        // "globalgamemanagers" is only inside the archive: the chain's archive handler serves it,
        // by full path and relative to the data folder, and the early managers came from it.
        EXPECT_FALSE(filetest::PathExists(m_Temp / "globalgamemanagers"));
        EXPECT_NE(nullptr, GetManagerPtrFromContext(kPlayerSettings));
        std::string handler;
        ReadStart(m_Temp / "globalgamemanagers", &handler);
        EXPECT_EQ(handler, "Archive");
        char start[13] = {};
        ASSERT_TRUE(ReadFromFileAtPath("sharedassets0.assets", start, 0, 12));
        EXPECT_STREQ(start, "packed share");
        EXPECT_EQ(GetFileLengthAtPath("level0"), 6u + 7u + 5000u);
    }
}

TEST_F(PlayerStart, DamagedOrMissingArchive)
{
    struct Case
    {
        const char* name;
        const char* archive;     // null: none
        bool looseManagers;      // "globalgamemanagers" in the folder itself
        bool expected;
        const char* console;     // %s: the archive path, %d: the data folder
    };
    const Case cases[] = {
        {"no archive", nullptr, true, true, ""},
        {"damaged archive, loose files", "KestuFS\0garbage", true, true,
            "Loading player data from %s\n*Failed to install Player data archive: %s!\n"},
        {"damaged archive, nothing loose", "KestuFS\0garbage", false, false,
            "Loading player data from %s\n*Failed to install Player data archive: %s!\nNo GlobalGameManagers file was found at %d, quitting player!\n"},
        {"no archive, nothing loose", nullptr, false, false, "No GlobalGameManagers file was found at %d, quitting player!\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyFileSystem();
        CreateFileSystem();
        remove(Archive().c_str());
        remove((m_Temp / "globalgamemanagers").c_str());
        if (c.archive != nullptr)
            WriteWholeFile(Archive(), std::string(c.archive, 15));
        if (c.looseManagers)
            playertest::WritePlayerDataOrFail(m_Temp.Path());
        playertest::PlayerShutdownScope shutdown;
        filetest::ConsoleCapture console;
        EXPECT_EQ(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()), c.expected);

        // The expected lines in order; "*" stands for the reader's own report in between.
        std::string expected = c.console;
        for (std::string::size_type at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, Archive());
        for (std::string::size_type at; (at = expected.find("%d")) != std::string::npos;)
            expected.replace(at, 2, m_Temp.Path());
        const std::string& text = console.Text();
        const std::string::size_type star = expected.find('*');
        if (star == std::string::npos)
        {
            EXPECT_EQ(text, expected);
        }
        else
        {
            EXPECT_EQ(text.substr(0, star), expected.substr(0, star)) << text;
            const std::string tail = expected.substr(star + 1);
            ASSERT_GE(text.size(), tail.size()) << text;
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
            EXPECT_NE(text.find("Unable to read header from archive file: " + Archive()), std::string::npos) << text;
        }
        if (c.looseManagers)
        {
            std::string handler;
            ReadStart(m_Temp / "globalgamemanagers", &handler);
            EXPECT_EQ(handler, "Local");
        }
    }
}
