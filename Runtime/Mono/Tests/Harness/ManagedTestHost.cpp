#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>
#include "Kits/UIKit/UITouch.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/JSONSerialize/JsonTransferReader.h"
#include "Modules/JSONSerialize/JsonTransferWriter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Random.h"

namespace
{
LogCollector* s_TestLog = nullptr;
size_t s_TestLogDrained = 0;
std::vector<int32_t> s_Detached;
std::mutex s_ConsoleMutex;
std::string s_Console;

// The engine console of the running test, kept and still printed.
bool CaptureConsole(int, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_Console += text;
    return true;
}

// Test-only internal calls.

MonoArray* Log_Drain()
{
    MonoClass* entryClass = reinterpret_cast<MonoClass*>(ManagedTestClass("KestuTest", "LogEntry"));
    std::vector<LogCollector::Entry> entries;
    if (s_TestLog != nullptr)
    {
        entries = s_TestLog->Entries();
        entries.erase(entries.begin(), entries.begin() + std::min(s_TestLogDrained, entries.size()));
        s_TestLogDrained += entries.size();
    }
    MonoDomain* domain = mono_domain_get();
    MonoArray* result = mono_array_new(domain, entryClass, entries.size());
    MonoClassField* mode = mono_class_get_field_from_name(entryClass, "mode");
    MonoClassField* message = mono_class_get_field_from_name(entryClass, "message");
    MonoClassField* file = mono_class_get_field_from_name(entryClass, "file");
    MonoClassField* line = mono_class_get_field_from_name(entryClass, "line");
    MonoClassField* instanceID = mono_class_get_field_from_name(entryClass, "instanceID");
    MonoClassField* stackTrace = mono_class_get_field_from_name(entryClass, "stackTrace");
    MonoClassField* strippedStackTrace = mono_class_get_field_from_name(entryClass, "strippedStackTrace");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        MonoObject* entry = mono_object_new(domain, entryClass);
        mono_field_set_value(entry, mode, &entries[i].mode);
        mono_field_set_value(entry, message, reinterpret_cast<MonoObject*>(ScriptingStringNew(entries[i].message.c_str())));
        mono_field_set_value(entry, file, reinterpret_cast<MonoObject*>(ScriptingStringNew(entries[i].file.c_str())));
        mono_field_set_value(entry, line, &entries[i].line);
        mono_field_set_value(entry, instanceID, &entries[i].instanceID);
        mono_field_set_value(entry, stackTrace, reinterpret_cast<MonoObject*>(ScriptingStringNew(entries[i].stackTrace.c_str())));
        mono_field_set_value(entry, strippedStackTrace, reinterpret_cast<MonoObject*>(ScriptingStringNew(entries[i].strippedStackTrace.c_str())));
        mono_array_setref(result, i, entry);
    }
    return result;
}

MonoString* Log_TakeConsole()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(s_ConsoleMutex);
        text.swap(s_Console);
    }
    return reinterpret_cast<MonoString*>(ScriptingStringNew(text.c_str()));
}

void Engine_StepFrames(int32_t frames)
{
    StepManagedFrames(frames);
}

MonoObject* Engine_NewDetachedComponent()
{
    Transform* transform = ProduceObject<Transform>();
    transform->Reset();
    s_Detached.push_back(transform->GetInstanceID());
    return reinterpret_cast<MonoObject*>(GetOrCreateScriptingWrapper(transform));
}

// The seed hook of the random tests: the global generator's four words.
void Engine_SetRandomState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    Rand* random = GetGlobalRandom();
    random->x = x;
    random->y = y;
    random->z = z;
    random->w = w;
}

// Whether this build compiles the engine's assertions in (they log only then).
int32_t Engine_InstanceIDOf(MonoObject* object)
{
    return ScriptingObjectGetInstanceID(reinterpret_cast<ScriptingObjectPtr>(object));
}

uint8_t Engine_AssertsEnabled()
{
    return KESTU_ASSERTS_ENABLED ? 1 : 0;
}

// The player's memory warning, raised the way the platform layer raises it.
void Engine_RaiseLowMemory()
{
    NotifyPlayerLowMemory();
}

// How many hooks the engine's log hands every record to.
int32_t Log_ForwarderCount()
{
    return int32_t(GlobalCallbacks::Get().logMessage.GetNumRegistered());
}

// The project's 2D physics setting, which scripts only read.
void Engine_SetPhysics2DAutoSimulation(uint8_t on)
{
    GetPhysics2DSettings().m_AutoSimulation = on != 0;
}

// One direct touch at the screen position, moving, as this frame's only touch; a negative
// finger id publishes none.
void Engine_PublishTouch(int32_t fingerId, float x, float y)
{
    TouchRecord touch = {};
    touch.fingerId = fingerId;
    touch.positionX = touch.rawPositionX = x;
    touch.positionY = touch.rawPositionY = y;
    touch.phase = TouchRecord::kMoved;
    touch.type = TouchRecord::kDirect;
    touch.tapCount = 1;
    PublishFrameTouches(&touch, fingerId >= 0 ? 1 : 0);
}

int64_t Alloc_Count()
{
    return ManagedAllocationCount();
}

