// Moves bulk data from files to the device without blocking the main thread. A client queues a
// command naming a file region and two callbacks; the bytes are read into a staging ring through
// the asynchronous read manager, the read callback prepares them (it may start a job), and the
// upload callback runs in time slices on the thread that owns the device until it reports done.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CallbackArray.h"

class GfxDevice;
class Object;
class AtomicQueue;
class AtomicStack;
class RingBufferAllocator;
struct AtomicNode;

// The staging ring's size in megabytes (-1: no time slice ran yet, nothing is read) and whether
// the ring persists between bursts of uploads.
struct AsyncUploadBufferSettings
{
    int32_t bufferSizeMB = 4;
    uint8_t persistentBuffer = 0;
};

struct AsyncUploadCommand;

// Names one queued command: finished once the command's version moved past this one, which
// stays true after the command is reused.
struct AsyncUploadFence
{
    AsyncUploadCommand* command = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return command != nullptr; }
};

// What both callbacks see of their command.
struct AsyncUploadCallbackArgs
{
    void* userData;
    void* staging;
    uint32_t bytesRead;
    void* extra;
    uint32_t extraBytes;
};

enum AsyncUploadResult : int32_t
{
    kAsyncUploadFinished = 0,
    kAsyncUploadRetryInSlice = 1,
    kAsyncUploadRetryNextSlice = 2,
};

// Called on the read manager's thread after the read (success false after a failed one); an
// unfinished job it returns must finish before the upload callback runs.
typedef JobGroupHandle (*AsyncUploadReadCallback)(bool success, const AsyncUploadCallbackArgs& args);
// Called on the device's thread; answers an AsyncUploadResult.
typedef int32_t (*AsyncUploadUploadCallback)(GfxDevice& device, const AsyncUploadCallbackArgs& args);

struct AsyncUploadCommand
{
    AtomicNode* poolLink;
    std::atomic<uint32_t> version{0};
    // Null for commands without file data; must stay valid until the command finishes.
    const char* path = nullptr;
    uint32_t fileOffset = 0;
    uint32_t bytesToRead = 0;
    uint8_t* staging = nullptr;
    uint8_t* extra = nullptr;
    uint32_t extraBytes = 0;
    uint32_t totalBytes = 0;
    AsyncUploadReadCallback readCallback = nullptr;
    AsyncUploadUploadCallback uploadCallback = nullptr;
    void* userData = nullptr;
};

class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int32_t kSlotFree = 3;
    typedef void (*ReadFunction)(AsyncReadCommand* command);

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    AsyncUploadFence QueueUpload(const char* path, uint32_t fileOffset, uint32_t bytesToRead, uint32_t extraBytes, AsyncUploadReadCallback readCallback, AsyncUploadUploadCallback uploadCallback, void* userData);
    bool IsFinished(const AsyncUploadFence& fence) const;
    // Runs ready uploads on the device until the time slice (milliseconds) is spent.
    void ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadBufferSettings& settings);
    // Processes in 2 ms slices until the fence is reached.
    void WaitForUploads(GfxDevice& device, const AsyncUploadFence& fence, const AsyncUploadBufferSettings& settings);
    void Signal() { m_Semaphore.Signal(); }
    // The frame's slice with the current quality level's settings (the player loop and the
    // preload manager's integration steps).
    void ExecuteAsyncUploadsForFrame();

    // Run while a waiter on the device's thread finds nothing to process.
    CallbackArray<>& GetWaitCallbacks() { return m_WaitCallbacks; }
    // Where reads go (the read manager by default; tests complete them on command).
    void SetReadFunction(ReadFunction function) { m_ReadFunction = function != nullptr ? function : &AsyncReadRequest; }
    int32_t GetPendingReadCount() const { return m_PendingReadCount.load(); }
    // 0 while no staging ring exists.
    uint32_t GetStagingCapacity();
    int32_t GetBufferSizeMB() const { return m_BufferSizeMB.load(); }

private:
    struct ReadSlot
    {
        AsyncReadCommand read;
        AsyncUploadCommand* command = nullptr;
        AsyncUploadManager* manager = nullptr;
    };

    AsyncUploadCommand* TakeCommand();
    void ReturnCommand(AsyncUploadCommand* command);
    AtomicNode* TakeNode(AsyncUploadCommand* command);
    void ReturnNode(AtomicNode* node);
    void StartReads();
    void StartReadsBody();
    void Prepare(AsyncUploadCommand* command);
    void FinishCommand(AsyncUploadCommand* command);
    void FreeStaging(AsyncUploadCommand* command);
    static void OnReadDone(AsyncReadCommand* read, int32_t status);
    static void OnPrepareJobDone(void* node);
    void MakeReady(AtomicNode* node);

    std::atomic<int32_t> m_PendingReadCount{0};
    AtomicQueue* m_Incoming;
    AtomicQueue* m_Ready;
    AtomicQueue* m_Deferred;
    AsyncUploadCommand* m_Starting = nullptr;
    Mutex m_SlotMutex;
    ReadSlot m_Slots[kReadSlotCount];
    Mutex m_StagingMutex;
    RingBufferAllocator* m_Staging = nullptr;
    CappedSemaphore m_Semaphore{1};
    CallbackArray<> m_WaitCallbacks;
    AtomicStack* m_CommandPool;
    AtomicStack* m_NodePool;
    std::atomic<int32_t> m_StartReadsCounter{0};
    std::atomic<int32_t> m_BufferSizeMB{-1};
    std::atomic<uint8_t> m_PersistentBuffer{1};
    ReadFunction m_ReadFunction = &AsyncReadRequest;
};

// The process-wide manager (static storage, made on first use).
AsyncUploadManager& GetAsyncUploadManager();

// Where ExecuteAsyncUploadsForFrame takes the current quality level's time slice and staging
// settings; the quality settings register it (false: no settings, nothing runs).
typedef bool (*AsyncUploadSettingsSource)(int32_t& timeSliceMs, AsyncUploadBufferSettings& settings);
// Answers the source it replaces.
AsyncUploadSettingsSource SetAsyncUploadSettingsSource(AsyncUploadSettingsSource source);
bool GetAsyncUploadSettings(int32_t& timeSliceMs, AsyncUploadBufferSettings& settings);

// Where the asset integration learns whether a loaded object still waits for its upload: the
// texture code registers the query of textures and meshes (none registered or another object:
// an invalid fence).
typedef AsyncUploadFence (*AsyncUploadPendingSource)(const Object* object);
// Answers the source it replaces.
AsyncUploadPendingSource SetAsyncUploadPendingSource(AsyncUploadPendingSource source);
AsyncUploadFence QueryPendingAsyncUpload(const Object* object);
