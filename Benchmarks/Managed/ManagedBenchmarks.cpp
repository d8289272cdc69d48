// The managed interface's hot members, each from a C# loop of kLoop calls run through an
// unmanaged thunk, against its anchor in the same run: the engine-null comparison of Object
// against a plain reference comparison; GetComponent<T> through its fast path against
// GetComponent(typeof(T)) and against the native QueryComponentByType, with the managed
// allocations it makes; Component.transform against the native lookup behind it;
// GetComponentsInChildren into a list against the native walk; the call anchors, an internal
// call and a managed call against a direct native call; and the maths values: Vector3 arithmetic
// against System.Numerics.Vector3 and plain floats, a quaternion rotation and Mathf.Approximately
// against the same work in plain floats, Random.Range against the native draw, and
// Vector3.ToString against string.Format of the three floats; events with 0, 1 and 8 listeners
// and the typed float event against the runtime's delegates, and the binding of a stored listener;
// Transform.position read and
// written against the native Transform calls, Translate, RectTransform.offsetMin and
// Rigidbody2D.MovePosition against an internal call, and the 2D ray casts: the legacy form
// (its filter built per call) against the form with a prepared filter, and the array-filling
// forms with their managed allocations; Material.SetFloat by property ID against SetInt by name,
// Mesh.SetVertices of a list against list.ToArray(), Camera.ScreenToWorldPoint against an
// internal call (the graphics bodies are the test host's fakes), and PlayerPrefs.GetInt against
// the native read; the Collision2D a contact callback receives, new and reused, against one bare
// object of its class; Animator.SetTrigger by hash against a C# field write; the canvas UI's
// helpers: a cached text layout against a layout every call, the indexed set against a hash set
// with a list, the object pool against new lists, ExecuteEvents.Execute against calling the
// handler directly, and one quad's vertex streams split natively against filling the lists in C#
// (the text and canvas bodies are the test host's fakes); the event system's: a pointer press
// sent to an object of three components against calling its receiver, and CastAll of 64 hits
// sorted by the hit order against sorting 64 records by an integer key; the input modules': a
// frame of the standalone module with two touches over 20 2D raycast targets against the two
// ray intersections alone; JsonUtility.ToJson of a save record against RapidJSON's writer;
// ParticleSystem.Emit with EmitParams against the native emission behind it; the
// renderer's sorting order, the sprite renderer's sprite and tint, the sprite's vertex copy and
// the mouse-event pass with one and four cameras against an internal call.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Common/SaveRecordJson.h"
#include <rapidjson/stringbuffer.h>
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsContacts2D.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include <thread>
#include <vector>
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/Random.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

namespace
{
constexpr int32_t kLoop = 1000;
constexpr int kChildren = 8;
constexpr const char* kLoopsAssembly = "KestuEngine.Benchmarks.dll";

GameObject* s_Root = nullptr;
GameObject* s_Plain = nullptr;

ScriptingMethodPtr LoopMethod(const char* name)
{
    return ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "KestuBench", "ManagedLoops"), name, -1);
}

// Runs the C# loop once per iteration; items are calls. With allocations, reports the managed
// objects allocated per call.
void RunManagedLoop(benchmark::State& state, const char* name, bool countAllocations = false)
{
    Kestu::Bench::RunManagedLoop(state, GetManagedInt32Thunk(LoopMethod(name)), kLoop, countAllocations);
}

