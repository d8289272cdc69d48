#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using filetest::ReadWholeFile;
using filetest::WriteWholeFile;

namespace
{
// Virtual time for the open retries: each sleep advances it, and the file appears once it
// reaches the creation time.
struct RetryClock
{
    double now = 0.0;
    double createAt = 0.5;
    std::vector<double> sleeps;
    std::string createPath;
};
RetryClock* s_Clock = nullptr;

int FakeNanosleep(const struct timespec* request, struct timespec*)
{
    const double seconds = double(request->tv_sec) + double(request->tv_nsec) * 1e-9;
    s_Clock->sleeps.push_back(seconds);
    s_Clock->now += seconds;
    if (!s_Clock->createPath.empty() && s_Clock->now >= s_Clock->createAt)
    {
        WriteWholeFile(s_Clock->createPath, "late");
        s_Clock->createPath.clear();
    }
    return 0;
}

class FileObject : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Clock = &m_Clock;
        Thread::SetNanosleepFunction(&FakeNanosleep);
    }
    void TearDown() override
    {
        Thread::SetNanosleepFunction(nullptr);
        s_Clock = nullptr;
    }

    filetest::TemporaryDirectory m_Temp;
    RetryClock m_Clock;
};

uint32_t FileLabelAllocations()
{
    return GetMemoryManager().GetAllocator(MemLabelIdentifier::File)->GetNumberOfAllocations();
}

// Opens anything under its prefix; closing fails.
class FailingCloseHandler : public FileSystemHandler
{
public:
    bool Open(FileEntryData& entry, FilePermission, uint32_t) override
    {
        entry.SetHandlers(this, this);
        return true;
    }
    bool Close(FileEntryData&) override { return false; }
    bool HandlesPath(const char* path) const override { return strncmp(path, "failing:", 8) == 0; }
    bool IsAbsolute(const char* path) const override { return HandlesPath(path); }
    const char* GetName() const override { return "Failing"; }
};

std::vector<std::string> s_LoggedErrors;
void RecordLog(const LogEntry& entry, LogType type, bool)
{
    if (type == LogTypeError)
        s_LoggedErrors.push_back(entry.message);
}
}

TEST_F(FileObject, Retries)
{
    const std::string path = m_Temp / "late.txt";
    m_Clock.createPath = path;
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead, kFileOpenRetry));
    // Attempts at 0, 0.2, 0.4 and 0.6 seconds: the fourth finds the file.
    ASSERT_EQ(3u, m_Clock.sleeps.size());
    for (double seconds : m_Clock.sleeps)
        EXPECT_NEAR(0.2, seconds, 1e-9);
    char buffer[8];
    EXPECT_EQ(4u, file.Read(0, buffer, sizeof(buffer)));
    EXPECT_EQ("late", std::string(buffer, 4));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    // Without the flag there is one attempt.
    m_Clock = RetryClock();
    m_Clock.createPath = m_Temp / "later.txt";
    File once;
    EXPECT_FALSE(once.Open((m_Temp / "later.txt").c_str(), kFileRead, 0));
    EXPECT_TRUE(m_Clock.sleeps.empty());
    EXPECT_FALSE(once.IsOpen());
}

TEST_F(FileObject, FailedAttemptsReleaseTheirHandles)
{
    const uint32_t before = FileLabelAllocations();
    {
        File file;
        EXPECT_FALSE(file.Open((m_Temp / "never").c_str(), kFileRead, kFileOpenRetry));
        EXPECT_EQ(4u, m_Clock.sleeps.size());
    }
    EXPECT_EQ(before, FileLabelAllocations());
}

TEST_F(FileObject, ReadKeepsThePosition)
{
    std::string contents(110, 'a');
    contents.replace(100, 10, "0123456789");
    WriteWholeFile(m_Temp / "data", contents);
    File file;
    ASSERT_TRUE(file.Open((m_Temp / "data").c_str(), kFileRead));
    EXPECT_EQ(110u, file.GetFileLength());
    EXPECT_EQ(m_Temp / "data", file.GetPath().c_str());
    char buffer[64];
    ASSERT_EQ(10u, file.Read(100, buffer, sizeof(buffer)));
    EXPECT_EQ("0123456789", std::string(buffer, 10));
    EXPECT_EQ(110u, file.GetPosition());
    // Past the end nothing is read and the position is where the read began.
    EXPECT_EQ(0u, file.Read(200, buffer, sizeof(buffer)));
    EXPECT_EQ(200u, file.GetPosition());

    File sequential;
    ASSERT_TRUE(sequential.Open((m_Temp / "data").c_str(), kFileRead));
    EXPECT_EQ(64u, sequential.ReadFromPosition(buffer, 64));
    EXPECT_EQ(46u, sequential.ReadFromPosition(buffer, 64));
    EXPECT_EQ(110u, sequential.GetPosition());
}

TEST_F(FileObject, WritesThroughOpenEntry)
{
    File file;
    FileEntryData entry((m_Temp / "out").c_str());
    ASSERT_TRUE(file.OpenEntry(entry, kFileWrite));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ("", ReadWholeFile(m_Temp / "out"));
    // Reopening an open File closes the first opening.
    ASSERT_TRUE(file.Open((m_Temp / "out").c_str(), kFileRead));
    ASSERT_TRUE(file.Open((m_Temp / "out").c_str(), kFileRead));
}

TEST_F(FileObject, FailedCloseIsLogged)
{
    FailingCloseHandler handler;
    ASSERT_TRUE(GetFileSystem().MountHandler(&handler));
    s_LoggedErrors.clear();
    GlobalCallbacks::Get().logMessage.Register(&RecordLog);
    {
        filetest::ConsoleCapture quiet;
        File file;
        ASSERT_TRUE(file.Open("failing:thing", kFileRead));
        EXPECT_FALSE(file.Close());
        EXPECT_FALSE(file.IsOpen());
    }
    GlobalCallbacks::Get().logMessage.Unregister(&RecordLog);
    GetFileSystem().UnmountHandler(&handler);
    EXPECT_EQ((std::vector<std::string>{"Closing file failing:thing"}), s_LoggedErrors);
}
