// The transform, time, application, log, value-utility and system internal calls, reached from C# as scripts reach them.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdint>
#include <vector>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Random.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"

namespace
{
ManagedTestAssembly s_ScriptBodyFixtures("KestuTests.Mono.dll");

ScriptingClassPtr ScriptBodyClass()
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Core", "ScriptBodyFixtures");
}

ScriptingObjectPtr CallScriptBody(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(ScriptBodyClass(), method, -1));
    for (ScriptingObjectPtr object : objects)
        invocation.Arguments().AddObject(object);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string CallScriptBodyString(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallScriptBody(method, objects))).c_str();
}

GameObject* MakeBodyGameObject(const char* name, const char* transformClass = "Transform")
{
    const char* const components[] = {transformClass, nullptr};
    return CreateGameObjectWithComponents(name, components);
}

ScriptingObjectPtr BodyTransformWrapper(GameObject* gameObject)
{
    return GetOrCreateScriptingWrapper(gameObject->QueryTransform());
}

}

TEST(CoreModuleBodies, TransformsFromScripts)
{
    GameObject* parent = MakeBodyGameObject("parent");
    GameObject* child = MakeBodyGameObject("child");
    child->QueryTransform()->SetParent(parent->QueryTransform());
    const std::string expected =
        "world:(12,4,6);lossy:(2,2,2);count:1;first:True;root:True;parent:True;"
        "GetChild(count):KestuEngine.KestuException:Transform child out of bounds;"
        "GetChild(-1):KestuEngine.KestuException:Transform child out of bounds;"
        "self:True;up:True;down:False;IsChildOf(null):System.ArgumentNullException:parent;"
        "point:(12,0,0);inverse:(1,0,0);direction:(0,1,0);matrix:(12,2,2):(1,1,1);"
        // Detached with the world position kept; re-parented with the local values kept.
        "detached:(12,4,6):True;local kept:(12,4,6):(34,8,12);"
        "rotated:(-8,24,12):0.71:0.71;back:(24,8,12);";
    EXPECT_EQ(expected, CallScriptBodyString("TransformCalls", {BodyTransformWrapper(parent), BodyTransformWrapper(child)}));

    // A destroyed receiver raises before its argument is looked at.
    ScriptingGCHandle keep;
    keep.AcquireStrong(BodyTransformWrapper(child));
    DestroyObjectHighLevel(parent);
    EXPECT_EQ("position:System.NullReferenceException:;GetChild:System.NullReferenceException:;IsChildOf:System.NullReferenceException:;",
        CallScriptBodyString("CallsOnDestroyedTransform", {keep.Resolve()}));
}

TEST(CoreModuleBodies, RectTransformsFromScripts)
{
    GameObject* parent = MakeBodyGameObject("canvas", "RectTransform");
    GameObject* child = MakeBodyGameObject("panel", "RectTransform");
    child->QueryTransform()->SetParent(parent->QueryTransform());
    static_cast<UI::RectTransform*>(parent->QueryTransform())->SetSizeDelta(Vector2f(100, 100));
    EXPECT_EQ("min:(0.5,0.5);max:(0.5,0.5);pivot:(0,0);size:(40,20);anchored:(3,4);rect:0,0,40,20",
        CallScriptBodyString("RectCalls", {BodyTransformWrapper(child)}));
    DestroyObjectHighLevel(parent);
}

TEST(CoreModuleBodies, TimeAndApplicationFromScripts)
{
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    InputManager* input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    time->SetTimeScale(2.0f);
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ("fixed:0.02;frames:0;time:0;delta:0.02;unscaled:0:0.02;fixedTime:0;realtime:True;", CallScriptBodyString("TimeCalls"));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Time.timeScale is out of range. The value cannot be less than 0.0", log.Entries()[0].message);
        EXPECT_EQ(2.0f, time->GetTimeScale());
    }
    EXPECT_EQ("rate:-1:30;platform:8;", CallScriptBodyString("ApplicationCalls"));
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_EQ(3, input->GetExitCode());

    SetManagerPtrInContext(kInputManager, nullptr);
    DestroySingleObject(input);
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST(CoreModuleBodies, ScriptLogCallsMakeTheirRecords)
{
    GameObject* context = MakeBodyGameObject("context");
    LogCollector log(LogCollector::kQuietConsole);
    CallScriptBody("LogTexts", {BodyTransformWrapper(context)});
    typedef void (*InternalLogBody)(int32_t, ScriptingStringPtr, ScriptingObjectPtr);
    const auto internalLog = reinterpret_cast<InternalLogBody>(FindScriptingInternalCall("KestuEngine.DebugLogHandler::Internal_Log"));
    internalLog(7, ScriptingStringNew("seven"), nullptr);
    internalLog(-1, ScriptingStringNew("negative"), nullptr);

    struct Expected
    {
        const char* message;
        int32_t mode;
        int32_t instanceID;
    };
    const Expected expected[] = {{"hello", 0x4400, 0}, {"with context", 0x4400, context->QueryTransform()->GetInstanceID()},
        {"error", 0x4100, 0}, {"seven", 0x204000, 0}, {"negative", 0x204000, 0}};
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(std::size(expected), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(expected[i].message);
        EXPECT_EQ(expected[i].message, entries[i].message);
        EXPECT_EQ(expected[i].mode, entries[i].mode);
        EXPECT_EQ(expected[i].instanceID, entries[i].instanceID);
        EXPECT_EQ("./Runtime/Export/Debug.bindings", entries[i].file);
        EXPECT_EQ(45, entries[i].line);
    }
    DestroyObjectHighLevel(context);
}