template<typename Call>
void RunNativeLoop(benchmark::State& state, Call call)
{
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
            benchmark::DoNotOptimize(call());
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

__attribute__((noinline)) int32_t AddOne(int32_t value)
{
    benchmark::ClobberMemory();
    return value + 1;
}

void BM_InternalCall(benchmark::State& state) { RunManagedLoop(state, "InternalCalls"); }
BENCHMARK(BM_InternalCall);

void BM_ManagedCall(benchmark::State& state) { RunManagedLoop(state, "ManagedCalls"); }
BENCHMARK(BM_ManagedCall);

void BM_DirectNativeCall(benchmark::State& state)
{
    int32_t sum = 0;
    RunNativeLoop(state, [&] { return sum = AddOne(sum); });
}
BENCHMARK(BM_DirectNativeCall);

void BM_ObjectEqualsNull(benchmark::State& state) { RunManagedLoop(state, "EqualsNull", true); }
BENCHMARK(BM_ObjectEqualsNull);

void BM_ReferenceEqualsNull(benchmark::State& state) { RunManagedLoop(state, "ReferenceEqualsNull"); }
BENCHMARK(BM_ReferenceEqualsNull);

void BM_GetComponentT(benchmark::State& state) { RunManagedLoop(state, "GetComponentT", true); }
BENCHMARK(BM_GetComponentT);

void BM_GetComponentByType(benchmark::State& state) { RunManagedLoop(state, "GetComponentByType", true); }
BENCHMARK(BM_GetComponentByType);

__attribute__((noinline)) Kestu::Component* QueryTransformComponent(const GameObject& gameObject)
{
    benchmark::ClobberMemory();
    return gameObject.QueryComponentByType(TypeOf<Transform>());
}

void BM_QueryComponentByType(benchmark::State& state)
{
    RunNativeLoop(state, [] { return QueryTransformComponent(*s_Root); });
}
BENCHMARK(BM_QueryComponentByType);

void BM_ComponentTransform(benchmark::State& state) { RunManagedLoop(state, "ComponentTransform", true); }
BENCHMARK(BM_ComponentTransform);

// What Component.transform does natively: the game object's first component and its wrapper.
__attribute__((noinline)) ScriptingObjectPtr TransformWrapperOf(const Kestu::Component& component)
{
    benchmark::ClobberMemory();
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? GetOrCreateScriptingWrapper(&gameObject->GetComponentAtIndex(0)) : nullptr;
}

void BM_ComponentTransformNative(benchmark::State& state)
{
    RunNativeLoop(state, [] { return TransformWrapperOf(*s_Root->QueryTransform()); });
}
BENCHMARK(BM_ComponentTransformNative);

void BM_GetComponentsInChildrenList(benchmark::State& state) { RunManagedLoop(state, "GetComponentsInChildrenList", true); }
BENCHMARK(BM_GetComponentsInChildrenList);

void BM_GetComponentsInChildrenNative(benchmark::State& state)
{
    dynamic_array<Kestu::Component*> found(MemLabelIdentifier::TempAlloc);
    RunNativeLoop(state, [&] {
        found.clear();
        GetComponentsInChildrenRecursive(*s_Root, true, TypeOf<Transform>(), found);
        return found.data();
    });
}
BENCHMARK(BM_GetComponentsInChildrenNative);

void BM_Vector3Ops(benchmark::State& state) { RunManagedLoop(state, "Vector3Ops", true); }
BENCHMARK(BM_Vector3Ops);

void BM_NumericsVector3Ops(benchmark::State& state) { RunManagedLoop(state, "NumericsVector3Ops", true); }
BENCHMARK(BM_NumericsVector3Ops);

void BM_PlainFloatVector3Ops(benchmark::State& state) { RunManagedLoop(state, "PlainFloatVector3Ops"); }
BENCHMARK(BM_PlainFloatVector3Ops);

void BM_QuaternionRotate(benchmark::State& state) { RunManagedLoop(state, "QuaternionRotate", true); }
BENCHMARK(BM_QuaternionRotate);

void BM_PlainFloatRotate(benchmark::State& state) { RunManagedLoop(state, "PlainFloatRotate"); }
BENCHMARK(BM_PlainFloatRotate);

void BM_MathfApproximately(benchmark::State& state) { RunManagedLoop(state, "MathfApproximately", true); }
BENCHMARK(BM_MathfApproximately);

void BM_PlainApproximately(benchmark::State& state) { RunManagedLoop(state, "PlainApproximately"); }
BENCHMARK(BM_PlainApproximately);

void BM_RandomRange(benchmark::State& state) { RunManagedLoop(state, "RandomRange", true); }
BENCHMARK(BM_RandomRange);

__attribute__((noinline)) float DrawRandomRange(float min, float max)
{
    benchmark::ClobberMemory();
    return RandomRangeFloat(*GetGlobalRandom(), min, max);
}

void BM_RandomRangeNative(benchmark::State& state)
{
    RunNativeLoop(state, [] { return DrawRandomRange(0.0f, 1.0f); });
}
BENCHMARK(BM_RandomRangeNative);

void BM_Vector3ToString(benchmark::State& state) { RunManagedLoop(state, "Vector3ToString", true); }
BENCHMARK(BM_Vector3ToString);

void BM_FormatThreeFloats(benchmark::State& state) { RunManagedLoop(state, "FormatThreeFloats", true); }
BENCHMARK(BM_FormatThreeFloats);

// One coroutine step as the scheduler makes it: SetupCoroutine.InvokeMoveNext through the
// runtime's invoke, against the runtime's invoke of an empty static method.
void RunInvokeLoop(benchmark::State& state, ScriptingMethodPtr method, void** arguments)
{
    ScriptingExceptionPtr exception = nullptr;
    RunNativeLoop(state, [&] { return ScriptingMethodInvoke(method, nullptr, arguments, &exception); });
    if (exception != nullptr)
        state.SkipWithError("the managed call raised");
}

ScriptingGCHandle s_Routine;

void BM_CoroutineYieldNull(benchmark::State& state)
{
    // Value-type arguments go by address: the IntPtr's own storage holds the bool's address.
    uint8_t more = 0;
    void* address = &more;
    void* arguments[] = {s_Routine.Resolve(), &address};
    RunInvokeLoop(state, GetCoreScriptingClasses().setupCoroutineInvokeMoveNext, arguments);
}
BENCHMARK(BM_CoroutineYieldNull);

void BM_RuntimeInvokeEmpty(benchmark::State& state) { RunInvokeLoop(state, LoopMethod("Empty"), nullptr); }
BENCHMARK(BM_RuntimeInvokeEmpty);

void BM_DebugLogFiltered(benchmark::State& state) { RunManagedLoop(state, "DebugLogFiltered", true); }
BENCHMARK(BM_DebugLogFiltered);

// Passed messages reach the console; the hook swallows them.
bool SwallowConsole(int, const char*, va_list)
{
    return false;
}

void BM_DebugLogPassed(benchmark::State& state)
{
    SetConsoleHook(&SwallowConsole);
    RunManagedLoop(state, "DebugLogPassed", true);
    SetConsoleHook(nullptr);
}
BENCHMARK(BM_DebugLogPassed);

void BM_ConsoleOutWrite(benchmark::State& state)
{
    SetConsoleHook(&SwallowConsole);
    RunManagedLoop(state, "ConsoleWrite", true);
    SetConsoleHook(nullptr);
}
BENCHMARK(BM_ConsoleOutWrite);

void BM_ExecuteTasksEmpty(benchmark::State& state) { RunManagedLoop(state, "ExecuteTasksEmpty", true); }
BENCHMARK(BM_ExecuteTasksEmpty);

void BM_TimeDeltaTime(benchmark::State& state) { RunManagedLoop(state, "TimeDeltaTime", true); }
BENCHMARK(BM_TimeDeltaTime);

void BM_DspTime(benchmark::State& state) { RunManagedLoop(state, "DspTime", true); }
BENCHMARK(BM_DspTime);

void BM_PlayScheduled(benchmark::State& state) { RunManagedLoop(state, "PlayScheduled", true); }
BENCHMARK(BM_PlayScheduled);

void BM_ExtensionManagerUpdateEmpty(benchmark::State& state) { RunManagedLoop(state, "ExtensionManagerUpdate", true); }
BENCHMARK(BM_ExtensionManagerUpdateEmpty);

void BM_StringToHash(benchmark::State& state) { RunManagedLoop(state, "StringToHash", true); }
BENCHMARK(BM_StringToHash);

void BM_SetTriggerID(benchmark::State& state) { RunManagedLoop(state, "SetTriggerID", true); }
BENCHMARK(BM_SetTriggerID);

void BM_TriggerFieldWrite(benchmark::State& state) { RunManagedLoop(state, "TriggerFieldWrites"); }
BENCHMARK(BM_TriggerFieldWrite);

// An animator playing a one-state controller with the trigger "Next", handed to the C# loops.
bool PrepareAnimator()
{
    AnimatorController* controller = ProduceObject<AnimatorController>();
    ControllerCompileOutput output;
    if (!CompileControllerText("trigger.json", R"({"name": "Trigger", "parameters": [{"name": "Next", "type": "trigger"}],
        "layers": [{"name": "Base", "stateMachine": {"states": [{"name": "Idle"}]}}]})", *controller, output))
        return false;
    controller->PostLoad(0);
    const char* const components[] = {"Transform", "Animator", nullptr};
    Animator* animator = CreateGameObjectWithComponents("animated", components)->QueryComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
    if (animator->GetControllerPlayable() == nullptr)
        return false;
    ScriptingInvocation prepare(LoopMethod("PrepareAnimator"));
    prepare.Arguments().AddObject(GetOrCreateScriptingWrapper(animator));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    return exception == nullptr;
}

ScriptingGCHandle s_ReaderClip;
ScriptingGCHandle s_ReaderBuffer;

// As the stream thread calls it, through the runtime's invoke with the buffer.
void BM_PCMReaderCallback(benchmark::State& state)
{
    ScriptingMethodPtr reader = ScriptingClassGetMethod(ScriptingObjectGetClass(s_ReaderClip.Resolve()), "InvokePCMReaderCallback_Internal", 1);
    void* arguments[] = {s_ReaderBuffer.Resolve()};
    ScriptingExceptionPtr exception = nullptr;
    RunNativeLoop(state, [&] { return ScriptingMethodInvoke(reader, s_ReaderClip.Resolve(), arguments, &exception); });
    if (exception != nullptr)
        state.SkipWithError("the reader raised");
}
BENCHMARK(BM_PCMReaderCallback);

// Script filters: one stereo block of 1024 frames through OnAudioFilterRead, as the mixer thread
// runs it, on a thread that stays attached to the runtime; and on a new thread per block, which
// attaches and detaches around each block, against spawning and joining an empty thread.
FMOD_DSP_STATE s_FilterState = {};
std::vector<float> s_FilterIn(2048, 0.25f);
std::vector<float> s_FilterOut(2048);

FMOD_RESULT ReadOneFilterBlock()
{
    return AudioCustomFilter::ReadCallback(&s_FilterState, s_FilterIn.data(), s_FilterOut.data(), 1024, 2, 2);
}

void BM_FilterReadCallback(benchmark::State& state)
{
    if (s_FilterState.instance == nullptr)
    {
        state.SkipWithError("no filter");
        return;
    }
    RunNativeLoop(state, [] { return ReadOneFilterBlock(); });
    if (s_FilterOut[0] != 0.5f)
        state.SkipWithError("the filter did not run");
}
BENCHMARK(BM_FilterReadCallback);

void BM_FilterReadCallbackAttachPerBlock(benchmark::State& state)
{
    RunNativeLoop(state, [] {
        std::thread mixer([] { ReadOneFilterBlock(); });
        mixer.join();
        return 0;
    });
}
BENCHMARK(BM_FilterReadCallbackAttachPerBlock)->Iterations(3);

void BM_ThreadSpawnJoin(benchmark::State& state)
{
    RunNativeLoop(state, [] {
        std::thread empty([] {});
        empty.join();
        return 0;
    });
}
BENCHMARK(BM_ThreadSpawnJoin)->Iterations(3);

void BM_KestuEventInvoke(benchmark::State& state)
{
    const char* const loops[] = {"EventInvoke0", "EventInvoke1", "EventInvoke8"};
    RunManagedLoop(state, loops[state.range(0)], true);
}
BENCHMARK(BM_KestuEventInvoke)->Arg(0)->Arg(1)->Arg(2);

void BM_ActionInvoke(benchmark::State& state)
{
    const char* const loops[] = {"ActionInvoke0", "ActionInvoke1", "ActionInvoke8"};
    RunManagedLoop(state, loops[state.range(0)], true);
}
BENCHMARK(BM_ActionInvoke)->Arg(0)->Arg(1)->Arg(2);

void BM_KestuEventT_Invoke_float(benchmark::State& state) { RunManagedLoop(state, "FloatEventInvoke", true); }
BENCHMARK(BM_KestuEventT_Invoke_float);

void BM_ActionT_Invoke_float(benchmark::State& state) { RunManagedLoop(state, "FloatActionInvoke", true); }
BENCHMARK(BM_ActionT_Invoke_float);

void BM_PersistentBuild(benchmark::State& state) { RunManagedLoop(state, "PersistentBuild", true); }
BENCHMARK(BM_PersistentBuild);
void BM_TransformGetPosition(benchmark::State& state) { RunManagedLoop(state, "TransformGetPosition", true); }
BENCHMARK(BM_TransformGetPosition);

void BM_TransformSetPosition(benchmark::State& state) { RunManagedLoop(state, "TransformSetPosition", true); }
BENCHMARK(BM_TransformSetPosition);

__attribute__((noinline)) Vector3f NativeGetPosition(const Transform& transform)
{
    benchmark::ClobberMemory();
    return transform.GetPosition();
}

__attribute__((noinline)) void NativeSetPosition(Transform& transform, const Vector3f& position)
{
    benchmark::ClobberMemory();
    transform.SetPosition(position);
}

void BM_TransformGetPositionNative(benchmark::State& state)
{
    RunNativeLoop(state, [] { return NativeGetPosition(*s_Plain->QueryTransform()).x; });
}
BENCHMARK(BM_TransformGetPositionNative);

void BM_TransformSetPositionNative(benchmark::State& state)
{
    int32_t i = 0;
    RunNativeLoop(state, [&i] {
        NativeSetPosition(*s_Plain->QueryTransform(), Vector3f(float(++i & 7), 0.0f, 0.0f));
        return i;
    });
}
BENCHMARK(BM_TransformSetPositionNative);

void BM_Translate(benchmark::State& state) { RunManagedLoop(state, "Translate", true); }
BENCHMARK(BM_Translate);

void BM_RectSetOffsetMin(benchmark::State& state) { RunManagedLoop(state, "RectSetOffsetMin", true); }
BENCHMARK(BM_RectSetOffsetMin);

void BM_Rigidbody2DMovePosition(benchmark::State& state) { RunManagedLoop(state, "Rigidbody2DMovePosition", true); }
BENCHMARK(BM_Rigidbody2DMovePosition);

void BM_Physics2DRaycastLegacy(benchmark::State& state) { RunManagedLoop(state, "Physics2DRaycastLegacy", true); }
BENCHMARK(BM_Physics2DRaycastLegacy);

void BM_Physics2DRaycastFilter(benchmark::State& state) { RunManagedLoop(state, "Physics2DRaycastFilter", true); }
BENCHMARK(BM_Physics2DRaycastFilter);

void BM_Physics2DRaycastNonAlloc(benchmark::State& state) { RunManagedLoop(state, "Physics2DRaycastNonAlloc", true); }
BENCHMARK(BM_Physics2DRaycastNonAlloc);

void BM_GetRayIntersectionNonAlloc(benchmark::State& state) { RunManagedLoop(state, "GetRayIntersectionNonAlloc", true); }
BENCHMARK(BM_GetRayIntersectionNonAlloc);

void BM_MaterialSetFloatById(benchmark::State& state) { RunManagedLoop(state, "MaterialSetFloatById", true); }
BENCHMARK(BM_MaterialSetFloatById);

void BM_MaterialSetIntByName(benchmark::State& state) { RunManagedLoop(state, "MaterialSetIntByName", true); }
BENCHMARK(BM_MaterialSetIntByName);

void BM_MeshSetVerticesList(benchmark::State& state) { RunManagedLoop(state, "MeshSetVerticesList", true); }
BENCHMARK(BM_MeshSetVerticesList);

void BM_ListToArray(benchmark::State& state) { RunManagedLoop(state, "ListToArray", true); }
BENCHMARK(BM_ListToArray);

void BM_CameraScreenToWorldPoint(benchmark::State& state) { RunManagedLoop(state, "CameraScreenToWorldPoint", true); }
BENCHMARK(BM_CameraScreenToWorldPoint);

void BM_PlayerPrefsGetInt(benchmark::State& state) { RunManagedLoop(state, "PlayerPrefsGetInt", true); }
BENCHMARK(BM_PlayerPrefsGetInt);

void BM_PlayerPrefsGetIntNative(benchmark::State& state)
{
    const basic_string key("bench");
    RunNativeLoop(state, [&key] { return PlayerPrefs::GetInt(key, 0); });
}
BENCHMARK(BM_PlayerPrefsGetIntNative);

// Renderer setters per frame for many objects, one internal call each and no allocation; the
// sprite's vertex copy, which allocates by design; and the mouse-event pass with one and with four
// cameras over a 2D collider under the pointer, all against an internal call.
void BM_RendererSetSortingOrder(benchmark::State& state) { RunManagedLoop(state, "RendererSetSortingOrder", true); }
BENCHMARK(BM_RendererSetSortingOrder);

void BM_SpriteRendererSetSprite(benchmark::State& state) { RunManagedLoop(state, "SpriteRendererSetSprite", true); }
BENCHMARK(BM_SpriteRendererSetSprite);

void BM_SetColor(benchmark::State& state) { RunManagedLoop(state, "SpriteRendererSetColor", true); }
BENCHMARK(BM_SetColor);

void BM_SpriteGetVertices(benchmark::State& state) { RunManagedLoop(state, "SpriteGetVertices", true); }
BENCHMARK(BM_SpriteGetVertices);

void BM_SendMouseEvents(benchmark::State& state)
{
    RunManagedLoop(state, state.range(0) == 1 ? "SendMouseEventsOneCamera" : "SendMouseEventsFourCameras", true);
}
BENCHMARK(BM_SendMouseEvents)->Arg(1)->Arg(4);

// Two quad sprites of 64 x 32 pixels at 32 pixels per unit, made by the host's sprite hook.
bool PrepareRendererLoops()
{
    typedef ScriptingObjectPtr (*NewSpriteBody)(ScriptingObjectPtr, const Rectf*, const Vector2f*, float, const Vector4f*, const Rectf*,
        const Vector4f*, int32_t);
    const auto newSprite = reinterpret_cast<NewSpriteBody>(FindScriptingInternalCall("KestuTest.Graphics::NewSprite"));
    if (newSprite == nullptr)
        return false;
    const Rectf rect(0.0f, 0.0f, 64.0f, 32.0f);
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f uvTransform(32.0f, 0.0f, 32.0f, 0.0f);
    ScriptingInvocation prepare(LoopMethod("PrepareRenderers"));
    prepare.Arguments().AddObject(newSprite(nullptr, &rect, &pivot, 32.0f, &border, &rect, &uvTransform, 0));
    prepare.Arguments().AddObject(newSprite(nullptr, &rect, &pivot, 32.0f, &border, &rect, &uvTransform, 0));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    return exception == nullptr;
}

// JsonUtility.ToJson of a script save record against RapidJSON's streaming writer writing the
// same record natively (the JSON rows' anchor).
void BM_JsonUtilityToJson_SaveRecord(benchmark::State& state) { RunManagedLoop(state, "JsonUtilityToJsonSaveRecord", true); }
BENCHMARK(BM_JsonUtilityToJson_SaveRecord);

void BM_RapidJsonWriterSaveRecord(benchmark::State& state)
{
    static Kestu::Bench::SaveRecord record;
    if (record.levels.empty())
        Kestu::Bench::FillRecord(record);
    RunNativeLoop(state, [] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        Kestu::Bench::WriteRaw(record, writer);
        return buffer.GetSize();
    });
}
BENCHMARK(BM_RapidJsonWriterSaveRecord);

