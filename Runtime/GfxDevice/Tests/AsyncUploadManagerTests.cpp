#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <vector>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace uploadtest
{
constexpr int32_t kLongSlice = 10000;

// Reads wait here until the test completes them.
std::vector<AsyncReadCommand*>& ScriptedReads()
{
    static std::vector<AsyncReadCommand*> s_Reads;
    return s_Reads;
}

void ScriptedRead(AsyncReadCommand* command)
{
    ScriptedReads().push_back(command);
}

// Completes the oldest waiting read, filling its destination with `fill` when it succeeds.
void CompleteRead(int32_t status, uint8_t fill = 0x5A)
{
    AsyncReadCommand* command = ScriptedReads().front();
    ScriptedReads().erase(ScriptedReads().begin());
    if (status == kAsyncReadDone)
        memset(command->buffer, fill, size_t(command->size));
    command->callback(command, status);
}

// What one command's callbacks saw, and what its upload callback answers.
struct Client
{
    std::vector<int32_t> answers; // consumed front first; 0 once exhausted
    int reads = 0;
    int failedReads = 0;
    int uploads = 0;
    uint8_t firstByte = 0;
    uint32_t bytesRead = 0;
};

// Set once the fixture is being torn down: the clients (locals of the test body) are gone, and
// the reads still waiting are completed, and the manager destroyed, without them.
bool s_ClientsGone = false;

JobGroupHandle OnRead(bool success, const AsyncUploadCallbackArgs& args)
{
    if (s_ClientsGone)
        return JobGroupHandle{};
    Client& client = *static_cast<Client*>(args.userData);
    ++(success ? client.reads : client.failedReads);
    client.bytesRead = args.bytesRead;
    if (success && args.bytesRead != 0)
        client.firstByte = static_cast<const uint8_t*>(args.staging)[0];
    return JobGroupHandle{};
}

int32_t OnUpload(GfxDevice&, const AsyncUploadCallbackArgs& args)
{
    if (s_ClientsGone)
        return kAsyncUploadFinished;
    Client& client = *static_cast<Client*>(args.userData);
    ++client.uploads;
    if (client.answers.empty())
        return kAsyncUploadFinished;
    const int32_t answer = client.answers.front();
    client.answers.erase(client.answers.begin());
    return answer;
}

// Named after the manager so that its tests read AsyncUploadManager.*.
class AsyncUploadManager : public ::testing::Test
{
protected:
    AsyncUploadManager()
    {
        ScriptedReads().clear();
        s_ClientsGone = false;
        manager.SetReadFunction(&ScriptedRead);
    }
    ~AsyncUploadManager() override
    {
        // Nothing may be left reading into the manager's slots.
        s_ClientsGone = true;
        while (!ScriptedReads().empty())
            CompleteRead(kAsyncReadFailed);
    }

    AsyncUploadFence Queue(Client& client, uint32_t bytes, const char* path = "/data/stream.resS")
    {
        return manager.QueueUpload(path, 0, bytes, 0, &OnRead, &OnUpload, &client);
    }
    void Process(int32_t sliceMs = kLongSlice) { manager.ProcessUploads(device, sliceMs, settings); }

    GfxDeviceRecorder device;
    AsyncUploadBufferSettings settings;
    ::AsyncUploadManager manager;
};

TEST_F(AsyncUploadManager, ReadsStartOnlyAfterTheFirstSliceAndAThirtyThirdWaitsForASlot)
{
    std::vector<Client> clients(40);
    for (Client& client : clients)
        Queue(client, 16);
    EXPECT_TRUE(ScriptedReads().empty()) << "the buffer size is unknown until a slice runs";
    EXPECT_EQ(40, manager.GetPendingReadCount());

    Process();
    EXPECT_EQ(size_t(::AsyncUploadManager::kReadSlotCount), ScriptedReads().size());

    CompleteRead(kAsyncReadDone);
    EXPECT_EQ(size_t(::AsyncUploadManager::kReadSlotCount), ScriptedReads().size()) << "the held command took the freed slot";
    EXPECT_EQ(40 - 1, manager.GetPendingReadCount());
    EXPECT_EQ(1, clients[0].reads);
    EXPECT_EQ(0x5A, clients[0].firstByte);
}

TEST_F(AsyncUploadManager, ACommandLargerThanTheRingGetsARingOfItsOwnSize)
{
    settings.bufferSizeMB = 4;
    Process();
    Client client;
    const uint32_t bytes = 6u << 20;
    const AsyncUploadFence fence = Queue(client, bytes);
    EXPECT_EQ(bytes + 8, manager.GetStagingCapacity());
    CompleteRead(kAsyncReadDone);
    EXPECT_EQ(bytes, client.bytesRead);
    Process();
    EXPECT_TRUE(manager.IsFinished(fence));
    EXPECT_EQ(0u, manager.GetStagingCapacity()) << "an empty ring of another size is freed";
}

TEST_F(AsyncUploadManager, AnEmptyRingStaysOnlyWhenPersistentWithTheConfiguredSize)
{
    struct Case
    {
        uint8_t persistent;
        uint32_t expected;
    };
    for (const Case& c : {Case{1, 1u << 20}, Case{0, 0}})
    {
        ::AsyncUploadManager local;
        local.SetReadFunction(&ScriptedRead);
        settings.bufferSizeMB = 1;
        settings.persistentBuffer = c.persistent;
        local.ProcessUploads(device, kLongSlice, settings);
        Client client;
        const AsyncUploadFence fence = local.QueueUpload("/data/a", 0, 100, 0, &OnRead, &OnUpload, &client);
        EXPECT_EQ(1u << 20, local.GetStagingCapacity());
        CompleteRead(kAsyncReadDone);
        local.ProcessUploads(device, kLongSlice, settings);
        EXPECT_TRUE(local.IsFinished(fence));
        EXPECT_EQ(c.expected, local.GetStagingCapacity()) << "persistent " << int(c.persistent);
    }
}

TEST_F(AsyncUploadManager, RetryAnswersRunAgainInThisSliceOrTheNext)
{
    Process();
    Client inSlice;
    inSlice.answers = {kAsyncUploadRetryInSlice, kAsyncUploadRetryInSlice};
    Client nextSlice;
    nextSlice.answers = {kAsyncUploadRetryNextSlice};
    const AsyncUploadFence a = Queue(inSlice, 0, nullptr);
    const AsyncUploadFence b = Queue(nextSlice, 0, nullptr);

    Process();
    EXPECT_EQ(3, inSlice.uploads) << "called again while the slice lasts";
    EXPECT_TRUE(manager.IsFinished(a));
    EXPECT_EQ(1, nextSlice.uploads) << "deferred to the next slice";
    EXPECT_FALSE(manager.IsFinished(b));

    Process();
    EXPECT_EQ(2, nextSlice.uploads);
    EXPECT_TRUE(manager.IsFinished(b));
}

TEST_F(AsyncUploadManager, AStaleHandleOfAReusedCommandReadsFinished)
{
    Client first;
    Client second;
    const AsyncUploadFence old = Queue(first, 0, nullptr);
    manager.WaitForUploads(device, old, settings);
    EXPECT_EQ(1, first.reads) << "a command without file data is still prepared";
    EXPECT_EQ(1, first.uploads);

    const AsyncUploadFence reused = Queue(second, 0, nullptr);
    ASSERT_EQ(old.command, reused.command) << "the pool hands back the command just freed";
    EXPECT_NE(old.version, reused.version);
    EXPECT_TRUE(manager.IsFinished(old));
    EXPECT_FALSE(manager.IsFinished(reused));
    manager.WaitForUploads(device, reused, settings);
    EXPECT_TRUE(manager.IsFinished(reused));
    EXPECT_EQ(1, second.uploads);
}

TEST_F(AsyncUploadManager, AFailedReadFinishesTheCommandWithoutUploading)
{
    Process();
    Client client;
    const AsyncUploadFence fence = Queue(client, 64);
    CompleteRead(kAsyncReadFailed);
    EXPECT_EQ(1, client.failedReads);
    EXPECT_EQ(0, client.reads);
    EXPECT_TRUE(manager.IsFinished(fence));
    EXPECT_EQ(fence.version + 1, fence.command->version.load());
    Process();
    EXPECT_EQ(0, client.uploads);
    EXPECT_EQ(0, manager.GetPendingReadCount());
}

TEST_F(AsyncUploadManager, WaitingForAFileReadOfTheRealReadManager)
{
    TemporaryFolder folder;
    const std::string path = folder / "stream.resS";
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);

    AsyncReadManager reads;
    reads.StartThread();
    static AsyncReadManager* s_Reads = nullptr;
    s_Reads = &reads;
    manager.SetReadFunction([](AsyncReadCommand* command) { s_Reads->Request(command); });
    Client client;
    const AsyncUploadFence fence = manager.QueueUpload(path.c_str(), 100, 200, 0, &OnRead, &OnUpload, &client);
    manager.WaitForUploads(device, fence, settings);
    reads.StopThread();
    EXPECT_TRUE(manager.IsFinished(fence));
    EXPECT_EQ(1, client.reads);
    EXPECT_EQ(1, client.uploads);
    EXPECT_EQ(bytes[100], client.firstByte);
    EXPECT_EQ(200u, client.bytesRead);
}
} // namespace uploadtest