namespace
{
std::string s_ScriptBodyConsole;

bool ScriptBodyConsoleHook(int, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    s_ScriptBodyConsole += text;
    return true;
}
}

TEST(CoreModuleBodies, LogRecordsReachScriptListenersOnce)
{
    auto& callbacks = GlobalCallbacks::Get().logMessage;
    const uint32_t before = callbacks.GetNumRegistered();
    // Two listeners ask for the forwarder twice; it is registered once.
    CallScriptBody("Listen");
    EXPECT_EQ(before + 1, callbacks.GetNumRegistered());

    DebugStringToFile("native line", kLogModeLog, __FILE__, __LINE__);
    EXPECT_EQ("native line:Log;", CallScriptBodyString("TakeHeard"));

    // A throwing handler gets the record once; its exception is printed but not forwarded.
    CallScriptBody("ThrowWhenHearing");
    s_ScriptBodyConsole.clear();
    SetConsoleHook(&ScriptBodyConsoleHook);
    DebugStringToFile("second", kLogModeScriptingWarning, __FILE__, __LINE__);
    SetConsoleHook(nullptr);
    EXPECT_EQ("second:Warning;", CallScriptBodyString("TakeHeard"));
    EXPECT_NE(std::string::npos, s_ScriptBodyConsole.find("handler failed")) << s_ScriptBodyConsole;

    CallScriptBody("StopListening");
    typedef void (*DefinedBody)(MonoBoolean);
    reinterpret_cast<DefinedBody>(FindScriptingInternalCall("KestuEngine.Application::SetLogCallbackDefined"))(0);
    DebugStringToFile("after", kLogModeLog, __FILE__, __LINE__);
    EXPECT_EQ("", CallScriptBodyString("TakeHeard"));

    // The log writer prints the text as it is, with no record.
    LogCollector log(LogCollector::kShowConsole);
    s_ScriptBodyConsole.clear();
    SetConsoleHook(&ScriptBodyConsoleHook);
    typedef void (*WriterBody)(ScriptingStringPtr);
    reinterpret_cast<WriterBody>(FindScriptingInternalCall("KestuEngine.KestuLogWriter::WriteStringToKestuLogImpl"))(ScriptingStringNew("100% raw"));
    SetConsoleHook(nullptr);
    EXPECT_EQ("100% raw", s_ScriptBodyConsole);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(CoreModuleBodies, ScenesFromScripts)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* previousActive = scenes.GetActiveScene();
    Scene* loading = scenes.CreateEmptyScene();
    loading->SetName("Level1");
    loading->SetLoadState(kSceneLoading);
    Scene* target = scenes.CreateEmptyScene();
    target->SetLoadState(kSceneLoaded);
    GameObject* root = MakeBodyGameObject("root");
    GameObject* child = MakeBodyGameObject("child");
    child->QueryTransform()->SetParent(root->QueryTransform());

    const std::string expected =
        "loading:Level1:False:True:-1;byName:True;none:False:True:True:False:-1;"
        "GetSceneAt(count):System.IndexOutOfRangeException:Scene index \"" + std::to_string(scenes.GetSceneCount()) + "\" is out of range.;"
        "GetSceneAt(-1):System.IndexOutOfRangeException:Scene index \"-1\" is out of range.;"
        "SetActiveScene(loading):System.ArgumentException:SceneManager.SetActiveScene failed; scene 'Level1' is not loaded and therefore cannot be set active;"
        "SetActiveScene(none):System.ArgumentException:SceneManager.SetActiveScene failed; invalid scene;"
        "GetSceneByBuildIndex:System.ArgumentException:GetSceneByBuildIndex: Invalid build index: 0\n"
        "To add a scene to the build settings use the menu File->Build Settings...;"
        "path(-1):True;Move(null):System.ArgumentNullException:go;Move(none):System.ArgumentException:Destination scene is not valid;"
        "Move(child):System.ArgumentException:Gameobject is not a root in a scene;Move(root):none;moved:True:True;Move again:none;"
        "active:True:True;Unload(none):System.ArgumentException:Scene to unload is invalid;";
    ScriptingInvocation invocation(
        ScriptingClassGetMethod(FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Core", "SceneBodyFixtures"), "SceneCalls", -1));
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(root));
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(child));
    invocation.Arguments().AddInt(loading->GetHandle());
    invocation.Arguments().AddInt(target->GetHandle());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(expected, ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str());
    EXPECT_EQ(target, root->QueryTransform()->GetRootScene());
    EXPECT_EQ(1u, target->GetRoots().size());

    DestroyObjectHighLevel(root);
    scenes.SetActiveScene(previousActive);
    scenes.RemoveScene(loading);
    scenes.RemoveScene(target);
}

