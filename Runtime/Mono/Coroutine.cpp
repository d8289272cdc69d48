#include "Runtime/Mono/Coroutine.h"
#include <atomic>
#include <cmath>
#include <limits>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::atomic<int32_t> s_CoroutineLiveCount{0};

// Mode bits of the continuations.
constexpr int32_t kCoroutineNextFrameMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

ScriptingClassPtr CoroutineEnumeratorInterface()
{
    static ScriptingClassPtr s_Interface = nullptr;
    if (s_Interface == nullptr)
        s_Interface = ScriptingClassFromName(ScriptingGetCorlib(), "System.Collections", "IEnumerator");
    return s_Interface;
}

// The enumerator's own implementation of the interface method, or null.
ScriptingMethodPtr CoroutineEnumeratorMethod(ScriptingObjectPtr enumerator, const char* name)
{
    ScriptingClassPtr enumeratorInterface = CoroutineEnumeratorInterface();
    if (enumeratorInterface == nullptr || enumerator == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(enumerator), enumeratorInterface))
        return nullptr;
    ScriptingMethodPtr method = ScriptingClassGetMethod(enumeratorInterface, name, 0);
    return method != nullptr ? ScriptingObjectGetVirtualMethod(enumerator, method) : nullptr;
}

bool CoroutineOwnerBeingDeactivated(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && (gameObject->GetActivationState() & (kDeactivatingChildren | kDeactivatingComponents)) != 0;
}

void ScheduleCoroutineContinuation(Coroutine& coroutine, int32_t mode, float delay)
{
    CallDelayed(&Coroutine::Continue, coroutine.owner->GetInstanceID(), &coroutine, &Coroutine::Release, mode, delay);
}

// Cancels the behaviour's pending continuations that match; nothing once the manager is gone.
void CancelCoroutineContinuations(int32_t instanceID, ShouldCancelCall match, void* matchData)
{
    if (Object* manager = GetManagerPtrFromContext(kDelayedCallManager))
        static_cast<DelayedCallManager*>(manager)->CancelCallDelayed(instanceID, &Coroutine::Continue, match, matchData);
}

void FreeCoroutineRecord(Coroutine* coroutine)
{
    delete coroutine;
    s_CoroutineLiveCount.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseCoroutineOnMainThread(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (coroutine->isReferencedByManaged == 0)
        return;
    if (coroutine->refCount > 0)
    {
        coroutine->isReferencedByManaged = 0;
        return;
    }
    if (coroutine->inList != 0)
        DebugStringToFile("coroutine->IsInList()", kLogModeError, __FILE__, __LINE__);
    FreeCoroutineRecord(coroutine);
}

// The record and each record nested below it that it waits for.
struct CoroutineChainMatch
{
    static int32_t Matches(void* callUserData, void* matchData)
    {
        for (Coroutine* record = static_cast<Coroutine*>(matchData); record != nullptr;
             record = record->nested != 0 ? record->awaitedCoroutine : nullptr)
            if (callUserData == record)
                return 1;
        return 0;
    }
};

int32_t CoroutineMethodNameMatches(void* callUserData, void* matchData)
{
    const Coroutine* record = static_cast<const Coroutine*>(callUserData);
    return record->method != nullptr && std::strcmp(ScriptingMethodGetName(record->method), static_cast<const char*>(matchData)) == 0;
}

int32_t CoroutineEnumeratorMatches(void* callUserData, void* matchData)
{
    const Coroutine* record = static_cast<const Coroutine*>(callUserData);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(matchData);
    if (record->enumerator.Resolve() == enumerator)
        return 1;
    return record->nested != 0 && record->waitingCoroutine != nullptr && record->waitingCoroutine->enumerator.Resolve() == enumerator;
}
}

int32_t Coroutine::GetLiveCount()
{
    return s_CoroutineLiveCount.load(std::memory_order_relaxed);
}