int64_t Calls_Count(ScriptingStringPtr method)
{
    return ManagedCallCount(ScriptingStringToUTF8(method).c_str());
}

int64_t Calls_OffMainThread(ScriptingStringPtr method)
{
    return ManagedCallCountOffMainThread(ScriptingStringToUTF8(method).c_str());
}

// Stands in for the controller playable of the animator, which is not built yet: only its type.
class ControllerPlayableStandIn : public Playable
{
public:
    ControllerPlayableStandIn() : Playable(kAnyOutputKind) {}
    ScriptingClassPtr GetScriptClass() const override { return GetAnimationScriptingClasses().animatorControllerPlayable; }
};

// A new playable in a graph of its own, by kind: 0 a clip, 1 a mixer, 2 a layer mixer, any
// other a controller. The graphs go after each test.
void Engine_NewPlayable(int32_t kind, HPlayable* handle)
{
    PlayableGraph* graph = PlayableGraph::Create("Managed test");
    Playable* playable = nullptr;
    switch (kind)
    {
        case 0: playable = graph->CreatePlayable<AnimationClipPlayable>(); break;
        case 1: playable = graph->CreatePlayable<AnimationMixerPlayable>(); break;
        case 2: playable = graph->CreatePlayable<AnimationLayerMixerPlayable>(); break;
        default: playable = graph->CreatePlayable<ControllerPlayableStandIn>(); break;
    }
    *handle = playable->GetOrCreateNode();
}

