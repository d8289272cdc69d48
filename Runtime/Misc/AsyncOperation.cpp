#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : ThreadSharedObject<AsyncOperation, SharedObjectDeleteReleaseOp<AsyncOperation> >(label)
    , m_CompletionCallback(nullptr)
    , m_CleanupCallback(nullptr)
    , m_UserData(nullptr)
{
    m_ManagedObject.Acquire(nullptr, GCHANDLE_STRONG);
}

AsyncOperation::~AsyncOperation()
{
    ReleaseManagedObject();
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* owner, void* userData, CleanupCallback cleanup)
{
    m_Owner = owner;
    m_CompletionCallback = callback;
    m_CleanupCallback = cleanup;
    m_UserData = userData;
}

void AsyncOperation::ClearCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    if (m_CleanupCallback != nullptr)
        m_CleanupCallback(m_UserData);
    m_CompletionCallback = nullptr;
}

void AsyncOperation::SetManagedObject(ScriptingObjectPtr wrapper)
{
    m_ManagedObject.Acquire(wrapper, GCHANDLE_STRONG);
}

void AsyncOperation::ReleaseManagedObject()
{
    if (m_ManagedObject.HasTarget())
        m_ManagedObject.Release();
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_CompletionCallback != nullptr)
    {
        // Resolving may load the owner; a destroyed one skips the callback but not the cleanup.
        if (Object* owner = m_Owner)
            m_CompletionCallback(owner, m_UserData);
        if (m_CleanupCallback != nullptr)
            m_CleanupCallback(m_UserData);
        m_CompletionCallback = nullptr;
    }

    if (!m_ManagedObject.HasTarget())
        return;
    ScriptingObjectPtr wrapper = m_ManagedObject.Resolve();
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(wrapper, "InvokeCompletionEvent");
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
    ReleaseManagedObject();
}

namespace
{
void ReleaseWrapperReference(void* pointer)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(pointer);
    operation->ReleaseManagedObject();
    operation->Release();
}
}

void AsyncOperationInternalDestroy(void* pointer)
{
    if (pointer == nullptr)
        return;
    // The finaliser thread must not run the operation's clean-up: the release waits for the
    // main thread's job list. Without a job system there is no list to defer to.
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&ReleaseWrapperReference, pointer);
        return;
    }
    ReleaseWrapperReference(pointer);
}

void RegisterAsyncOperationBindings()
{
    ScriptingAddInternalCall("KestuEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&AsyncOperationInternalDestroy));
}