namespace uploadtest
{
bool FixedSettings(int32_t& timeSliceMs, AsyncUploadBufferSettings& settings)
{
    timeSliceMs = 3;
    settings.bufferSizeMB = 5;
    settings.persistentBuffer = 1;
    return true;
}

TEST(AsyncUploadFrame, TheFrameSliceRunsOnTheDeviceWithTheQualityLevelsSettings)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    // The quality settings' own source answers the current level (no manager loaded: defaults).
    GetAsyncUploadManager().ExecuteAsyncUploadsForFrame();
    const AsyncUploadSettingsSource quality = SetAsyncUploadSettingsSource(&FixedSettings);
    GetAsyncUploadManager().ExecuteAsyncUploadsForFrame();
    SetAsyncUploadSettingsSource(nullptr);
    GetAsyncUploadManager().ExecuteAsyncUploadsForFrame();
    SetAsyncUploadSettingsSource(quality);
    SetGfxDevice(nullptr);
    EXPECT_NE(nullptr, quality);
    EXPECT_EQ((std::vector<std::string>{"ExecuteAsyncUploads(2, {size 16 persistent 1})", "ExecuteAsyncUploads(3, {size 5 persistent 1})"}), device.GetLines())
        << "without settings nothing runs";
}
} // namespace uploadtest