MonoArray* Fake_Calls()
{
    const std::vector<std::string> calls = TakeFakeCalls();
    MonoArray* result = mono_array_new(mono_domain_get(), mono_get_string_class(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
        mono_array_setref(result, i, reinterpret_cast<MonoObject*>(ScriptingStringNew(calls[i].c_str())));
    return result;
}

// Registered under its short name only: the runtime finds it after the full signature failed.
int32_t Binding_AddOne(int32_t value)
{
    return value + 1;
}

// Fingers on a view of the kit's stand-in window, handed to the platform touch table the way the
// shell's view hands them; a frame step settles and publishes them. The window lives on.
struct TestFingers
{
    static constexpr int32_t kCount = 10;
    kits::Ref<UIWindow> window;
    kits::Ref<UIView> view;
    kits::Ref<UITouch> touches[kCount];
    UITouch::State states[kCount];
    double now = 0.0;
};
TestFingers* s_Fingers = nullptr;

void Touches_Begin()
{
    if (s_Fingers == nullptr)
    {
        s_Fingers = new TestFingers();
        s_Fingers->window = kits::New<UIWindow>(CGRectMake(0, 0, 414, 896));
        s_Fingers->view = UIView::initWithFrame(CGRectMake(0, 0, 414, 896));
        s_Fingers->window->addSubview(s_Fingers->view.get());
    }
    ResetTouches();
    SetLegacyTouchTableEnabled(true);
}

// One event of finger 0 to 9 with the platform phase at the view point; ended and cancelled
// fingers leave the set of touches down.
void Touches_Finger(int32_t finger, int32_t phase, float x, float y)
{
    if (s_Fingers == nullptr || finger < 0 || finger >= TestFingers::kCount || phase < 0 || phase > 4)
        return;
    kits::Ref<UITouch>& touch = s_Fingers->touches[finger];
    UITouch::State& state = s_Fingers->states[finger];
    state.phase = UITouchPhase(phase);
    state.windowLocation = CGPointMake(x, y);
    state.timestamp = s_Fingers->now;
    if (phase == UITouchPhaseBegan || touch.get() == nullptr)
    {
        touch = kits::New<UITouch>();
        touch->begin(s_Fingers->window.get(), s_Fingers->view.get(), state);
    }
    else
        touch->update(state);
    UITouchSet all;
    for (const kits::Ref<UITouch>& down : s_Fingers->touches)
    {
        if (down.get() != nullptr)
            all.push_back(down.get());
    }
    AddTouchEvent({touch.get()}, all);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled)
        touch = kits::Ref<UITouch>();
}

void Touches_Frame()
{
    if (s_Fingers != nullptr)
        s_Fingers->now += 1.0 / 60.0;
    ProcessTouchesForFrame();
}

void Touches_End()
{
    ResetTouches();
    SetLegacyTouchTableEnabled(false);
    if (s_Fingers != nullptr)
    {
        for (kits::Ref<UITouch>& touch : s_Fingers->touches)
            touch = kits::Ref<UITouch>();
    }
}

// The engine object's hide flags, which scripts can only set; -1 for no object.
int32_t Engine_HideFlagsOf(MonoObject* object)
{
    Object* native = InstanceIDMapFind(ScriptingObjectGetInstanceID(reinterpret_cast<ScriptingObjectPtr>(object)));
    return native != nullptr ? int32_t(native->GetHideFlags()) : -1;
}

// The project's 2D setting of one shared Collision2D for every callback.
void Engine_SetPhysics2DReuseCollisionCallbacks(uint8_t on)
{
    GetPhysics2DSettings().m_ReuseCollisionCallbacks = on != 0;
}

GameObject* GameObjectOf(MonoObject* object)
{
    Object* native = InstanceIDMapFind(ScriptingObjectGetInstanceID(reinterpret_cast<ScriptingObjectPtr>(object)));
    return native != nullptr && native->Is<GameObject>() ? static_cast<GameObject*>(native) : nullptr;
}

// 2D scene pieces that scripts have no members for: a trigger circle of the radius on the game
// object (built into its body's shapes at once) and the game object's layer.
void Scene2D_AddTriggerCircle(MonoObject* gameObject, float radius)
{
    GameObject* native = GameObjectOf(gameObject);
    if (native == nullptr)
        return;
    CircleCollider2D* circle = static_cast<CircleCollider2D*>(AddComponent(*native, TypeOf<CircleCollider2D>()));
    if (circle == nullptr)
        return;
    circle->m_Radius = radius;
    circle->m_IsTrigger = true;
    circle->Recreate(nullptr);
}

void Scene2D_SetLayer(MonoObject* gameObject, int32_t layer)
{
    GameObject* native = GameObjectOf(gameObject);
    if (native != nullptr && layer >= 0 && layer < 32)
        native->SetLayer(uint32_t(layer));
}

// Camera settings scripts have no setters for.
void Cameras_SetOrthographic(ScriptingObjectPtr camera, uint8_t orthographic)
{
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
        native->SetOrthographic(orthographic != 0);
}

void Cameras_SetClipPlanes(ScriptingObjectPtr camera, float nearClip, float farClip)
{
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
    {
        native->SetNear(nearClip);
        native->SetFar(farClip);
    }
}

void Cameras_SetEventMask(ScriptingObjectPtr camera, int32_t mask)
{
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
        native->m_EventMask = uint32_t(mask);
}

// The camera's image effects, opaque list then final list: (kind, transforms-to-LDR, the
// component's index on its game object) for each.
ScriptingArrayPtr Cameras_ImageFilters(ScriptingObjectPtr camera)
{
    std::vector<int32_t> values;
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
    {
        const ImageFilters& filters = native->GetRenderLoop()->imageFilters;
        for (const dynamic_array<ImageFilter>* list : {&filters.GetOpaqueFilters(), &filters.GetFinalFilters()})
            for (const ImageFilter& filter : *list)
                {
                const GameObject* owner = filter.component != nullptr ? filter.component->GetGameObjectPtr() : nullptr;
                values.insert(values.end(), {filter.kind, filter.transformsToLDR ? 1 : 0, owner != nullptr ? owner->GetComponentIndex(filter.component) : -1});
            }
    }
    ScriptingClassPtr intClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32");
    ScriptingArrayPtr result = ScriptingArrayNew(intClass, 4, values.size());
    if (!values.empty())
        memcpy(ScriptingArrayElementPtr(result, 0, 4), values.data(), values.size() * sizeof(int32_t));
    return result;
}

// A video player's URL source, which scripts have no setter for.
void VideoHost_SetUrl(ScriptingObjectPtr player, ScriptingStringPtr url)
{
    if (VideoPlayer* native = ScriptingObjectToNative<VideoPlayer>(player))
    {
        native->m_DataSource = VideoPlayer::kSourceUrl;
        native->m_Url = ScriptingStringToUTF8(url).c_str();
    }
}

// The renderer scene as culling drives it: a camera's visible list of one or two renderers,
// the start of a frame, the will-render pass; a renderer's node.
int32_t RendererScenes_HandleOf(ScriptingObjectPtr renderer)
{
    const Renderer* native = ScriptingObjectToNative<Renderer>(renderer);
    return native != nullptr ? native->GetSceneHandle() : -1;
}

int32_t RendererScenes_MaterialCount(ScriptingObjectPtr renderer)
{
    const Renderer* native = ScriptingObjectToNative<Renderer>(renderer);
    return native != nullptr ? native->GetMaterialCount() : -1;
}

void RendererScenes_SetMaterialCount(ScriptingObjectPtr renderer, int32_t count)
{
    if (Renderer* native = ScriptingObjectToNative<Renderer>(renderer))
        native->SetMaterialCount(count);
}

// Null for an empty slot or one outside the renderer's.
ScriptingObjectPtr RendererScenes_MaterialAt(ScriptingObjectPtr renderer, int32_t index)
{
    const Renderer* native = ScriptingObjectToNative<Renderer>(renderer);
    const int32_t materialID = native != nullptr ? native->GetMaterialID(index) : 0;
    return materialID != 0 ? GetScriptingWrapperForInstanceID(materialID) : nullptr;
}

int32_t RendererScenes_NodeCount()
{
    return int32_t(GetRendererScene().GetNodeCount());
}

void RendererScenes_SeenByCamera(ScriptingObjectPtr first, ScriptingObjectPtr second)
{
    int32_t handles[2];
    size_t count = 0;
    for (ScriptingObjectPtr renderer : {first, second})
        if (const Renderer* native = ScriptingObjectToNative<Renderer>(renderer))
            handles[count++] = native->GetSceneHandle();
    GetRendererScene().NotifyVisibility(nullptr, 0, handles, count);
}

void RendererScenes_StartOfFrame()
{
    GetRendererScene().NotifyInvisible();
}

void RendererScenes_SendWillRenderObject(ScriptingObjectPtr renderer)
{
    BaseRenderer* native = ScriptingObjectToNative<Renderer>(renderer);
    if (native != nullptr)
        GetRendererScene().SendWillRenderObject(&native, 1);
}

// One camera's culling of the scene, as a camera's cull runs it, with the culling mask given.
void RendererScenes_CullWithCamera(ScriptingObjectPtr camera, int32_t cullingMask)
{
    Camera* native = ScriptingObjectToNative<Camera>(camera);
    if (native == nullptr)
        return;
    native->SetCullingMask(uint32_t(cullingMask));
    CullResults results;
    cullingtest::CullWithCamera(*native, results);
}

// Whether the renderer's node is marked for the will-render pass.
uint8_t RendererScenes_WillRenderObject(ScriptingObjectPtr renderer)
{
    const Renderer* native = ScriptingObjectToNative<Renderer>(renderer);
    if (native == nullptr || !native->IsInScene())
        return 0;
    return (GetRendererScene().GetNodes()[size_t(native->GetSceneHandle())].flags & SceneNode::kWillRenderObjectBit) != 0 ? 1 : 0;
}

void Cameras_SetDepth(ScriptingObjectPtr camera, float depth)
{
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
        native->m_Depth = depth;
}

void Engine_SetSortingLayers(MonoArray* names, MonoArray* uniqueIDs)
{
    if (names == nullptr || uniqueIDs == nullptr || mono_array_length(names) != mono_array_length(uniqueIDs))
        return;
    std::vector<std::string> layerNames;
    std::vector<uint32_t> layerIDs;
    for (uintptr_t i = 0; i < mono_array_length(names); ++i)
    {
        layerNames.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(mono_array_get(names, MonoString*, i))).c_str());
        layerIDs.push_back(uint32_t(mono_array_get(uniqueIDs, int32_t, i)));
    }
    SetManagedTestSortingLayers(layerNames, layerIDs);
}

