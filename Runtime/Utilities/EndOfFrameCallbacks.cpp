#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include <atomic>
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
struct EndOfFrameLists
{
    // Only the main thread changes it; schedulers on other threads read it.
    std::atomic<int32_t> current{0};
    AtomicQueue* lists[2] = {CreateAtomicQueue(MemLabelIdentifier::Thread), CreateAtomicQueue(MemLabelIdentifier::Thread)};

    ~EndOfFrameLists()
    {
        DestroyAtomicQueue(lists[0], MemLabelIdentifier::Thread);
        DestroyAtomicQueue(lists[1], MemLabelIdentifier::Thread);
    }
};

struct NativePluginRecords
{
    dynamic_array<NativePluginRecord> records{MemLabelIdentifier::Manager};
};

LazyStaticObject s_EndOfFrameLists(MemLabelIdentifier::Default);
LazyStaticObject s_NativePluginRecords(MemLabelIdentifier::Manager);
Mutex s_NativePluginMutex;
std::atomic<int32_t> s_NativePluginRendererType{0};

void CreateFrameServices(void*)
{
    CreateEndOfFrameCallbacks();
    s_NativePluginRecords.Create<NativePluginRecords>();
}

void DestroyFrameServices(void*)
{
    DestroyEndOfFrameCallbacks();
    MutexLockScope lock(s_NativePluginMutex);
    s_NativePluginRecords.Destroy<NativePluginRecords>();
}

InitCleanupCallback s_FrameServicesNode(&CreateFrameServices, &DestroyFrameServices, 0);
}

AtomicQueue* GetEndOfFrameCallbackQueue(bool nextFrame)
{
    EndOfFrameLists* lists = s_EndOfFrameLists.Get<EndOfFrameLists>();
    if (lists == nullptr)
        return nullptr;
    const int32_t current = lists->current.load(std::memory_order_acquire);
    return lists->lists[nextFrame ? 1 - current : current];
}

void RunEndOfFrameCallbacks()
{
    EndOfFrameLists* lists = s_EndOfFrameLists.Get<EndOfFrameLists>();
    if (lists == nullptr)
        return;
    const int32_t current = lists->current.load(std::memory_order_relaxed);
    while (AtomicNode* node = lists->lists[current]->Dequeue())
    {
        static_cast<EndOfFrameCallback*>(node->data[0])->RunAndDispose();
        KESTU_FREE(MemLabelIdentifier::Thread, node);
    }
    lists->current.store(1 - current, std::memory_order_release);
}

void CreateEndOfFrameCallbacks()
{
    s_EndOfFrameLists.Create<EndOfFrameLists>();
}

void DestroyEndOfFrameCallbacks()
{
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
    s_EndOfFrameLists.Destroy<EndOfFrameLists>();
}

Mutex& GetNativePluginMutex()
{
    return s_NativePluginMutex;
}

dynamic_array<NativePluginRecord>* GetNativePluginRecords()
{
    NativePluginRecords* records = s_NativePluginRecords.Get<NativePluginRecords>();
    return records != nullptr ? &records->records : nullptr;
}

int32_t GetNativePluginCount()
{
    MutexLockScope lock(s_NativePluginMutex);
    NativePluginRecords* records = s_NativePluginRecords.Get<NativePluginRecords>();
    return records != nullptr ? int32_t(records->records.size()) : 0;
}

int32_t InvokeNativePluginCallback(int32_t index, void* argument)
{
    NativePluginGeneralCallback callback = nullptr;
    {
        MutexLockScope lock(s_NativePluginMutex);
        NativePluginRecords* records = s_NativePluginRecords.Get<NativePluginRecords>();
        if (records != nullptr && index >= 0 && size_t(index) < records->records.size())
            callback = records->records[size_t(index)].generalCallback;
    }
    return callback != nullptr ? callback(argument) : 0;
}

int32_t GetNativePluginAudioEffectDefinitions(int32_t index, AudioEffectDefinition*** definitions)
{
    *definitions = nullptr;
    NativePluginAudioEffectsCallback entry = nullptr;
    {
        MutexLockScope lock(s_NativePluginMutex);
        NativePluginRecords* records = s_NativePluginRecords.Get<NativePluginRecords>();
        if (records != nullptr && index >= 0 && size_t(index) < records->records.size())
            entry = records->records[size_t(index)].audioEffectDefinitions;
    }
    if (entry == nullptr)
        return 0;
    const int32_t count = entry(definitions);
    if (count <= 0 || *definitions == nullptr)
    {
        *definitions = nullptr;
        return 0;
    }
    return count;
}

int32_t GetNativePluginRendererType()
{
    return s_NativePluginRendererType.load(std::memory_order_relaxed);
}

void SetNativePluginRendererType(int32_t rendererType)
{
    s_NativePluginRendererType.store(rendererType, std::memory_order_relaxed);
}