void Coroutine::Run()
{
    ++refCount;
    uint8_t moved = 0;
    ScriptingExceptionPtr exception = nullptr;
    {
        ScriptingInvocation invocation(GetCoreScriptingClasses().setupCoroutineInvokeMoveNext);
        invocation.Arguments().AddObject(enumerator.Resolve());
        invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&moved));
        invocation.SetLogInstanceID(owner != nullptr ? owner->GetInstanceID() : 0);
        invocation.Invoke(&exception);
    }
    if (refCount == 1)
    {
        // Stopped during the step: this was the last reference.
        Release(this);
        return;
    }
    --refCount;
    if (exception != nullptr)
    {
        raised = 1;
        return;
    }

    if (moved != 0)
    {
        if (owner == nullptr)
            return;
        // An enumerator of value type runs on its unboxed data.
        ScriptingObjectPtr instance = enumerator.Resolve();
        const bool valueType = ScriptingClassIsValueType(ScriptingObjectGetClass(instance));
        ScriptingInvocation invocation = valueType ? ScriptingInvocation(current) : ScriptingInvocation(instance, current);
        if (valueType)
            invocation.SetValueTarget(ScriptingObjectUnbox(instance));
        invocation.SetLogInstanceID(owner->GetInstanceID());
        ScriptingObjectPtr value = invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            raised = 1;
            return;
        }
        if (value == nullptr)
        {
            ++refCount;
            ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, 0.0f);
        }
        else
            HandleYield(value);
        return;
    }

    // Finished: a waiting coroutine resumes now.
    ++refCount;
    if (Coroutine* waiter = waitingCoroutine)
    {
        waitingCoroutine = nullptr;
        waiter->awaitedCoroutine = nullptr;
        if (waiter->owner != nullptr)
        {
            finished = 1;
            waiter->Run();
        }
        Release(waiter);
    }
    Release(this);
}

void Coroutine::HandleYield(ScriptingObjectPtr value)
{
    // The enumerator's Current may have stopped this coroutine.
    if (owner == nullptr)
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    if (klass == classes.waitForSeconds)
    {
        const float seconds = *reinterpret_cast<const float*>(reinterpret_cast<const char*>(value) + kScriptingObjectHeaderSize);
        float wait = seconds;
        if (std::isnan(seconds))
        {
            DebugStringToFile("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", kLogModeError, __FILE__,
                __LINE__, owner->GetInstanceID());
            // The wait the message announces; a NaN due time would not be ordered in the queue.
            wait = std::numeric_limits<float>::infinity();
        }
        ++refCount;
        ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, wait);
        return;
    }
    if (klass == classes.waitForFixedUpdate)
    {
        ++refCount;
        ScheduleCoroutineContinuation(*this, DelayedCallManager::kRunFixedFrameRate, 0.0f);
        return;
    }
    if (klass == classes.waitForEndOfFrame)
    {
        ++refCount;
        ScheduleCoroutineContinuation(*this, DelayedCallManager::kEndOfFrame, -1.0f);
        return;
    }
    if (CoroutineEnumeratorInterface() != nullptr && ScriptingClassIsSubclassOf(klass, CoroutineEnumeratorInterface()))
    {
        bool failed = false;
        Coroutine* nestedCoroutine = StartCoroutine(*owner, value, nullptr, &failed);
        if (nestedCoroutine == nullptr)
        {
            // Refused (the game object deactivates) or raised in its first step: no
            // continuation. Otherwise it ended within its first step and this one goes on next
            // frame.
            if (!failed && owner != nullptr && !CoroutineOwnerBeingDeactivated(*owner))
            {
                ++refCount;
                ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, 0.0f);
            }
            return;
        }
        ++refCount;
        nested = 1;
        nestedCoroutine->nested = 1;
        nestedCoroutine->waitingCoroutine = this;
        awaitedCoroutine = nestedCoroutine;
        return;
    }
    if (klass == classes.coroutine)
    {
        Coroutine* other = *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(value) + kScriptingObjectHeaderSize);
        if (other == nullptr || other->finished != 0)
        {
            Continue(owner, this);
            return;
        }
        if (other->waitingCoroutine == nullptr)
        {
            ++refCount;
            other->waitingCoroutine = this;
            awaitedCoroutine = other;
            return;
        }
        DebugStringToFile("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
            kLogModeLog, __FILE__, __LINE__, owner->GetInstanceID());
        return;
    }
    if (classes.asyncOperation != nullptr && ScriptingClassIsSubclassOf(klass, classes.asyncOperation))
    {
        AsyncOperation* operation = *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(value) + kScriptingObjectHeaderSize);
        if (operation != nullptr)
        {
            ++refCount;
            if (operation->IsDone())
            {
                ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, 0.0f);
                return;
            }
            if (operation->HasCompletionCallback())
            {
                DebugStringToFile("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be "
                                  "yielded once.",
                    kLogModeError, __FILE__, __LINE__);
                ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, 0.0f);
                return;
            }
            operation->SetCompletionCallback(&Coroutine::ContinueAfterOperation, owner, this, &Coroutine::Release);
            operation->AddRef();
            if (awaitedOperation != nullptr)
                awaitedOperation->Release();
            awaitedOperation = operation;
            return;
        }
    }
    ++refCount;
    ScheduleCoroutineContinuation(*this, kCoroutineNextFrameMode, 0.0f);
}