void RegisterHostInternalCalls()
{
    ScriptingAddInternalCall("KestuTest.Binding::AddOne", reinterpret_cast<const void*>(&Binding_AddOne));
    ScriptingAddInternalCall("KestuTest.Log::Drain", reinterpret_cast<const void*>(&Log_Drain));
    ScriptingAddInternalCall("KestuTest.Log::TakeConsole", reinterpret_cast<const void*>(&Log_TakeConsole));
    ScriptingAddInternalCall("KestuTest.Engine::StepFrames", reinterpret_cast<const void*>(&Engine_StepFrames));
    ScriptingAddInternalCall("KestuTest.Engine::NewDetachedComponent", reinterpret_cast<const void*>(&Engine_NewDetachedComponent));
    ScriptingAddInternalCall("KestuTest.Engine::SetRandomState", reinterpret_cast<const void*>(&Engine_SetRandomState));
    ScriptingAddInternalCall("KestuTest.Engine::AssertsEnabled", reinterpret_cast<const void*>(&Engine_AssertsEnabled));
    ScriptingAddInternalCall("KestuTest.Engine::InstanceIDOf", reinterpret_cast<const void*>(&Engine_InstanceIDOf));
    ScriptingAddInternalCall("KestuTest.Engine::NewPlayable", reinterpret_cast<const void*>(&Engine_NewPlayable));
    ScriptingAddInternalCall("KestuTest.Engine::SetPhysics2DAutoSimulation", reinterpret_cast<const void*>(&Engine_SetPhysics2DAutoSimulation));
    ScriptingAddInternalCall("KestuTest.Engine::PublishTouch", reinterpret_cast<const void*>(&Engine_PublishTouch));
    ScriptingAddInternalCall("KestuTest.Alloc::Count", reinterpret_cast<const void*>(&Alloc_Count));
    ScriptingAddInternalCall("KestuTest.Calls::Count", reinterpret_cast<const void*>(&Calls_Count));
    ScriptingAddInternalCall("KestuTest.Calls::OffMainThread", reinterpret_cast<const void*>(&Calls_OffMainThread));
    ScriptingAddInternalCall("KestuTest.Engine::RaiseLowMemory", reinterpret_cast<const void*>(&Engine_RaiseLowMemory));
    ScriptingAddInternalCall("KestuTest.Log::ForwarderCount", reinterpret_cast<const void*>(&Log_ForwarderCount));
    ScriptingAddInternalCall("KestuTest.Fake::Calls", reinterpret_cast<const void*>(&Fake_Calls));
    ScriptingAddInternalCall("KestuTest.Touches::Begin", reinterpret_cast<const void*>(&Touches_Begin));
    ScriptingAddInternalCall("KestuTest.Touches::Finger", reinterpret_cast<const void*>(&Touches_Finger));
    ScriptingAddInternalCall("KestuTest.Touches::Frame", reinterpret_cast<const void*>(&Touches_Frame));
    ScriptingAddInternalCall("KestuTest.Touches::End", reinterpret_cast<const void*>(&Touches_End));
    ScriptingAddInternalCall("KestuTest.EngineObjects::HideFlagsOf", reinterpret_cast<const void*>(&Engine_HideFlagsOf));
    ScriptingAddInternalCall("KestuTest.Engine::SetPhysics2DReuseCollisionCallbacks", reinterpret_cast<const void*>(&Engine_SetPhysics2DReuseCollisionCallbacks));
    ScriptingAddInternalCall("KestuTest.Scene2D::AddTriggerCircle", reinterpret_cast<const void*>(&Scene2D_AddTriggerCircle));
    ScriptingAddInternalCall("KestuTest.Scene2D::SetLayer", reinterpret_cast<const void*>(&Scene2D_SetLayer));
    ScriptingAddInternalCall("KestuTest.Cameras::SetOrthographic", reinterpret_cast<const void*>(&Cameras_SetOrthographic));
    ScriptingAddInternalCall("KestuTest.Cameras::SetClipPlanes", reinterpret_cast<const void*>(&Cameras_SetClipPlanes));
    ScriptingAddInternalCall("KestuTest.Cameras::SetEventMask", reinterpret_cast<const void*>(&Cameras_SetEventMask));
    ScriptingAddInternalCall("KestuTest.RendererScenes::HandleOf", reinterpret_cast<const void*>(&RendererScenes_HandleOf));
    ScriptingAddInternalCall("KestuTest.RendererScenes::NodeCount", reinterpret_cast<const void*>(&RendererScenes_NodeCount));
    ScriptingAddInternalCall("KestuTest.RendererScenes::MaterialCount", reinterpret_cast<const void*>(&RendererScenes_MaterialCount));
    ScriptingAddInternalCall("KestuTest.RendererScenes::MaterialAt", reinterpret_cast<const void*>(&RendererScenes_MaterialAt));
    ScriptingAddInternalCall("KestuTest.RendererScenes::SetMaterialCount", reinterpret_cast<const void*>(&RendererScenes_SetMaterialCount));
    ScriptingAddInternalCall("KestuTest.RendererScenes::SeenByCamera", reinterpret_cast<const void*>(&RendererScenes_SeenByCamera));
    ScriptingAddInternalCall("KestuTest.RendererScenes::StartOfFrame", reinterpret_cast<const void*>(&RendererScenes_StartOfFrame));
    ScriptingAddInternalCall("KestuTest.RendererScenes::SendWillRenderObject", reinterpret_cast<const void*>(&RendererScenes_SendWillRenderObject));
    ScriptingAddInternalCall("KestuTest.RendererScenes::WillRenderObject", reinterpret_cast<const void*>(&RendererScenes_WillRenderObject));
    ScriptingAddInternalCall("KestuTest.RendererScenes::CullWithCamera", reinterpret_cast<const void*>(&RendererScenes_CullWithCamera));
    ScriptingAddInternalCall("KestuTest.Cameras::SetDepth", reinterpret_cast<const void*>(&Cameras_SetDepth));
    ScriptingAddInternalCall("KestuTest.Cameras::ImageFilters", reinterpret_cast<const void*>(&Cameras_ImageFilters));
    ScriptingAddInternalCall("KestuTest.Engine::SetSortingLayers", reinterpret_cast<const void*>(&Engine_SetSortingLayers));
    ScriptingAddInternalCall("KestuTest.VideoHost::SetUrl", reinterpret_cast<const void*>(&VideoHost_SetUrl));
}