// ParticleSystem.Emit(EmitParams, 1) from a script against ParticleSystem::Emit with the same
// parameters: per loop kLoop emissions into the system's 1000 places, then a clearing stop.
ParticleSystem* s_Particles = nullptr;

void BM_ParticleEmitParams(benchmark::State& state) { RunManagedLoop(state, "ParticleEmitParams", true); }
BENCHMARK(BM_ParticleEmitParams);

void BM_ParticleEmitParamsNative(benchmark::State& state)
{
    ParticleSystemEmitParams emitParams = {};
    emitParams.particle.position = Vector3f(1.0f, 2.0f, 3.0f);
    emitParams.particle.velocity = Vector3f(0.0f, 4.0f, 0.0f);
    emitParams.positionSet = true;
    emitParams.velocitySet = true;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
        {
            s_Particles->SetScriptModified();
            s_Particles->Emit(emitParams, 1);
        }
        s_Particles->Stop(false);
        benchmark::DoNotOptimize(s_Particles->GetParticleCount());
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}
BENCHMARK(BM_ParticleEmitParamsNative);

bool PrepareModuleLoops()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation prepare(LoopMethod("PrepareModules"));
    prepare.Invoke(&exception);
    const char* const particleComponents[] = {"Transform", "ParticleSystem", nullptr};
    GameObject* holder = CreateGameObjectWithComponents("particles", particleComponents);
    s_Particles = holder->QueryComponent<ParticleSystem>();
    ScriptingInvocation particles(LoopMethod("PrepareParticles"));
    particles.Arguments().AddObject(GetOrCreateScriptingWrapper(holder));
    if (exception == nullptr)
        particles.Invoke(&exception);
    return exception == nullptr && s_Particles != nullptr;
}

