// Video data providers: ranges of a file read directly or copied into memory, a download kept in
// memory, and the movie URL rule that picks between them.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include "Modules/KestuWebRequest/Public/KestuWebRequestManager.h"
#include "Modules/Video/VideoDataProvider.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"

// A named namespace: the suite's fixture shares the interface's name and hides it here.
namespace providertests
{
class VideoDataProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(m_Path, std::ios::binary) << "0123456789";
    }

    std::string Read(::VideoDataProvider& provider)
    {
        std::string bytes(size_t(provider.GetSize()), '\0');
        EXPECT_EQ(provider.GetSize(), provider.ReadAt(0, bytes.size(), bytes.data()));
        return bytes;
    }

    TemporaryFolder m_Folder{"kestu-video-provider"};
    std::string m_Path = m_Folder / "movie.bin";
};

namespace
{
struct RangeCase
{
    uint64_t offset;
    uint64_t size;
    const char* bytes;
};

const RangeCase kRanges[] = {
    {0, 0, "0123456789"}, // size 0: up to the end
    {3, 0, "3456789"},
    {3, 4, "3456"},
    {8, 100, "89"},       // cut to the rest
    {10, 0, ""},
    {25, 3, ""},          // starts beyond the end
};
}

TEST_F(VideoDataProvider, FileAndMemoryRangesCutToTheFile)
{
    for (const RangeCase& c : kRanges)
    {
        VideoDataFileProvider file;
        ASSERT_TRUE(file.Init(m_Path.c_str(), c.offset, c.size)) << c.offset;
        EXPECT_EQ(0u, file.GetPosition());
        EXPECT_EQ(c.bytes, Read(file)) << c.offset << "+" << c.size;
        VideoDataMemProvider memory;
        ASSERT_TRUE(memory.Init(m_Path.c_str(), c.offset, c.size)) << c.offset;
        EXPECT_EQ(c.bytes, Read(memory)) << c.offset << "+" << c.size;
    }
}

TEST_F(VideoDataProvider, SeeksClampAndReadsStopAtTheEnd)
{
    VideoDataFileProvider file;
    VideoDataMemProvider memory;
    ASSERT_TRUE(file.Init(m_Path.c_str(), 2, 5));
    ASSERT_TRUE(memory.Init(m_Path.c_str(), 2, 5));
    for (::VideoDataProvider* provider : {static_cast<::VideoDataProvider*>(&file), static_cast<::VideoDataProvider*>(&memory)})
    {
        char bytes[8] = {};
        EXPECT_TRUE(provider->Seek(1));
        EXPECT_EQ(3u, provider->Read(3, bytes));
        EXPECT_EQ(std::string("345"), std::string(bytes, 3));
        EXPECT_EQ(4u, provider->GetPosition());
        EXPECT_TRUE(provider->Seek(99));
        EXPECT_EQ(5u, provider->GetPosition());
        EXPECT_EQ(0u, provider->Read(2, bytes));
        EXPECT_EQ(0u, provider->ReadAt(5, 2, bytes));
        EXPECT_EQ(2u, provider->ReadAt(3, 8, bytes));
        EXPECT_EQ(std::string("56"), std::string(bytes, 2));
    }
    // A positioned read moves the file's position, not the memory copy's.
    EXPECT_EQ(5u, file.GetPosition());
    EXPECT_EQ(5u, memory.GetPosition());
    char byte;
    file.ReadAt(1, 1, &byte);
    memory.ReadAt(1, 1, &byte);
    EXPECT_EQ(2u, file.GetPosition());
    EXPECT_EQ(5u, memory.GetPosition());
}

TEST_F(VideoDataProvider, AMissingFileFailsAndReadsNothing)
{
    const std::string missing = m_Folder / "absent.webm";
    VideoDataFileProvider file;
    VideoDataMemProvider memory;
    EXPECT_FALSE(file.Init(missing.c_str(), 0, 0));
    EXPECT_FALSE(memory.Init(missing.c_str(), 0, 0));
    char byte;
    EXPECT_EQ(0u, file.Read(1, &byte));
    EXPECT_FALSE(file.Seek(0));
    EXPECT_EQ(0u, file.GetSize());
    EXPECT_EQ(0u, memory.GetSize());
}

TEST_F(VideoDataProvider, MovieUrlsBecomePathsOrStayUrls)
{
    if (GetFileSystemPtr() == nullptr)
        CreateFileSystem();
    EXPECT_STREQ("/movies/intro.webm", VideoUrlToPath("FILE:///movies/intro.webm").c_str());
    EXPECT_STREQ("/movies/intro.webm", VideoUrlToPath("file:///movies/intro.webm").c_str());
    EXPECT_STREQ("https://h/x.webm", VideoUrlToPath("https://h/x.webm").c_str());
    const basic_string previous = FileSystem::SetCurrentDirectory(m_Folder.Path().c_str());
    EXPECT_STREQ((m_Folder / "movies/intro.webm").c_str(), VideoUrlToPath("movies/intro.webm").c_str());
    FileSystem::SetCurrentDirectory(previous.c_str());

    ::VideoDataProvider* web = CreateVideoDataProvider(VideoUrlToPath("https://h/x.webm"));
    ::VideoDataProvider* local = CreateVideoDataProvider(VideoUrlToPath("FILE:///movies/intro.webm"));
    EXPECT_NE(nullptr, dynamic_cast<VideoDataWebProvider*>(web));
    EXPECT_NE(nullptr, dynamic_cast<VideoDataFileProvider*>(local));
    KESTU_DELETE(web, MemLabelIdentifier::Video);
    KESTU_DELETE(local, MemLabelIdentifier::Video);
}

TEST_F(VideoDataProvider, ADownloadKeepsItsRangeAndAFailedOneIsFalse)
{
    if (!IsJobQueueCreated())
        InitializeJobSystem();
    KestuWebRequestManager::Get()->Initialize();
    struct Case
    {
        std::string url;
        uint64_t offset, size;
        bool result;
        const char* bytes;
    };
    const Case cases[] = {
        {"file://" + m_Path, 2, 3, true, "234"},
        {"file://" + m_Path, 6, 0, true, "6789"},
        {"file://" + m_Path, 12, 0, false, ""},                  // nothing left of the body
        {"file://" + (m_Folder / "absent.webm"), 0, 0, false, ""}, // answered with 404
    };
    for (const Case& c : cases)
    {
        VideoDataWebProvider provider;
        bool result = !c.result;
        std::atomic<bool> finished{false};
        // The provider waits on its own thread (a background job in the engine).
        std::thread worker([&]() { result = provider.Init(c.url.c_str(), c.offset, c.size), finished = true; });
        while (!finished)
        {
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        worker.join();
        EXPECT_EQ(c.result, result) << c.url;
        EXPECT_EQ(c.bytes, Read(provider)) << c.url;
    }
}
} // namespace providertests