// The assets and records the animator and audio tests drive, destroyed after the test like
// detached components.

// An animator controller with the parameters the game's animators use: the trigger "Jump", the
// bool "Grounded" (default true) and the float "Speed" (default 0.5), in that order.
MonoObject* Engine_NewAnimatorController()
{
    using namespace sorvel;
    AnimatorController* controller = ProduceObject<AnimatorController>();
    RuntimeBaseAllocator& chain = controller->GetConstantAllocatorForBuilding();
    const struct
    {
        const char* name;
        uint32_t type;
        uint32_t index;
    } parameters[] = {{"Jump", kTriggerValueType, 0}, {"Grounded", kBoolValueType, 1}, {"Speed", kFloatValueType, 0}};
    ControllerConstant* constant = NewRuntimeRecord<ControllerConstant>(&chain);
    ValueArrayConstant* values = NewRuntimeRecord<ValueArrayConstant>(&chain);
    ValueConstant* entries = NewRuntimeRecordArray<ValueConstant>(&chain, 3);
    AnimatorController::NameTable names(MemLabelIdentifier::Animation);
    for (uint32_t i = 0; i < 3; ++i)
    {
        entries[i] = ValueConstant{CRC32OfText(parameters[i].name), parameters[i].type, parameters[i].index};
        ControllerNameEntry& name = names.push_back();
        name.first = entries[i].m_ID;
        name.second = parameters[i].name;
    }
    values->m_ValueArray.Set(entries);
    values->m_Count = 3;
    constant->m_Values.Set(values);
    ValueArray* defaults = CreateValueArray(*values, chain);
    defaults->m_BoolValues[1] = true;
    defaults->m_FloatValues[0] = 0.5f;
    constant->m_DefaultValues.Set(defaults);
    controller->SetBuiltController(constant, 0);
    controller->SetNameTable(std::move(names));
    s_Detached.push_back(controller->GetInstanceID());
    return reinterpret_cast<MonoObject*>(GetOrCreateScriptingWrapper(controller));
}

MonoObject* Engine_NewAudioMixer()
{
    AudioMixer* mixer = ProduceObject<AudioMixer>();
    s_Detached.push_back(mixer->GetInstanceID());
    return reinterpret_cast<MonoObject*>(GetOrCreateScriptingWrapper(mixer));
}