// The graphics loops run over the managed test host's fakes of the graphics bodies that have no
// engine body yet; the camera is a real one, over a 640 x 480 screen.
bool PrepareGraphicsLoops()
{
    RegisterManagedFakes();
    SetScreenSize(640, 480);
    ScriptingInvocation prepare(LoopMethod("PrepareGraphics"));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    return exception == nullptr;
}

void PrintPerCall(const Kestu::Bench::RatioReporter& reporter, const char* label, const char* name, const char* anchor, const char* target)
{
    reporter.PrintLabelledRatio(label, name, anchor);
    const double time = reporter.Time(name) / kLoop;
    const double anchorTime = reporter.Time(anchor) / kLoop;
    if (time > 0 && anchorTime > 0)
        std::printf("  %s: %.2f ns per call, %.2f ns over %s (%s)\n", name, time, time - anchorTime, anchor, target);
}

// Input, scenes and curves: Input.GetTouch (one call and a 68-byte copy) and Input.touchCount
// against an internal call, the scene name (a new string per call) against an internal call, and
// AnimationCurve.Evaluate against the native curve's evaluation of the same keys.
void PublishOneTouch()
{
    TouchRecord touch = {};
    touch.fingerId = 1;
    PublishFrameTouches(&touch, 1);
}

void BM_InputGetTouch(benchmark::State& state)
{
    PublishOneTouch();
    RunManagedLoop(state, "InputGetTouch", true);
}
BENCHMARK(BM_InputGetTouch);

void BM_TouchCount(benchmark::State& state)
{
    PublishOneTouch();
    RunManagedLoop(state, "TouchCount", true);
}
BENCHMARK(BM_TouchCount);

void BM_SceneGetName(benchmark::State& state) { RunManagedLoop(state, "SceneGetName", true); }
BENCHMARK(BM_SceneGetName);

void BM_CurveEvaluate(benchmark::State& state) { RunManagedLoop(state, "CurveEvaluate", true); }
BENCHMARK(BM_CurveEvaluate);

__attribute__((noinline)) float NativeCurveEvaluate(AnimationCurve& curve, float time)
{
    benchmark::ClobberMemory();
    return curve.Evaluate(time);
}

void BM_CurveEvaluateNative(benchmark::State& state)
{
    AnimationCurve curve;
    Keyframe keys[] = {Keyframe(0.0f, 0.0f), Keyframe(2.0f, 4.0f)};
    keys[0].outSlope = 2.0f;
    keys[1].inSlope = 2.0f;
    curve.SetKeys(keys, 2);
    int32_t i = 0;
    RunNativeLoop(state, [&] { return NativeCurveEvaluate(curve, float(++i & 15) * 0.125f); });
}
BENCHMARK(BM_CurveEvaluateNative);

bool PrepareInputSceneCurve()
{
    ScriptingInvocation prepare(LoopMethod("PrepareInputSceneCurve"));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    return exception == nullptr;
}

void PrintInputSceneCurveRatios(const Kestu::Bench::RatioReporter& reporter)
{
    PrintPerCall(reporter, "Input.GetTouch vs an internal call", "BM_InputGetTouch", "BM_InternalCall", "one call and a 68-byte copy, 0 allocations");
    PrintPerCall(reporter, "Input.touchCount vs an internal call", "BM_TouchCount", "BM_InternalCall", "one internal call");
    PrintPerCall(reporter, "Scene.name vs an internal call", "BM_SceneGetName", "BM_InternalCall", "allocates the string");
    PrintPerCall(reporter, "AnimationCurve.Evaluate vs the native curve", "BM_CurveEvaluate", "BM_CurveEvaluateNative", "one internal call");
}
}

// The Collision2D a contact callback receives, made for one side of a pair with two points,
// with the shared object and array of the reuse setting (Arg 1) or new ones (Arg 0), against one
// bare object of the class.
namespace
{
ContactPairCopy2D TwoPointPairCopy(ContactEntry2D& entry)
{
    entry = ContactEntry2D();
    entry.pointCount = 2;
    entry.normal = Vector2f(1.0f, 0.0f);
    entry.points[0] = Vector2f(0.5f, 0.5f);
    entry.points[1] = Vector2f(0.5f, -0.5f);
    entry.relativeVelocities[0] = entry.relativeVelocities[1] = Vector2f(2.0f, 0.0f);
    ContactPairCopy2D copy = {};
    copy.entries = &entry;
    copy.entryCount = 1;
    copy.enabled = true;
    copy.state = ContactPairHeader2D::kEnter;
    return copy;
}

void BM_CreateCollision2D(benchmark::State& state)
{
    Physics2DSettings& settings = GetPhysics2DSettings();
    const bool reuseBefore = settings.m_ReuseCollisionCallbacks;
    settings.m_ReuseCollisionCallbacks = state.range(0) != 0;
    ContactEntry2D entry;
    const ContactPairCopy2D copy = TwoPointPairCopy(entry);
    const int64_t allocationsBefore = ManagedAllocationCount();
    RunNativeLoop(state, [&copy] { return CreateCollision2D(copy); });
    state.counters["allocs/call"] = double(ManagedAllocationCount() - allocationsBefore) / double(state.iterations() * kLoop);
    settings.m_ReuseCollisionCallbacks = reuseBefore;
    ReleaseCollision2DCache();
}
BENCHMARK(BM_CreateCollision2D)->Arg(0)->Arg(1);

void BM_Collision2DObjectNew(benchmark::State& state)
{
    ScriptingClassPtr collisionClass = GetPhysics2DScriptingClasses().collision2D;
    RunNativeLoop(state, [collisionClass] { return ScriptingObjectNew(collisionClass); });
}
BENCHMARK(BM_Collision2DObjectNew);
}

void BM_TextPopulateCached(benchmark::State& state) { RunManagedLoop(state, "TextPopulateCached", true); }
BENCHMARK(BM_TextPopulateCached);

void BM_TextPopulateAlways(benchmark::State& state) { RunManagedLoop(state, "TextPopulateAlways", true); }
BENCHMARK(BM_TextPopulateAlways);