int32_t Coroutine::Continue(Object* behaviour, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (behaviour != nullptr && behaviour == coroutine->owner)
        coroutine->Run();
    else
        DebugStringToFile("Coroutine continue failure", kLogModeError, __FILE__, __LINE__);
    // The manager runs the clean-up, which drops this continuation's reference.
    return 1;
}

void Coroutine::ContinueAfterOperation(Object* behaviour, void* record)
{
    Continue(behaviour, record);
}

void Coroutine::Release(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    // A record torn down releases its own operation wait, whose cleanup lands here again.
    if (coroutine->refCount <= 0)
        return;
    if (--coroutine->refCount > 0)
        return;
    coroutine->finished = 1;
    if (Coroutine* waiter = coroutine->waitingCoroutine)
    {
        coroutine->waitingCoroutine = nullptr;
        waiter->awaitedCoroutine = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = coroutine->awaitedCoroutine)
    {
        coroutine->awaitedCoroutine = nullptr;
        awaited->waitingCoroutine = nullptr;
    }
    if (coroutine->owner != nullptr)
    {
        coroutine->owner->UnlinkCoroutine(*coroutine);
        coroutine->owner = nullptr;
    }
    if (AsyncOperation* operation = coroutine->awaitedOperation)
    {
        coroutine->awaitedOperation = nullptr;
        operation->ClearCompletionCallback();
        operation->Release();
    }
    coroutine->enumerator.Release();
    if (coroutine->isReferencedByManaged == 0)
        FreeCoroutineRecord(coroutine);
}

void Coroutine::ReleaseFromManaged(void* record)
{
    if (record == nullptr)
        return;
    // The finaliser thread must not touch the counts: the main thread's job list does it.
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&ReleaseCoroutineOnMainThread, record);
        return;
    }
    ReleaseCoroutineOnMainThread(record);
}