TEST(CoreModuleBodies, InputFromScripts)
{
    InputManager* input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    input->SetKeyState(669, true);
    input->SetKeyState(32, true);
    input->SetKeyState(324, true);
    input->SetMousePosition(Vector2f(7, 8));
    input->SetCompositionString("kana");
    TouchRecord touches[2] = {};
    touches[1].fingerId = 4;
    touches[1].positionX = 1.5f;
    touches[1].tapCount = 2;
    touches[1].azimuthAngle = 0.25f;
    PublishFrameTouches(touches, 2);

    const std::string expected =
        "key0:False;key669:True;key32:True:True;"
        "GetKey(670):System.ArgumentException:Invalid KeyCode enum.;GetKey(-1):System.ArgumentException:Invalid KeyCode enum.;"
        "GetKeyDown(670):System.ArgumentException:Invalid KeyCode enum.;mouse1:True:True:False;"
        "GetMouseButton(7):System.ArgumentException:Invalid mouse button index.;"
        "GetMouseButton(-1):System.ArgumentException:Invalid mouse button index.;"
        "axis:0:False;touches:2:True:False;touch:4:1.5:2:0.25;GetTouch(count):System.ArgumentException:Index out of bounds.;"
        "ime:2:(5,6):kana;mouse:(7,8,0):(0,0);";
    EXPECT_EQ(expected, CallScriptBodyString("InputCalls"));

    ResetTouches();
    SetManagerPtrInContext(kInputManager, nullptr);
    DestroySingleObject(input);
}

TEST(CoreModuleBodies, ScreenFromScripts)
{
    ScreenManager& screen = GetScreenManager();
    const ScreenResolution resolution = screen.GetCurrentResolution();
    char expected[256];
    snprintf(expected, sizeof(expected), "%dx%d;%dx%d@%d;dpi:%g;mode:%d;lock:%d", screen.GetWidth(), screen.GetHeight(), resolution.width,
        resolution.height, resolution.refreshRate, screen.GetDPI(), screen.GetFullscreenMode(), screen.GetCursorLockState());
    EXPECT_EQ(expected, CallScriptBodyString("ScreenCalls"));
}

namespace
{
ScriptingObjectPtr CallValueBody(const char* method, ScriptingStringPtr text = nullptr, bool passText = false)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Core", "ValueBodyFixtures"), method, -1));
    if (passText)
        invocation.Arguments().AddManagedString(text);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string CallValueBodyString(const char* method)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallValueBody(method))).c_str();
}

uint32_t ValuePropertyName(const char* utf8)
{
    ScriptingObjectPtr boxed = CallValueBody("PropertyNameOf", utf8 != nullptr ? ScriptingStringNew(utf8) : nullptr, true);
    return *static_cast<uint32_t*>(ScriptingObjectUnbox(boxed));
}
}