// Writes an extension property record of an audio source or listener.
void Engine_WriteExtensionProperty(MonoObject* component, uint32_t extensionName, uint32_t propertyName, float value)
{
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(reinterpret_cast<ScriptingObjectPtr>(component)));
    if (AudioSource* source = dynamic_cast<AudioSource*>(native))
        source->GetExtensionProperties().Write(extensionName, propertyName, value);
    else if (AudioListener* listener = dynamic_cast<AudioListener*>(native))
        listener->GetExtensionProperties().Write(extensionName, propertyName, value);
}

// One native sample provider at a time (stereo, 8000 Hz), gone with the test.
AudioSampleProvider::Reference s_SampleProvider;

void ResetSampleProvider()
{
    if (s_SampleProvider)
        AudioSampleProvider::Destroy(s_SampleProvider->GetId());
    s_SampleProvider.Reset();
}

// Linked to provider the way the native side links the objects it hands to scripts.
uint32_t Engine_NewSampleProvider(MonoObject* provider)
{
    ResetSampleProvider();
    AudioSampleProvider::Lookup(AudioSampleProvider::Create(2, 8000), s_SampleProvider);
    s_SampleProvider->SetScriptingPtr(reinterpret_cast<ScriptingObjectPtr>(provider));
    return s_SampleProvider->GetId();
}

// The managed object the live provider is linked to, or null.
MonoObject* Engine_SampleProviderObject()
{
    return s_SampleProvider ? reinterpret_cast<MonoObject*>(s_SampleProvider->GetScriptingPtr()) : nullptr;
}

// Queues frameCount silent frames on the test's provider, on a thread of its own as a video
// decoder would; the frames queued.
uint32_t Engine_QueueSampleFramesOnThread(uint32_t frameCount)
{
    if (!s_SampleProvider)
        return 0;
    std::vector<float> samples(size_t(frameCount) * s_SampleProvider->GetChannelCount(), 0.0f);
    uint32_t queued = 0;
    std::thread producer([&] { queued = s_SampleProvider->QueueSampleFrames(samples.data(), frameCount); });
    producer.join();
    return queued;
}

void RegisterAnimatorAndAudioHostCalls()
{
    ScriptingAddInternalCall("KestuTest.AnimatorHost::NewAnimatorController", reinterpret_cast<const void*>(&Engine_NewAnimatorController));
    ScriptingAddInternalCall("KestuTest.AudioHost::NewAudioMixer", reinterpret_cast<const void*>(&Engine_NewAudioMixer));
    ScriptingAddInternalCall("KestuTest.AudioHost::WriteExtensionProperty", reinterpret_cast<const void*>(&Engine_WriteExtensionProperty));
    ScriptingAddInternalCall("KestuTest.AudioHost::NewSampleProvider", reinterpret_cast<const void*>(&Engine_NewSampleProvider));
    ScriptingAddInternalCall("KestuTest.AudioHost::SampleProviderObject", reinterpret_cast<const void*>(&Engine_SampleProviderObject));
    ScriptingAddInternalCall("KestuTest.AudioHost::QueueSampleFramesOnThread", reinterpret_cast<const void*>(&Engine_QueueSampleFramesOnThread));
}

std::set<int32_t> GameObjectIDs()
{
    dynamic_array<int32_t, 0> ids(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<GameObject>(), ids, false);
    return std::set<int32_t>(ids.begin(), ids.end());
}

// What a test leaves: its new root game objects (with their children) and detached components.
void DestroyLeftovers(const std::set<int32_t>& before)
{
    for (int32_t id : GameObjectIDs())
    {
        GameObject* gameObject = static_cast<GameObject*>(InstanceIDMapFind(id));
        if (before.count(id) != 0 || gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(gameObject);
    }
    for (int32_t id : s_Detached)
    {
        if (Object* object = InstanceIDMapFind(id))
            DestroySingleObject(object);
    }
    s_Detached.clear();
    ResetSampleProvider();
    GetDirectorManager().DestroyAllGraphs();
}

// The tests this process has started, the running one included.
int32_t s_TestsStarted = 0;

class TestStartCounter : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override { ++s_TestsStarted; }
};

// Whether the C# test runs as the first test of its process (InFreshProcess).
bool NeedsFreshProcess(const std::string& name)
{
    ScriptingInvocation ask(ScriptingClassGetMethod(ManagedTestClass("KestuTest", "Runner"), "InFreshProcess", 1));
    ask.Arguments().AddString(name.c_str());
    ScriptingExceptionPtr exception = nullptr;
    return ask.InvokeReturningBool(&exception) && exception == nullptr;
}

class ManagedTest : public testing::Test
{
public:
    explicit ManagedTest(std::string name)
        : m_Name(std::move(name))
    {
    }