Coroutine* StartCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, bool* failed)
{
    if (failed != nullptr)
        *failed = true;
    ScriptingMethodPtr moveNext = CoroutineEnumeratorMethod(enumerator, "MoveNext");
    ScriptingMethodPtr current = CoroutineEnumeratorMethod(enumerator, "get_Current");
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            DebugStringToFileFormat(kLogModeLog, __FILE__, __LINE__, behaviour.GetInstanceID(), "Coroutine '%s' couldn't be started!",
                ScriptingMethodGetName(method));
        else
            DebugStringToFile("Coroutine couldn't be started!", kLogModeLog, __FILE__, __LINE__, behaviour.GetInstanceID());
        return nullptr;
    }
    if (CoroutineOwnerBeingDeactivated(behaviour))
    {
        if (method != nullptr)
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID(),
                "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!", ScriptingMethodGetName(method),
                behaviour.GetName());
        else
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID(),
                "Coroutine couldn't be started because the game object '%s' is being deactivated!", behaviour.GetName());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    s_CoroutineLiveCount.fetch_add(1, std::memory_order_relaxed);
    coroutine->enumerator.AcquireStrong(enumerator);
    coroutine->method = method;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->owner = &behaviour;
    behaviour.AppendCoroutine(*coroutine);

    coroutine->Run();
    if (failed != nullptr)
        *failed = coroutine->raised != 0;
    if (coroutine->refCount > 1)
    {
        Coroutine::Release(coroutine);
        return coroutine;
    }
    Coroutine::Release(coroutine);
    return nullptr;
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID(),
            "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, behaviour.GetName());
        return nullptr;
    }
    ScriptingMethodPtr method = behaviour.FindInstanceMethod(name);
    if (method == nullptr)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, behaviour.GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    return CallMethodAndStartCoroutine(behaviour, method, argument);
}

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().coroutine);
    if (wrapper == nullptr)
        return nullptr;
    *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize) = coroutine;
    coroutine->isReferencedByManaged = 1;
    return wrapper;
}

void RemoveCoroutine(Coroutine& coroutine)
{
    if (coroutine.owner != nullptr)
    {
        coroutine.owner->UnlinkCoroutine(coroutine);
        coroutine.owner = nullptr;
    }
    if (Coroutine* awaited = coroutine.awaitedCoroutine)
    {
        coroutine.awaitedCoroutine = nullptr;
        awaited->waitingCoroutine = nullptr;
        if (awaited->nested != 0 && coroutine.nested != 0 && awaited->owner != nullptr)
            CancelCoroutineContinuations(awaited->owner->GetInstanceID(), &CoroutineChainMatch::Matches, awaited);
        Coroutine::Release(&coroutine);
    }
    else if (AsyncOperation* operation = coroutine.awaitedOperation)
    {
        // Its cleanup drops the wait's reference once.
        operation->ClearCompletionCallback();
    }
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    if (name == nullptr)
        return;
    CancelCoroutineContinuations(behaviour.GetInstanceID(), &CoroutineMethodNameMatches, const_cast<char*>(name));
    for (Coroutine* coroutine = behaviour.GetFirstCoroutine(); coroutine != nullptr; coroutine = coroutine->next)
    {
        if (coroutine->method != nullptr && std::strcmp(ScriptingMethodGetName(coroutine->method), name) == 0)
        {
            RemoveCoroutine(*coroutine);
            return;
        }
    }
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelCoroutineContinuations(behaviour.GetInstanceID(), &CoroutineEnumeratorMatches, enumerator);
    for (Coroutine* coroutine = behaviour.GetFirstCoroutine(); coroutine != nullptr; coroutine = coroutine->next)
    {
        if (coroutine->enumerator.Resolve() == enumerator)
        {
            RemoveCoroutine(*coroutine);
            return;
        }
    }
}

void StopCoroutineRecord(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // A finished record may already be unlinked; only records of this behaviour are stopped.
    bool owned = false;
    for (Coroutine* it = behaviour.GetFirstCoroutine(); it != nullptr; it = it->next)
        owned = owned || it == coroutine;
    CancelCoroutineContinuations(behaviour.GetInstanceID(), &CoroutineChainMatch::Matches, coroutine);
    if (owned)
        RemoveCoroutine(*coroutine);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    if (behaviour.GetFirstCoroutine() == nullptr)
        return;
    CancelCoroutineContinuations(behaviour.GetInstanceID(), nullptr, nullptr);
    while (Coroutine* coroutine = behaviour.GetFirstCoroutine())
        RemoveCoroutine(*coroutine);
}