TEST(CoreModuleBodies, ValueUtilitiesFromScripts)
{
    TagManager* created = nullptr;
    if (GetTagManagerPtr() == nullptr)
    {
        created = ProduceObject<TagManager>();
        created->Reset();
        SetManagerPtrInContext(kTagManager, created);
    }
    const struct
    {
        const char* method;
        const char* expected;
    } cases[] = {
        {"OffsetCalls", "offset:1,2,3,4;sums:3,7;added:(9,7,103,57);"
                        "left:System.ArgumentNullException:_kestu_self;set_top:System.ArgumentNullException:_kestu_self;"},
        // A zero (or shorter than 1e-6) axis gives the identity; the inverse is only the conjugate.
        {"QuaternionCalls", "zeroAxis:(0,0,0,1);tinyAxis:(0,0,0,1);axis2:(0,0,1,0);inverse:(-1,-2,-3,4);euler:(0,0,0.7071,0.7071);"},
        {"RandomCalls", "floats:True;ints:True;reversed:True;same:5:1.5;"},
        {"LayerCalls", "layers:0:-1;sorting:0:0;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CallValueBodyString(c.method)) << c.method;
    if (created != nullptr)
    {
        SetManagerPtrInContext(kTagManager, nullptr);
        DestroySingleObject(created);
    }
}

TEST(CoreModuleBodies, PropertyNamesAreTheCrc32OfTheirText)
{
    EXPECT_EQ(0x352441C2u, ValuePropertyName("abc"));
    EXPECT_EQ(0u, ValuePropertyName(nullptr));
    // Text beyond ASCII is hashed as its UTF-8 bytes.
    const char text[] = "caf\xC3\xA9";
    EXPECT_EQ(CRC32End(CRC32Update(CRC32Begin(), text, sizeof(text) - 1)), ValuePropertyName(text));
}

TEST(CoreModuleBodies, RandomRangesFollowTheGenerator)
{
    Rand state(42);
    Rand copy = state;
    const float f = float(copy.Get() & 0x7FFFFF) * (1.0f / 8388607.0f);
    EXPECT_EQ(f * 2.0f + (1.0f - f) * 8.0f, RandomRangeFloat(state, 2.0f, 8.0f));
    // Integers over the full range do not overflow.
    for (int i = 0; i < 100; ++i)
    {
        const int32_t wide = state.RangeInt(INT32_MIN, INT32_MAX);
        EXPECT_LT(wide, INT32_MAX);
        const int32_t reversed = state.RangeInt(10, -10);
        EXPECT_GT(reversed, -10);
        EXPECT_LE(reversed, 10);
    }
}

TEST(CoreModuleBodies, GradientKeysFromScripts)
{
    LogCollector log(LogCollector::kQuietConsole);
    const std::string expected =
        "default:(1,1,1,1@0)(1,1,1,1@1)(1@0)(1@1);"
        // Colour keys read back opaque and sorted; a single alpha key is completed to two.
        "set:(1,0,0,1@0.25)(0,0.5,1,1@0.75)(0.5@0)(0.5@1);"
        "kept:(1,0,0,1@0.25)(0,0.5,1,1@0.75)(0.5@0)(0.5@1);eight:8;equal:True:False:False;differs:False;";
    EXPECT_EQ(expected, CallValueBodyString("GradientCalls"));
    const std::vector<std::string> messages = log.Messages();
    const std::vector<std::string> logged = {"Max number of color keys is 8 (given 9)", "Max number of alpha keys is 8 (given 9)",
        "SetKeys: Invalid input ColorKey array", "SetKeys: Invalid input AlphaKey array"};
    EXPECT_EQ(logged, messages);
}

TEST(CoreModuleBodies, CurvesFromScripts)
{
    EXPECT_EQ("length:2;(0,0)(1,10);at:0:10:10;equal:True:False;empty:0:0:0;", CallValueBodyString("CurveCalls"));
}

TEST(CoreModuleBodies, ListArraysCullingGroupsAndReleasedBlocks)
{
    // The list's own item array, capacity and all.
    typedef ScriptingArrayPtr (*ExtractBody)(ScriptingObjectPtr);
    const auto extract = reinterpret_cast<ExtractBody>(FindScriptingInternalCall("KestuEngine.NoAllocHelpers::ExtractArrayFromList"));
    ScriptingArrayPtr items = extract(CallValueBody("SmallList"));
    ASSERT_EQ(8, ScriptingArrayLength(items));
    EXPECT_EQ(9, *static_cast<int32_t*>(ScriptingArrayElementPtr(items, 1, 4)));
    EXPECT_EQ(nullptr, extract(nullptr));

    // A culling group left to the finaliser is reported, then released.
    ScriptingObjectPtr group = ScriptingObjectNew(CoreModuleClass("CullingGroup"));
    ScriptingObjectSetCachedPtr(group, CreateCullingGroup());
    {
        LogCollector log(LogCollector::kQuietConsole);
        typedef void (*GroupBody)(ScriptingObjectPtr);
        reinterpret_cast<GroupBody>(FindScriptingInternalCall("KestuEngine.CullingGroup::FinalizerFailure"))(group);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.",
            log.Entries()[0].message);
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    }
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(group));

    // Blocks nobody disposed of are freed on the finaliser thread.
    CallValueBody("DropBlocks");
}