    void TestBody() override
    {
        if (s_TestsStarted > 1 && NeedsFreshProcess(m_Name))
        {
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            const std::string failure = RunTestInChildProcess(std::string(test->test_suite_name()) + "." + test->name());
            if (!failure.empty())
                ADD_FAILURE() << failure;
            return;
        }
        const std::string failure = RunManagedTestBody([this]() -> std::string {
            ScriptingInvocation run(ScriptingClassGetMethod(ManagedTestClass("KestuTest", "Runner"), "Run", 1));
            run.Arguments().AddString(m_Name.c_str());
            ScriptingExceptionPtr exception = nullptr;
            ScriptingObjectPtr result = run.Invoke(&exception);
            if (exception != nullptr)
                return "the test runner raised an exception";
            return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
        });
        if (!failure.empty())
            ADD_FAILURE() << failure;
    }

private:
    std::string m_Name;
};

bool RegisterManagedTests()
{
    // A process given one test's full name (each test's own CTest test) registers that test
    // alone: the whole list walks every method of the assembly.
    const std::string filter = testing::GTEST_FLAG(filter);
    const bool single = !testing::GTEST_FLAG(list_tests) && filter.find('.') != std::string::npos && filter.find_first_of("*?:-") == std::string::npos;
    ScriptingInvocation list(ScriptingClassGetMethod(ManagedTestClass("KestuTest", "Runner"), single ? "Named" : "List", single ? 1 : 0));
    if (single)
        list.Arguments().AddString(filter.c_str());
    ScriptingExceptionPtr exception = nullptr;
    MonoArray* names = reinterpret_cast<MonoArray*>(list.Invoke(&exception));
    if (exception != nullptr || names == nullptr)
        return false;
    for (uintptr_t i = 0; i < mono_array_length(names); ++i)
    {
        const std::string name = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(mono_array_get(names, MonoString*, i))).c_str();
        const size_t dot = name.find('.');
        const std::string fixture = name.substr(0, dot);
        const std::string test = name.substr(dot + 1);
        testing::RegisterTest(fixture.c_str(), test.c_str(), nullptr, nullptr, kManagedTestAssemblyName, 0,
            [name]() -> testing::Test* { return new ManagedTest(name); });
    }
    return true;
}

// The JSON form of a manager's settings, and the settings read back from one.
template<class T>
std::string SettingsText(T& manager)
{
    JsonTransferWriter writer;
    manager.Transfer(writer);
    basic_string text(MemLabelIdentifier::TempAlloc);
    writer.OutputToString(text);
    return text.c_str();
}

template<class T>
void ReadSettingsText(T& manager, std::string text)
{
    JsonTransferReader reader(text.data(), kNoTransferFlags, text.size());
    manager.Transfer(reader);
}

// A manager's settings as its layout transfer writes them, read back into it after each test.
class SettingsSnapshot
{
public:
    void Take(Object& manager)
    {
        m_Stream = std::make_unique<BlockMemoryCacheWriter>(MemLabelIdentifier::Manager);
        LayoutBinaryWriter writer;
        writer.BeginWriting(*m_Stream);
        writer.TransferObject(manager);
        writer.CompleteWriting();
    }

    void Restore(Object& manager) const
    {
        if (m_Stream == nullptr)
            return;
        MemoryCacherReadBlocks blocks(m_Stream->GetBlocks(), m_Stream->GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
        LayoutBinaryReader reader;
        reader.SetMemLabel(manager.GetMemoryLabel());
        reader.BeginReading(blocks, 0, m_Stream->GetFileLength());
        reader.TransferObject(manager);
        reader.EndReading();
    }

private:
    std::unique_ptr<BlockMemoryCacheWriter> m_Stream;
};

// What the host's tests may change of the process and every test finds as the host started:
// the active scene (any other scene goes), the 2D physics settings, the tags, layers and
// sorting layers, the screen, and the virtual clock with the engine's time at 0 (times grow
// no larger than one test makes them, as floats keep their precision there).
struct HostStartState
{
    int32_t scene = 0;
    SettingsSnapshot physics2D;
    SettingsSnapshot tags;
};
HostStartState s_HostStart;
constexpr int32_t kScreenWidth = 1000;
constexpr int32_t kScreenHeight = 500;

void TakeHostStartState()
{
    Scene* active = GetRuntimeSceneManager().GetActiveScene();
    s_HostStart.scene = active != nullptr ? active->GetHandle() : 0;
    s_HostStart.physics2D.Take(GetPhysics2DSettings());
    s_HostStart.tags.Take(GetTagManager());
}

void RestoreHostStartState()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* start = scenes.GetSceneByHandle(s_HostStart.scene);
    if (start != nullptr && scenes.GetActiveScene() != start)
        scenes.SetActiveScene(start);
    for (size_t i = scenes.GetSceneCount(); i-- > 0;)
    {
        Scene* scene = scenes.GetSceneAt(i);
        if (scene != start && scene->GetLoadState() == kSceneLoaded)
            scenes.UnloadScene(scene, 0);
    }
    Physics2DSettings& physics = GetPhysics2DSettings();
    s_HostStart.physics2D.Restore(physics);
    physics.PostLoad(kPostLoadModeDefault);
    s_HostStart.tags.Restore(GetTagManager());
    SetScreenSize(kScreenWidth, kScreenHeight);
    ResetManagedClock();
}

// Added from static initialisers, so made on first use.
std::vector<ManagedTestHostExtension>& HostExtensions()
{
    static std::vector<ManagedTestHostExtension> extensions;
    return extensions;
}
}