// 10,000 characters a call: a few iterations suffice.
void BM_InputFieldSetValueNameRule(benchmark::State& state) { RunManagedLoop(state, "InputFieldSetValueNameRule", true); }
BENCHMARK(BM_InputFieldSetValueNameRule)->Iterations(5);

void BM_StringBuilderAppendName(benchmark::State& state) { RunManagedLoop(state, "StringBuilderAppendName", true); }
BENCHMARK(BM_StringBuilderAppendName)->Iterations(5);

// One call scrolls the window over 5,000 laid-out characters.
void BM_InputFieldScrollToCursor(benchmark::State& state) { RunManagedLoop(state, "InputFieldScrollToCursor", true); }
BENCHMARK(BM_InputFieldScrollToCursor)->Iterations(5);

void BM_LinearWidthSum(benchmark::State& state) { RunManagedLoop(state, "LinearWidthSum", true); }
BENCHMARK(BM_LinearWidthSum)->Iterations(5);

void BM_IndexedSetAddRemove(benchmark::State& state) { RunManagedLoop(state, "IndexedSetAddRemove", true); }
BENCHMARK(BM_IndexedSetAddRemove);

void BM_HashSetAndListAddRemove(benchmark::State& state) { RunManagedLoop(state, "HashSetAndListAddRemove", true); }
BENCHMARK(BM_HashSetAndListAddRemove);

void BM_RecyclePoolGetRelease(benchmark::State& state) { RunManagedLoop(state, "RecyclePoolGetRelease", true); }
BENCHMARK(BM_RecyclePoolGetRelease);

void BM_NewList(benchmark::State& state) { RunManagedLoop(state, "NewList", true); }
BENCHMARK(BM_NewList);

// The graphic pass: 500 graphics change colour and the registry's pass rebuilds each, against
// setting the colour of their canvas renderers directly (a call is one graphic).
void BM_GraphicPassColour(benchmark::State& state) { RunManagedLoop(state, "GraphicPassColour", true); }
BENCHMARK(BM_GraphicPassColour);

void BM_CanvasRenderer_SetColor(benchmark::State& state) { RunManagedLoop(state, "CanvasRendererSetColor", true); }
BENCHMARK(BM_CanvasRenderer_SetColor);

// The anchor of CanvasRenderer.SetColor: the same 500 renderers given the same colours by a
// direct native call.
void BM_CanvasRendererSetColorNative(benchmark::State& state)
{
    std::vector<UI::CanvasRenderer*> renderers;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation passRenderers(LoopMethod("PassRenderers"));
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(passRenderers.Invoke(&exception));
    for (int64_t i = 0; exception == nullptr && array != nullptr && i < ScriptingArrayLength(array); ++i)
        renderers.push_back(ScriptingObjectToNative<UI::CanvasRenderer>(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(array, int32_t(i)))));
    if (renderers.empty())
    {
        state.SkipWithError("no canvas renderers to colour");
        return;
    }
    const ColorRGBAf colours[2] = {ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)};
    size_t done = 0;
    RunNativeLoop(state, [&] {
        renderers[done % renderers.size()]->SetColor(colours[(done / renderers.size()) & 1]);
        return ++done;
    });
}
BENCHMARK(BM_CanvasRendererSetColorNative);

// The graphic raycaster's pass over 500 graphics with one under the pointer, against the 500
// rectangle tests alone (a call is one graphic).
void BM_RaycastGraphics(benchmark::State& state) { RunManagedLoop(state, "RaycastGraphics", true); }
BENCHMARK(BM_RaycastGraphics);

void BM_RectangleContainsScreenPoint(benchmark::State& state) { RunManagedLoop(state, "RectangleContainsScreenPoint", true); }
BENCHMARK(BM_RectangleContainsScreenPoint);

void BM_ExecuteEventsExecute(benchmark::State& state) { RunManagedLoop(state, "ExecuteEventsExecute", true); }
BENCHMARK(BM_ExecuteEventsExecute);

void BM_DirectHandlerCall(benchmark::State& state) { RunManagedLoop(state, "DirectHandlerCall", true); }
BENCHMARK(BM_DirectHandlerCall);

void BM_SplitUIVertexStreams(benchmark::State& state) { RunManagedLoop(state, "SplitUIVertexStreams", true); }
BENCHMARK(BM_SplitUIVertexStreams);

void BM_SplitUIVertexStreamsManaged(benchmark::State& state) { RunManagedLoop(state, "SplitUIVertexStreamsManaged", true); }
BENCHMARK(BM_SplitUIVertexStreamsManaged);

void BM_SendPointerPress(benchmark::State& state) { RunManagedLoop(state, "SendPointerPress", true); }
BENCHMARK(BM_SendPointerPress);

void BM_DirectPointerPress(benchmark::State& state) { RunManagedLoop(state, "DirectPointerPress", true); }
BENCHMARK(BM_DirectPointerPress);

void BM_CastAllSorted(benchmark::State& state) { RunManagedLoop(state, "CastAllSorted", true); }
BENCHMARK(BM_CastAllSorted);

void BM_KeyedSort(benchmark::State& state) { RunManagedLoop(state, "KeyedSort", true); }
BENCHMARK(BM_KeyedSort);

void BM_StandaloneTouchFrame(benchmark::State& state) { RunManagedLoop(state, "StandaloneTouchFrame", true); }
BENCHMARK(BM_StandaloneTouchFrame);

void BM_TwoRayIntersections(benchmark::State& state) { RunManagedLoop(state, "TwoRayIntersections", true); }
BENCHMARK(BM_TwoRayIntersections);

// Masking and canvas text: a stencil variant found among 100 and released against a dictionary
// keyed by its seven settings; a canvas text's mesh rebuilt from its generator's cached layout
// against a layout of the same text.
void BM_StencilCacheAddHit(benchmark::State& state) { RunManagedLoop(state, "StencilCacheAddHit", true); }
BENCHMARK(BM_StencilCacheAddHit);

void BM_StencilKeyedDictionary(benchmark::State& state) { RunManagedLoop(state, "StencilKeyedDictionary", true); }
BENCHMARK(BM_StencilKeyedDictionary);

void BM_TextRebuildCached(benchmark::State& state) { RunManagedLoop(state, "TextRebuildCached", true); }
BENCHMARK(BM_TextRebuildCached);

void BM_TextLayoutAlways(benchmark::State& state) { RunManagedLoop(state, "TextLayoutAlways", true); }
BENCHMARK(BM_TextLayoutAlways);

// The image meshes: a sliced image and a 20 x 20 tiled one against the same quads filled by hand.
void BM_BuildSlicedImage(benchmark::State& state) { RunManagedLoop(state, "BuildSlicedImage", true); }
BENCHMARK(BM_BuildSlicedImage);

void BM_FillSlicedQuadsByHand(benchmark::State& state) { RunManagedLoop(state, "FillSlicedQuadsByHand", true); }
BENCHMARK(BM_FillSlicedQuadsByHand);

void BM_BuildTiledImage(benchmark::State& state) { RunManagedLoop(state, "BuildTiledImage", true); }
BENCHMARK(BM_BuildTiledImage);

void BM_FillTiledQuadsByHand(benchmark::State& state) { RunManagedLoop(state, "FillTiledQuadsByHand", true); }
BENCHMARK(BM_FillTiledQuadsByHand);

