// Work the engine starts now and finishes later (scene loads and unloads, unused-asset
// collection, web requests). Reference counted: the creator, the preload queue, a waiting
// coroutine and the managed wrapper each hold a reference, and whichever thread drops the last
// one destroys the operation and frees it with the label it was created with. The completion
// is told twice, on the main thread and at most once each: to a native callback gated by the
// lifetime of an owner object, and to the managed wrapper's completion event.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Utilities/SharedObject.h"

class Object;

class AsyncOperation : public ThreadSharedObject<AsyncOperation, SharedObjectDeleteReleaseOp<AsyncOperation> >
{
public:
    typedef void (*CompletionCallback)(Object* owner, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    // Releases the handle on the managed wrapper, if one is held.
    virtual ~AsyncOperation();

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Once done: whether the work failed (a scene whose file cannot be read).
    virtual bool HasFailed() const { return false; }
    // Main thread, once the work has finished: the native callback when its owner still
    // exists (the cleanup runs either way), then the wrapper's managed "InvokeCompletionEvent";
    // the wrapper becomes collectable afterwards.
    virtual void InvokeCompletionEvent();

    // Replaces any earlier callback. A null owner stores instance ID 0 (the callback then never
    // runs, only the cleanup).
    void SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData, CleanupCallback cleanup);
    // Discards a pending callback: its cleanup runs once, the callback never.
    void ClearCompletionCallback();
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }

    // A strong handle on the managed wrapper, so it survives until its event was raised.
    void SetManagedObject(ScriptingObjectPtr wrapper);
    void ReleaseManagedObject();
    const ScriptingGCHandle& GetManagedObject() const { return m_ManagedObject; }

private:
    CompletionCallback m_CompletionCallback;
    CleanupCallback m_CleanupCallback;
    void* m_UserData;
    PPtr<Object> m_Owner;
    ScriptingGCHandle m_ManagedObject;
};

// The wrapper's finaliser ("KestuEngine.AsyncOperation::InternalDestroy"): drops the wrapper's
// handle, then the wrapper's reference. Called off the main thread (the runtime's finaliser
// thread), it queues that release to the main thread's job list.
void AsyncOperationInternalDestroy(void* operation);
void RegisterAsyncOperationBindings();