std::string RunTestInChildProcess(const std::string& testName)
{
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls. The child writes no test report of its own.
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + testName};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        if (std::strncmp(*entry, "GTEST_OUTPUT=", 13) != 0 && std::strncmp(*entry, "XML_OUTPUT_FILE=", 16) != 0)
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return "No pipe for the test's own process: " + std::string(std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        // Gone with this process, should it be killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(output[1]);
    if (child < 0)
    {
        close(output[0]);
        return "The test's own process could not be started: " + std::string(std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(output[0], buffer, sizeof(buffer));
        if (got > 0)
            text.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::printf("--- %s in a process of its own:\n%s--- end of %s\n", testName.c_str(), text.c_str(), testName.c_str());
    std::fflush(stdout);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos)
        return "";
    char ending[96];
    if (WIFSIGNALED(status))
        std::snprintf(ending, sizeof(ending), "was ended by signal %d", WTERMSIG(status));
    else
        std::snprintf(ending, sizeof(ending), "exited with %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return "The test failed in a process of its own, which " + std::string(ending) + " (its output is above)";
}

bool AddManagedTestHostExtension(const ManagedTestHostExtension& extension)
{
    HostExtensions().push_back(extension);
    return true;
}

std::string RunManagedTestBody(const std::function<std::string()>& body)
{
    const std::set<int32_t> before = GameObjectIDs();
    TakeFakeCalls();
    std::string failure;
    {
        // Messages logged once may be logged again by the next test, as in a process of its own.
        LogCollector log(LogCollector::kForgetLoggedOnce);
        s_TestLog = &log;
        s_TestLogDrained = 0;
        Log_TakeConsole();
        SetConsoleHook(&CaptureConsole);
        failure = body();
        s_TestLog = nullptr;
        SetConsoleHook(nullptr);
    }
    DestroyLeftovers(before);
    RestoreHostStartState();
    for (const ManagedTestHostExtension& extension : HostExtensions())
    {
        if (extension.afterTest != nullptr)
            extension.afterTest();
    }
    return failure;
}

std::vector<LogCollector::Entry> ManagedTestLogEntries()
{
    return s_TestLog != nullptr ? s_TestLog->Entries() : std::vector<LogCollector::Entry>();
}

bool StartManagedTestHost()
{
    const auto registerCalls = [] {
        RegisterHostInternalCalls();
        RegisterAnimatorAndAudioHostCalls();
        RegisterManagedFakes();
        for (const ManagedTestHostExtension& extension : HostExtensions())
        {
            if (extension.registerCalls != nullptr)
                extension.registerCalls();
        }
    };
    // Script assemblies the tests use beside their own (their behaviours are cloned and loaded
    // like those of the test assembly).
#ifdef KESTU_MANAGED_TEST_SCRIPT_ASSEMBLIES
    const bool started = StartManagedEngine({KESTU_MANAGED_TEST_SCRIPT_ASSEMBLIES, kManagedTestAssemblyName}, registerCalls);
#else
    const bool started = StartManagedEngine({kManagedTestAssemblyName}, registerCalls);
#endif
    testing::UnitTest::GetInstance()->listeners().Append(new TestStartCounter());
    if (!started || ManagedTestClass("KestuTest", "Runner") == nullptr || !RegisterManagedTests())
        return false;
    // The screen the tests' cameras cover.
    SetScreenSize(kScreenWidth, kScreenHeight);
    for (const ManagedTestHostExtension& extension : HostExtensions())
    {
        if (extension.registerTests != nullptr && !extension.registerTests())
            return false;
    }
    TakeHostStartState();
    ClearLogMessageOnceSet();
    return true;
}

void StopManagedTestHost()
{
    // The snapshots go while the engine's memory manager is still there.
    s_HostStart = HostStartState();
    StopManagedEngine();
}

// The sorting layers after "Default", in order, with their unique IDs: the tag manager reads its
// own JSON form back with the list replaced (the list is its last member), so tags and layers
// stay as they are.
void SetManagedTestSortingLayers(const std::vector<std::string>& names, const std::vector<uint32_t>& uniqueIDs)
{
    if (names.size() != uniqueIDs.size())
        return;
    dynamic_array<SortingLayerEntry> layers(MemLabelIdentifier::TempAlloc);
    SortingLayerEntry& defaultLayer = layers.push_back();
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    for (size_t i = 0; i < names.size(); ++i)
    {
        SortingLayerEntry& layer = layers.push_back();
        layer.name = names[i].c_str();
        layer.uniqueID = uniqueIDs[i];
    }
    TagManager& manager = GetTagManager();
    const std::string current = SettingsText(manager);
    basic_string replaced(MemLabelIdentifier::TempAlloc);
    {
        JsonTransferWriter writer;
        writer.Transfer(layers, "m_SortingLayers");
        writer.OutputToString(replaced);
    }
    const size_t list = current.find("\"m_SortingLayers\":");
    if (list == std::string::npos)
        return;
    ReadSettingsText(manager, current.substr(0, list) + (replaced.c_str() + 1));
}

ScriptingClassPtr ManagedTestClass(const char* nameSpace, const char* name)
{
    return FindScriptingClass(kManagedTestAssemblyName, nameSpace, name);
}
