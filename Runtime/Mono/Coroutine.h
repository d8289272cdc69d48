// A running coroutine: a managed enumerator that its behaviour steps once per continuation. Each
// step runs the script up to its next yield; the yielded value says when the next step runs (next
// frame, after seconds, after the fixed step, at the end of the frame, when another coroutine or
// an asynchronous operation is done). Continuations go through the delayed-call manager or the
// operation's completion callback, and each holds one reference on the record. Main thread only;
// the managed Coroutine wrapper's finaliser queues its release to the main thread.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    Coroutine* previous = nullptr; // the owner's list
    Coroutine* next = nullptr;
    ScriptingGCHandle enumerator;
    ScriptingMethodPtr method = nullptr; // the script method that made the enumerator, or null
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    MonoBehaviour* owner = nullptr; // null once removed
    int32_t refCount = 1;
    uint8_t isReferencedByManaged = 0;
    uint8_t finished = 0;
    uint8_t nested = 0;
    uint8_t inList = 0;
    uint8_t raised = 0; // a step raised an exception, which ended it
    Coroutine* waitingCoroutine = nullptr; // waits for this one to finish
    Coroutine* awaitedCoroutine = nullptr; // this one waits for it
    AsyncOperation* awaitedOperation = nullptr;

    // One step; continuations are scheduled from what the step yields.
    void Run();
    void HandleYield(ScriptingObjectPtr value);

    // Delayed-call and completion callbacks: the user data is the record.
    static int32_t Continue(Object* behaviour, void* record);
    static void ContinueAfterOperation(Object* behaviour, void* record);
    static void Release(void* record);
    // The wrapper's finaliser: off the main thread the release is queued to it.
    static void ReleaseFromManaged(void* record);
    // Frees the records whose release the finaliser queued (main thread).
    static void DrainFinalizerReleases();
    // Live records, for leak tests.
    static int32_t GetLiveCount();
};

// Starts a coroutine of the behaviour from the enumerator and runs its first step. Null when it
// could not start or already ended; otherwise the record, still counted by its continuation.
// failed (when given) tells a start that was refused or whose first step raised an exception
// from one that simply ended.
Coroutine* StartCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, bool* failed = nullptr);
// Starts the script method of that name with an optional argument; logs the name forms of the
// start errors.
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);
// The managed wrapper of a started record (no constructor runs); null for null.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);

// Unlinks the record from its owner and drops its waits.
void RemoveCoroutine(Coroutine& coroutine);
void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineRecord(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);
