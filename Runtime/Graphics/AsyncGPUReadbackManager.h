// Owns every asynchronous GPU readback: hands out request records, polls the pending ones once
// per frame ("EarlyUpdate/UpdateAsyncReadbackManager"), delivers each finished request to the
// script callback attached to it and recycles the record at the following update. A request as
// scripts see it is (record, version); a recycled record has a new version, so an old pair is
// stale. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncReadbackManager
{
public:
    struct Record
    {
        Record* next = nullptr;
        Record* previous = nullptr;
        AsyncReadbackRequestData data;
        ScriptingGCHandle callback;
        uint32_t version = 0;
    };
    // What scripts hold, passed by value to their callbacks.
    struct Request
    {
        Record* record = nullptr;
        uint32_t version = 0;
    };

    AsyncReadbackManager();
    ~AsyncReadbackManager();
    AsyncReadbackManager(const AsyncReadbackManager&) = delete;
    AsyncReadbackManager& operator=(const AsyncReadbackManager&) = delete;

    // (null, 0) when the arguments are refused (logged); otherwise the request is pending, even
    // when the device refused it (it then finishes at the next update).
    Request RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset);
    Request RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth, TextureFormat format);
    // Replaces the record's callback. A request no longer in progress calls the delegate at once.
    void SetCallback(Record* record, ScriptingObjectPtr delegate);
    void Update();
    // Recycles every pending and finished record.
    void ReleaseAll();

    // The request data of a pair, null once the pair is stale.
    static const AsyncReadbackRequestData* Resolve(const Request& request);
    size_t GetPendingCount() const { return CountList(m_Pending); }
    size_t GetFinishedCount() const { return CountList(m_Finished); }
    size_t GetFreeCount() const { return CountList(m_Free); }

private:
    static void Unlink(Record* record);
    static void InsertAfter(Record* position, Record* record);
    static size_t CountList(const Record& head);
    Record* TakeRecord();
    void Recycle(Record* record);
    Request Pend(Record* record);

    // Sentinels.
    Record m_Pending;
    Record m_Finished;
    Record m_Free;
};

// Calls the delegate's "Invoke" with the pair; a managed exception is logged and swallowed.
void InvokeAsyncReadbackCallback(const AsyncReadbackManager::Request& request, ScriptingObjectPtr delegate);

// The process-wide manager, null outside the render settings' class lifetime. Creation installs
// the per-frame update and registers ReleaseAll to run before the scripting domain unloads.
AsyncReadbackManager* GetAsyncReadbackManager();
void CreateAsyncReadbackManager();
void DestroyAsyncReadbackManager();