// Scripts' format queries answer from the capabilities: a texture format through its fallback
// (ARGB32 falls back to RGBA8; float and compressed formats only by themselves), a
// render-texture format by its own format; values outside the tables are unsupported.
TEST(CoreModuleBodies, SystemInfoFormatQueriesReadTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (uint32_t& usage : caps.formatUsages)
        usage = 0;
    caps.formatUsages[kFormatRGBA8_UNorm] = 1u << kFormatUsageSample;
    caps.formatUsages[kFormatRGBA16_SFloat] = 1u << kFormatUsageRender;
    caps.shaderCaps = 0xFEB;
    EXPECT_EQ("tex:110000;rt:1000;level:35", CallScriptBodyString("SystemInfoFormatCalls"));
    caps.Shutdown();
}

TEST(CoreModuleBodies, SystemFactsProfilerAndPlayerConnection)
{
    const auto body = [](const char* name) { return FindScriptingInternalCall(name); };
    typedef ScriptingStringPtr (*TextBody)();
    typedef int32_t (*IntBody)();
    typedef int64_t (*LongBody)();
    EXPECT_EQ(systeminfo::GetOperatingSystem().c_str(), ScriptingStringToUTF8(reinterpret_cast<TextBody>(body("KestuEngine.SystemInfo::GetOperatingSystem"))()));
    EXPECT_EQ(systeminfo::GetProcessorType().c_str(), ScriptingStringToUTF8(reinterpret_cast<TextBody>(body("KestuEngine.SystemInfo::GetProcessorType"))()));
    EXPECT_EQ(systeminfo::GetProcessorCount(), reinterpret_cast<IntBody>(body("KestuEngine.SystemInfo::GetProcessorCount"))());
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), reinterpret_cast<IntBody>(body("KestuEngine.SystemInfo::GetPhysicalMemoryMB"))());
    ScriptingStringPtr model = reinterpret_cast<TextBody>(body("KestuEngine.SystemInfo::GetDeviceModel"))();
    EXPECT_EQ(systeminfo::GetDeviceModel().c_str(), model != nullptr ? std::string(ScriptingStringToUTF8(model).c_str()) : std::string());
    EXPECT_EQ(int32_t(GetGraphicsCaps().videoMemoryMB), reinterpret_cast<IntBody>(body("KestuEngine.SystemInfo::GetGraphicsMemorySize"))());
    if (!IsGfxDeviceCreated())
    {
        EXPECT_EQ(kGfxRendererNull, reinterpret_cast<IntBody>(body("KestuEngine.SystemInfo::GetGraphicsDeviceType"))());
    }
    typedef MonoBoolean (*FormatBody)(int32_t, int32_t);
    EXPECT_EQ(0, reinterpret_cast<FormatBody>(body("KestuEngine.SystemInfo::IsFormatSupported"))(4, 0));

    const int64_t allocated = reinterpret_cast<LongBody>(body("KestuEngine.Profiling.Profiler::GetTotalAllocatedMemoryLong"))();
    EXPECT_GT(allocated, 0);
    EXPECT_GE(reinterpret_cast<LongBody>(body("KestuEngine.Profiling.Profiler::GetTotalReservedMemoryLong"))(), allocated);

    typedef MonoBoolean (*FlagBody)();
    typedef MonoBoolean (*TrySendBody)(ScriptingStringPtr, ScriptingArrayPtr, int32_t);
    EXPECT_EQ(0, reinterpret_cast<FlagBody>(body("KestuEngine.PlayerConnectionInternal::IsConnected"))());
    EXPECT_EQ(0, reinterpret_cast<TrySendBody>(body("KestuEngine.PlayerConnectionInternal::TrySendMessage"))(ScriptingStringNew("id"), nullptr, 0));
    typedef void (*ReleaseBody)(void*);
    reinterpret_cast<ReleaseBody>(body("KestuEngine.iOS.NotificationHelper::DestroyLocal"))(nullptr);
    reinterpret_cast<ReleaseBody>(body("KestuEngine.iOS.NotificationHelper::DestroyRemote"))(KESTU_MALLOC(MemLabelIdentifier::Default, 32));
}