// A sprite of 30 pixels with 10-pixel borders and a packed tile of 5 pixels, both at 100 pixels
// per unit, from the host's sprite hook.
bool PrepareImageLoops()
{
    typedef ScriptingObjectPtr (*NewSpriteBody)(ScriptingObjectPtr, const Rectf*, const Vector2f*, float, const Vector4f*, const Rectf*,
        const Vector4f*, int32_t);
    const auto newSprite = reinterpret_cast<NewSpriteBody>(FindScriptingInternalCall("KestuTest.Graphics::NewSprite"));
    if (newSprite == nullptr)
        return false;
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchImage"));
    const Vector2f pivot(0.5f, 0.5f);
    const Rectf slicedRect(0.0f, 0.0f, 30.0f, 30.0f);
    const Vector4f border(10.0f, 10.0f, 10.0f, 10.0f);
    const Vector4f slicedTransform(100.0f, 15.0f, 100.0f, 15.0f);
    const Rectf tileRect(0.0f, 0.0f, 5.0f, 5.0f);
    const Vector4f noBorder(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f tileTransform(100.0f, 2.5f, 100.0f, 2.5f);
    ScriptingInvocation prepare(LoopMethod("PrepareImages"));
    prepare.Arguments().AddObject(newSprite(nullptr, &slicedRect, &pivot, 100.0f, &border, &slicedRect, &slicedTransform, 0));
    prepare.Arguments().AddObject(newSprite(nullptr, &tileRect, &pivot, 100.0f, &noBorder, &tileRect, &tileTransform, 1));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    return exception == nullptr;
}

// The UI loops: a dynamic font from the text fakes (registered with the graphics loops'), the
// handlers' and the event system's script classes known to the scripting manager.
bool PrepareUILoops()
{
    using NewFont = ScriptingObjectPtr (*)(ScriptingBool, int32_t, ScriptingStringPtr);
    const void* newFont = FindScriptingInternalCall("KestuTest.TextObjects::NewFont");
    if (newFont == nullptr)
        return false;
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchPressHandler"));
    for (const char* name : {"BenchPointerPressReceiver", "BenchCompanion", "BenchRaycaster"})
        FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", name));
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchTouchSource"));
    for (const char* name : {"EventSystem", "Physics2DRaycaster", "StandaloneInputModule", "UIInputSource"})
        FindOrCreateMonoScriptForClass(FindScriptingClass("KestuEngine.UI.dll", "KestuEngine.UI", name));
    ScriptingInvocation prepare(LoopMethod("PrepareUI"));
    prepare.Arguments().AddObject(reinterpret_cast<NewFont>(newFont)(true, 16, ScriptingStringNew("Sans")));
    ScriptingExceptionPtr exception = nullptr;
    prepare.Invoke(&exception);
    if (exception != nullptr)
        return false;
    FindOrCreateMonoScriptForClass(FindScriptingClass("KestuEngine.UI.dll", "KestuEngine.UI", "InputField"));
    ScriptingInvocation prepareField(LoopMethod("PrepareInputField"));
    prepareField.Invoke(&exception);
    if (exception != nullptr)
        return false;
    ScriptingInvocation prepareEvents(LoopMethod("PrepareEventSystem"));
    prepareEvents.Invoke(&exception);
    if (exception != nullptr)
        return false;
    ScriptingInvocation preparePointers(LoopMethod("PreparePointerModule"));
    preparePointers.Invoke(&exception);
    if (exception != nullptr)
        return false;
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchQuad"));
    ScriptingInvocation prepareGraphics(LoopMethod("PrepareGraphicPass"));
    prepareGraphics.Invoke(&exception);
    if (exception != nullptr)
        return false;
    // The pointer must stand over exactly one of the grid's graphics, or the pass measures nothing.
    ScriptingInvocation prepareRaycast(LoopMethod("PrepareGraphicRaycast"));
    prepareRaycast.Invoke(&exception);
    if (exception != nullptr)
        return false;
    StepManagedFrames(1);
    ScriptingInvocation castOnce(LoopMethod("GraphicRaycastHits"));
    const ScriptingObjectPtr hits = castOnce.Invoke(&exception);
    const int32_t hitCount = exception == nullptr && hits != nullptr ? *static_cast<const int32_t*>(ScriptingObjectUnbox(hits)) : -1;
    if (hitCount != 1)
    {
        std::fprintf(stderr, "The graphic raycast set-up hits %d graphics, not one\n", int(hitCount));
        return false;
    }
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchText"));
    ScriptingInvocation prepareMasking(LoopMethod("PrepareMaskingText"));
    prepareMasking.Invoke(&exception);
    if (exception != nullptr)
        return false;
    FindOrCreateMonoScriptForClass(FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchScrollField"));
    ScriptingInvocation prepareScroll(LoopMethod("PrepareInputFieldScroll"));
    prepareScroll.Invoke(&exception);
    return exception == nullptr;
}

void PrintUIRatios(const Kestu::Bench::RatioReporter& reporter)
{
    PrintPerCall(reporter, "TextGenerator.Populate, same text and settings, vs a layout every call", "BM_TextPopulateCached",
        "BM_TextPopulateAlways", "no native call, 0 allocations; the layout is the fake's");
    PrintPerCall(reporter, "A graphic's colour change and rebuild in the graphic pass vs CanvasRenderer.SetColor", "BM_GraphicPassColour",
        "BM_CanvasRenderer_SetColor", "500 graphics a pass, 0 allocations in the steady state");
    PrintPerCall(reporter, "CanvasRenderer.SetColor from a script vs the native call", "BM_CanvasRenderer_SetColor",
        "BM_CanvasRendererSetColorNative", "one internal call and a 16-byte copy, 0 allocations");
    PrintPerCall(reporter, "InputField value of 10,000 characters through the name rule vs a StringBuilder append loop",
        "BM_InputFieldSetValueNameRule/iterations:5", "BM_StringBuilderAppendName/iterations:5", "allocations per call in allocs/call");
    PrintPerCall(reporter, "InputField window scroll over a 5,000-character line vs summing its 5,000 widths",
        "BM_InputFieldScrollToCursor/iterations:5", "BM_LinearWidthSum/iterations:5", "allocations per call in allocs/call");
    PrintPerCall(reporter, "IndexedSet add and remove vs a HashSet with a List", "BM_IndexedSetAddRemove", "BM_HashSetAndListAddRemove",
        "16 items held, 0 allocations");
    PrintPerCall(reporter, "RecyclePool get and release vs a new List", "BM_RecyclePoolGetRelease", "BM_NewList", "0 allocations");
    PrintPerCall(reporter, "ExecuteEvents.Execute, one handler, vs calling it directly", "BM_ExecuteEventsExecute", "BM_DirectHandlerCall",
        "0 allocations in the steady state");
    PrintPerCall(reporter, "SplitUIVertexStreams of a quad vs filling the lists in C#", "BM_SplitUIVertexStreams",
        "BM_SplitUIVertexStreamsManaged", "per rebuilt graphic, fake body");
    PrintPerCall(reporter, "A pointer press sent to an object of 3 components, one receiver, vs calling the receiver", "BM_SendPointerPress",
        "BM_DirectPointerPress", "0 allocations in the steady state");
    PrintPerCall(reporter, "CastAll of 64 hits sorted by the hit order vs List<T>.Sort of 64 records by an integer key", "BM_CastAllSorted",
        "BM_KeyedSort", "0 allocations");
    PrintPerCall(reporter, "A standalone module frame, 2 touches over 20 2D targets, vs the 2 ray intersections alone",
        "BM_StandaloneTouchFrame", "BM_TwoRayIntersections", "0 allocations with a hit buffer of 8");
    PrintPerCall(reporter, "GraphicRaycaster.RaycastGraphics over 500 graphics, one hit, vs their 500 rectangle tests alone",
        "BM_RaycastGraphics", "BM_RectangleContainsScreenPoint", "per graphic tested, 0 allocations in the steady state");
    PrintPerCall(reporter, "An image's sliced mesh vs its 9 quads filled by hand", "BM_BuildSlicedImage", "BM_FillSlicedQuadsByHand",
        "0 allocations in the steady state");
    PrintPerCall(reporter, "An image's 20 x 20 tiled mesh vs its 400 quads filled by hand", "BM_BuildTiledImage", "BM_FillTiledQuadsByHand",
        "0 allocations in the steady state");
    PrintPerCall(reporter, "StencilMaterialCache.Add hit among 100 variants and Release vs a Dictionary keyed by the seven settings",
        "BM_StencilCacheAddHit", "BM_StencilKeyedDictionary", "0 allocations");
    PrintPerCall(reporter, "A canvas text's mesh from its generator's cached layout vs TextGenerator.Populate laying out the same text",
        "BM_TextRebuildCached", "BM_TextLayoutAlways", "below 1, 0 allocations");
}

int main(int argc, char** argv)
{
    const auto registerCalls = [] {
        ScriptingAddInternalCall("KestuBench.ManagedLoops::AddOne", reinterpret_cast<const void*>(&AddOne));
    };
    if (!StartManagedEngine({kLoopsAssembly}, registerCalls))
        return 1;
    const char* const components[] = {"Transform", nullptr};
    s_Root = CreateGameObjectWithComponents("root", components);
    for (int i = 0; i < kChildren; ++i)
        CreateGameObjectWithComponents("child", components)->QueryTransform()->SetParent(s_Root->QueryTransform());
    GameObject* destroyed = CreateGameObjectWithComponents("destroyed", components);
    ScriptingGCHandle keepDestroyed;
    keepDestroyed.AcquireStrong(GetOrCreateScriptingWrapper(destroyed));
    DestroyObjectHighLevel(destroyed);
    {
        ScriptingInvocation prepare(LoopMethod("Prepare"));
        prepare.Arguments().AddObject(GetOrCreateScriptingWrapper(s_Root));
        prepare.Arguments().AddObject(keepDestroyed.Resolve());
        ScriptingExceptionPtr exception = nullptr;
        prepare.Invoke(&exception);
        if (exception != nullptr)
            return 1;
    }

    const char* const rectComponents[] = {"RectTransform", nullptr};
    s_Plain = CreateGameObjectWithComponents("plain", components);
    GameObject* rect = CreateGameObjectWithComponents("rect", rectComponents);
    {
        ScriptingInvocation prepare(LoopMethod("PrepareTransformsAndPhysics"));
        prepare.Arguments().AddObject(GetOrCreateScriptingWrapper(s_Plain));
        prepare.Arguments().AddObject(GetOrCreateScriptingWrapper(rect));
        ScriptingExceptionPtr exception = nullptr;
        prepare.Invoke(&exception);
        if (exception != nullptr)
            return 1;
    }

    {
        ScriptingInvocation events(LoopMethod("PrepareEvents"));
        events.Arguments().AddObject(GetOrCreateScriptingWrapper(s_Root));
        ScriptingExceptionPtr exception = nullptr;
        events.Invoke(&exception);
        if (exception != nullptr)
            return 1;
    }

    {
        ScriptingInvocation routine(LoopMethod("NewEndlessRoutine"));
        ScriptingExceptionPtr exception = nullptr;
        s_Routine.AcquireStrong(routine.Invoke(&exception));
        if (exception != nullptr || s_Routine.Resolve() == nullptr)
            return 1;
    }

    if (!PrepareInputSceneCurve() || !PrepareGraphicsLoops() || !PrepareRendererLoops() || !PrepareUILoops() || !PrepareImageLoops() || !PrepareAnimator() ||
        !PrepareModuleLoops())
        return 1;
    // An audio manager on the silent non-real-time output, and a source for the scheduled starts.
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
    AudioManager* audio = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
    audio->PostLoad(0);
    const char* const sourceComponents[] = {"Transform", "AudioSource", nullptr};
    GameObject* source = CreateGameObjectWithComponents("source", sourceComponents);
    // A script filter on its own object, enabled, its DSP read directly.
    if (GetIAudio() == nullptr)
        LoadAudioModule();
    const char* const filterComponents[] = {"Transform", nullptr};
    GameObject* filterObject = CreateGameObjectWithComponents("filter", filterComponents);
    {
        ScriptingClassPtr filterClass = FindScriptingClass(kLoopsAssembly, "KestuBench", "BenchDoublingFilter");
        FindOrCreateMonoScriptForClass(filterClass);
        Kestu::Component* component = AddComponent(*filterObject, TypeOf<MonoBehaviour>(), filterClass, nullptr);
        FMOD::DSP* dsp = component != nullptr ? static_cast<MonoBehaviour*>(component)->GetOrCreateCustomFilterDSP() : nullptr;
        s_FilterState.instance = reinterpret_cast<FMOD_DSP*>(dsp);
    }
    {
        ScriptingInvocation prepare(LoopMethod("PrepareSource"));
        prepare.Arguments().AddObject(GetOrCreateScriptingWrapper(source->QueryComponentByType(TypeOf<AudioSource>())));
        ScriptingExceptionPtr exception = nullptr;
        prepare.Invoke(&exception);
        if (exception != nullptr || audio->GetFMODSystem() == nullptr)
            return 1;
    }
    {
        ScriptingInvocation prepare(LoopMethod("PrepareReader"));
        ScriptingExceptionPtr exception = nullptr;
        prepare.Invoke(&exception);
        ScriptingInvocation clip(LoopMethod("ReaderClip"));
        s_ReaderClip.AcquireStrong(clip.Invoke(&exception));
        ScriptingInvocation buffer(LoopMethod("ReaderBuffer"));
        s_ReaderBuffer.AcquireStrong(buffer.Invoke(&exception));
        if (exception != nullptr || s_ReaderClip.Resolve() == nullptr)
            return 1;
    }

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        PrintPerCall(reporter, "Object == null vs ReferenceEquals", "BM_ObjectEqualsNull", "BM_ReferenceEqualsNull", "target at most 2 ns more");
        PrintPerCall(reporter, "GetComponent<T> vs native QueryComponentByType", "BM_GetComponentT", "BM_QueryComponentByType",
            "target at most 15 ns more, no allocation");
        reporter.PrintLabelledRatio("GetComponent<T> vs GetComponent(typeof(T))", "BM_GetComponentT", "BM_GetComponentByType");
        reporter.PrintLabelledRatio("JsonUtility.ToJson of the save record vs RapidJSON's writer", "BM_JsonUtilityToJson_SaveRecord",
            "BM_RapidJsonWriterSaveRecord");
        PrintPerCall(reporter, "ParticleSystem.Emit(EmitParams, 1) vs the native emission", "BM_ParticleEmitParams", "BM_ParticleEmitParamsNative",
            "no allocation");
        PrintPerCall(reporter, "Component.transform vs the native lookup behind it", "BM_ComponentTransform", "BM_ComponentTransformNative",
            "one internal call");
        PrintPerCall(reporter, "GetComponentsInChildren into a list vs the native walk", "BM_GetComponentsInChildrenList",
            "BM_GetComponentsInChildrenNative", "8 children");
        PrintPerCall(reporter, "internal call vs direct native call", "BM_InternalCall", "BM_DirectNativeCall", "the call's own cost");
        PrintPerCall(reporter, "managed call vs direct native call", "BM_ManagedCall", "BM_DirectNativeCall", "the call's own cost");
        reporter.PrintLabelledRatio("Vector3 add/scale/dot/normalize vs plain floats (target at most 1.5, no allocation)", "BM_Vector3Ops",
            "BM_PlainFloatVector3Ops");
        reporter.PrintLabelledRatio("Vector3 add/scale/dot/normalize vs System.Numerics.Vector3", "BM_Vector3Ops", "BM_NumericsVector3Ops");
        reporter.PrintLabelledRatio("Quaternion * Vector3 vs the same expansion in plain floats", "BM_QuaternionRotate", "BM_PlainFloatRotate");
        reporter.PrintLabelledRatio("Mathf.Approximately vs a plain absolute tolerance", "BM_MathfApproximately", "BM_PlainApproximately");
        PrintPerCall(reporter, "Random.Range vs the native draw", "BM_RandomRange", "BM_RandomRangeNative", "one internal call");
        PrintPerCall(reporter, "Vector3.ToString vs string.Format of three floats", "BM_Vector3ToString", "BM_FormatThreeFloats",
            "allocates by design");
        PrintPerCall(reporter, "coroutine step through SetupCoroutine.InvokeMoveNext vs invoking an empty method", "BM_CoroutineYieldNull",
            "BM_RuntimeInvokeEmpty", "the enumerator's own step");
        PrintPerCall(reporter, "Debug.Log dropped by the filter vs a managed call", "BM_DebugLogFiltered", "BM_ManagedCall",
            "no allocation, no internal call");
        PrintPerCall(reporter, "Debug.Log passed vs Console.Out.Write", "BM_DebugLogPassed", "BM_ConsoleOutWrite", "the log entry's cost");
        PrintPerCall(reporter, "ExecuteTasks with no work vs a managed call", "BM_ExecuteTasksEmpty", "BM_ManagedCall", "0 allocations");
        PrintPerCall(reporter, "Time.deltaTime vs an internal call", "BM_TimeDeltaTime", "BM_InternalCall", "one internal call");
        PrintPerCall(reporter, "AudioSettings.dspTime vs a direct native call", "BM_DspTime", "BM_DirectNativeCall",
            "target at most 10 ns more");
        PrintPerCall(reporter, "AudioSource.PlayScheduled vs an internal call", "BM_PlayScheduled", "BM_InternalCall",
            "queue entry and play hook");
        PrintPerCall(reporter, "the extension manager's empty update vs a managed call", "BM_ExtensionManagerUpdateEmpty", "BM_ManagedCall",
            "every audio update, 0 allocations");
        PrintPerCall(reporter, "Animator.StringToHash of a trigger name vs an internal call", "BM_StringToHash", "BM_InternalCall",
            "what SetTrigger(string) adds over SetTrigger(int)");
        PrintPerCall(reporter, "Animator.SetTrigger(int) vs a C# field write", "BM_SetTriggerID", "BM_TriggerFieldWrite",
            "one internal call into one controller playable, 0 allocations");
        PrintPerCall(reporter, "a clip's reader filling 1024 samples vs invoking an empty method", "BM_PCMReaderCallback", "BM_RuntimeInvokeEmpty",
            "per stream-thread call");
        PrintPerCall(reporter, "OnAudioFilterRead round trip, stereo 1024 frames, thread kept attached, vs invoking an empty method",
            "BM_FilterReadCallback", "BM_RuntimeInvokeEmpty", "copies in and out, one invoke");
        PrintPerCall(reporter, "the same block on a thread attached for it vs a bare thread spawn and join", "BM_FilterReadCallbackAttachPerBlock/iterations:3",
            "BM_ThreadSpawnJoin/iterations:3", "the difference is attach, detach and the block");
        PrintPerCall(reporter, "attaching per block vs keeping the thread attached", "BM_FilterReadCallbackAttachPerBlock/iterations:3", "BM_FilterReadCallback",
            "includes the thread spawn");

        PrintPerCall(reporter, "KestuEvent.Invoke, no listener, vs a null Action", "BM_KestuEventInvoke/0", "BM_ActionInvoke/0", "0 allocations");
        PrintPerCall(reporter, "KestuEvent.Invoke, 1 listener, vs an Action", "BM_KestuEventInvoke/1", "BM_ActionInvoke/1", "0 allocations");
        PrintPerCall(reporter, "KestuEvent.Invoke, 8 listeners, vs a multicast Action", "BM_KestuEventInvoke/2", "BM_ActionInvoke/2",
            "target at most 2x, 0 allocations");
        PrintPerCall(reporter, "KestuEvent<float>.Invoke vs Action<float>", "BM_KestuEventT_Invoke_float", "BM_ActionT_Invoke_float",
            "typed path, no boxing");
        PrintPerCall(reporter, "a stored listener bound again and called vs a managed call", "BM_PersistentBuild", "BM_ManagedCall",
            "report only");
        PrintPerCall(reporter, "Transform.position get vs native Transform::GetPosition", "BM_TransformGetPosition", "BM_TransformGetPositionNative",
            "target at most 10 ns more, no allocation");
        PrintPerCall(reporter, "Transform.position set vs native Transform::SetPosition", "BM_TransformSetPosition", "BM_TransformSetPositionNative",
            "target at most 10 ns more, no allocation");
        PrintPerCall(reporter, "Transform.Translate vs an internal call", "BM_Translate", "BM_InternalCall", "2 internal calls");
        PrintPerCall(reporter, "RectTransform.offsetMin set vs an internal call", "BM_RectSetOffsetMin", "BM_InternalCall", "6 internal calls");
        PrintPerCall(reporter, "Rigidbody2D.MovePosition vs an internal call", "BM_Rigidbody2DMovePosition", "BM_InternalCall", "one internal call");
        PrintPerCall(reporter, "Physics2D.Raycast legacy vs a prepared filter", "BM_Physics2DRaycastLegacy", "BM_Physics2DRaycastFilter",
            "one settings read per query");
        PrintPerCall(reporter, "Physics2D.Raycast into an array vs a prepared filter", "BM_Physics2DRaycastNonAlloc", "BM_Physics2DRaycastFilter",
            "0 allocations");
        PrintPerCall(reporter, "GetRayIntersectionNonAlloc vs a 2D ray cast", "BM_GetRayIntersectionNonAlloc", "BM_Physics2DRaycastFilter",
            "0 allocations");
        PrintInputSceneCurveRatios(reporter);
        PrintPerCall(reporter, "Material.SetFloat by ID vs SetInt by name", "BM_MaterialSetFloatById", "BM_MaterialSetIntByName",
            "the name form adds one PropertyToID call");
        PrintPerCall(reporter, "Mesh.SetVertices(list) vs list.ToArray()", "BM_MeshSetVerticesList", "BM_ListToArray",
            "0 allocations, 64 vertices, fake body");
        PrintPerCall(reporter, "Camera.ScreenToWorldPoint vs an internal call", "BM_CameraScreenToWorldPoint", "BM_InternalCall",
            "per touch per frame, engine body");
        PrintPerCall(reporter, "PlayerPrefs.GetInt vs native PlayerPrefs::GetInt", "BM_PlayerPrefsGetInt", "BM_PlayerPrefsGetIntNative",
            "key conversion and one internal call");
        PrintPerCall(reporter, "Collision2D for a callback, new objects, vs one bare Collision2D", "BM_CreateCollision2D/0",
            "BM_Collision2DObjectNew", "the object and a two-point array");
        PrintPerCall(reporter, "Collision2D for a callback, reused, vs one bare Collision2D", "BM_CreateCollision2D/1",
            "BM_Collision2DObjectNew", "0 allocations once the shared pair exists");
        PrintPerCall(reporter, "Renderer.sortingOrder set vs an internal call", "BM_RendererSetSortingOrder", "BM_InternalCall",
            "one internal call, 0 allocations");
        PrintPerCall(reporter, "SpriteRenderer.sprite set vs an internal call", "BM_SpriteRendererSetSprite", "BM_InternalCall",
            "one internal call, 0 allocations");
        PrintPerCall(reporter, "SpriteRenderer.color set vs an internal call", "BM_SetColor", "BM_InternalCall", "one internal call, 0 allocations");
        PrintPerCall(reporter, "Sprite.vertices vs an internal call", "BM_SpriteGetVertices", "BM_InternalCall", "a new 4-vertex array per call");
        PrintPerCall(reporter, "the mouse-event pass, one camera, vs an internal call", "BM_SendMouseEvents/1", "BM_InternalCall",
            "per frame, 0 allocations");
        PrintPerCall(reporter, "the mouse-event pass, four cameras, vs an internal call", "BM_SendMouseEvents/4", "BM_InternalCall",
            "per frame, 0 allocations");
        PrintUIRatios(reporter);
    });
    s_Routine.Release();
    s_ReaderClip.Release();
    s_ReaderBuffer.Release();
    keepDestroyed.Release();
    DestroyObjectHighLevel(filterObject);
    DestroyObjectHighLevel(source);
    DestroySingleObject(audio);
    DestroyObjectHighLevel(s_Root);
    DestroyObjectHighLevel(s_Plain);
    DestroyObjectHighLevel(rect);
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
