#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
AsyncReadbackManager* s_AsyncReadbackManager = nullptr;

void UpdateAsyncReadbackManagerForFrame()
{
    if (s_AsyncReadbackManager != nullptr)
        s_AsyncReadbackManager->Update();
}

void ReleaseAllAsyncReadbacksBeforeDomainUnload()
{
    if (s_AsyncReadbackManager != nullptr)
        s_AsyncReadbackManager->ReleaseAll();
}

void InitReadbackSentinel(AsyncReadbackManager::Record& head)
{
    head.next = head.previous = &head;
}
}

AsyncReadbackManager::AsyncReadbackManager()
{
    InitReadbackSentinel(m_Pending);
    InitReadbackSentinel(m_Finished);
    InitReadbackSentinel(m_Free);
}

AsyncReadbackManager::~AsyncReadbackManager()
{
    ReleaseAll();
    while (m_Free.next != &m_Free)
    {
        Record* record = m_Free.next;
        Unlink(record);
        record->data.Reset();
        KESTU_DELETE(record, MemLabelIdentifier::Default);
    }
}

void AsyncReadbackManager::Unlink(Record* record)
{
    record->previous->next = record->next;
    record->next->previous = record->previous;
    record->next = record->previous = record;
}

void AsyncReadbackManager::InsertAfter(Record* position, Record* record)
{
    record->previous = position;
    record->next = position->next;
    position->next->previous = record;
    position->next = record;
}

size_t AsyncReadbackManager::CountList(const Record& head)
{
    size_t count = 0;
    for (const Record* record = head.next; record != &head; record = record->next)
        ++count;
    return count;
}

AsyncReadbackManager::Record* AsyncReadbackManager::TakeRecord()
{
    // The one recycled longest ago sits at the back.
    if (m_Free.previous != &m_Free)
    {
        Record* record = m_Free.previous;
        Unlink(record);
        return record;
    }
    return KESTU_NEW(Record, MemLabelIdentifier::Default);
}

void AsyncReadbackManager::Recycle(Record* record)
{
    Unlink(record);
    record->data.Reset();
    ++record->version;
    record->callback.Release();
    InsertAfter(&m_Free, record);
}

AsyncReadbackManager::Request AsyncReadbackManager::Pend(Record* record)
{
    InsertAfter(&m_Pending, record);
    return Request{record, record->version};
}

AsyncReadbackManager::Request AsyncReadbackManager::RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset)
{
    const uint32_t bytes = ValidateBufferReadbackArgs(buffer, size, offset);
    if (bytes == 0)
        return Request();
    Record* record = TakeRecord();
    record->data.Init(bytes, true);
    record->data.RequestBuffer(buffer, size, offset);
    return Pend(record);
}

AsyncReadbackManager::Request AsyncReadbackManager::RequestTexture(Texture* texture, int32_t mip, int32_t x, int32_t width, int32_t y, int32_t height, int32_t z, int32_t depth,
                                                                    TextureFormat format)
{
    const uint32_t bytes = ValidateTextureReadbackArgs(texture, mip, x, width, y, height, z, depth, format);
    if (bytes == 0)
        return Request();
    Record* record = TakeRecord();
    record->data.Init(bytes, true);
    record->data.RequestTexture(texture, mip, x, width, y, height, z, depth, format);
    return Pend(record);
}

void AsyncReadbackManager::SetCallback(Record* record, ScriptingObjectPtr delegate)
{
    if (record == nullptr)
        return;
    record->callback.Release();
    if (delegate == nullptr)
        return;
    if (record->data.GetStatus() == AsyncReadbackRequestData::kStatusInProgress)
        record->callback.AcquireStrong(delegate);
    else
        InvokeAsyncReadbackCallback(Request{record, record->version}, delegate);
}

void AsyncReadbackManager::Update()
{
    if (m_Pending.next == &m_Pending && m_Finished.next == &m_Finished)
        return;
    // Their callbacks ran at the previous update.
    while (m_Finished.next != &m_Finished)
        Recycle(m_Finished.next);
    for (Record* record = m_Pending.next; record != &m_Pending;)
    {
        Record* next = record->next;
        if (record->data.Update(false) != AsyncReadbackRequestData::kStatusInProgress)
        {
            Unlink(record);
            InsertAfter(m_Finished.previous, record);
        }
        record = next;
    }
    for (Record* record = m_Finished.next; record != &m_Finished; record = record->next)
    {
        ScriptingObjectPtr target = record->callback.GetCachedTarget();
        if (target == nullptr)
            target = record->callback.Resolve();
        if (target != nullptr)
            InvokeAsyncReadbackCallback(Request{record, record->version}, target);
        record->callback.Release();
    }
}

void AsyncReadbackManager::ReleaseAll()
{
    while (m_Finished.next != &m_Finished)
        Recycle(m_Finished.next);
    while (m_Pending.next != &m_Pending)
        Recycle(m_Pending.next);
}

const AsyncReadbackRequestData* AsyncReadbackManager::Resolve(const Request& request)
{
    if (request.record == nullptr || request.record->version != request.version)
        return nullptr;
    return &request.record->data;
}

void InvokeAsyncReadbackCallback(const AsyncReadbackManager::Request& request, ScriptingObjectPtr delegate)
{
    if (delegate == nullptr)
        return;
    // The managed request is (pointer, version), laid out as this pair.
    AsyncReadbackManager::Request argument = request;
    ScriptingInvocation invocation(delegate, "Invoke");
    invocation.Arguments().AddStruct(&argument);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

AsyncReadbackManager* GetAsyncReadbackManager()
{
    return s_AsyncReadbackManager;
}

void CreateAsyncReadbackManager()
{
    if (s_AsyncReadbackManager != nullptr)
        return;
    s_AsyncReadbackManager = KESTU_NEW(AsyncReadbackManager, MemLabelIdentifier::Default);
    g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_UpdateAsyncReadbackManager] = &UpdateAsyncReadbackManagerForFrame;
    GlobalCallbacks::Get().beforeDomainUnload.RegisterOnce(&ReleaseAllAsyncReadbacksBeforeDomainUnload);
}

void DestroyAsyncReadbackManager()
{
    if (s_AsyncReadbackManager == nullptr)
        return;
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseAllAsyncReadbacksBeforeDomainUnload);
    PlayerLoopCallback& slot = g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_UpdateAsyncReadbackManager];
    if (slot == &UpdateAsyncReadbackManagerForFrame)
        slot = nullptr;
    AsyncReadbackManager* manager = s_AsyncReadbackManager;
    s_AsyncReadbackManager = nullptr;
    KESTU_DELETE(manager, MemLabelIdentifier::Default);
}
