#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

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

void AsyncOperationInternalDestroy(void* pointer)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(pointer);
    if (operation == nullptr)
        return;
    operation->ReleaseManagedObject();
    operation->Release();
}

void RegisterAsyncOperationBindings()
{
    ScriptingAddInternalCall("KestuEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&AsyncOperationInternalDestroy));
}
