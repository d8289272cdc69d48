// The core module's object, game-object and component internal calls, reached from C# the way
// scripts reach them, and the component search by managed type.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ManagedTestAssembly s_CoreBindingFixtures("KestuTests.Mono.dll");

ScriptingClassPtr CoreFixtureClass(const char* name)
{
    return FindScriptingClass("KestuTests.Mono.dll", "KestuTests.Core", name);
}

ScriptingObjectPtr CoreTypeObject(ScriptingClassPtr klass)
{
    return ScriptingClassGetSystemType(klass);
}

// Calls a static method of CoreBindingFixtures; a managed exception fails the test.
ScriptingObjectPtr CallCore(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {}, const char* text = nullptr,
    bool passText = false)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(CoreFixtureClass("CoreBindingFixtures"), method, -1));
    for (ScriptingObjectPtr object : objects)
        invocation.Arguments().AddObject(object);
    if (passText)
        invocation.Arguments().AddManagedString(text != nullptr ? ScriptingStringNew(text) : nullptr);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception) << method;
    return result;
}

std::string CallCoreString(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {})
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore(method, objects))).c_str();
}

GameObject* MakeCoreGameObject(const char* name, GameObject* parent = nullptr)
{
    const char* const components[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, components);
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent->QueryTransform());
    return gameObject;
}

MonoBehaviour* AddCoreScript(GameObject& gameObject, const char* className)
{
    ScriptingClassPtr klass = CoreFixtureClass(className);
    if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
        CreateMonoScriptForClass(klass);
    return static_cast<MonoBehaviour*>(AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass));
}

ScriptingObjectPtr CoreWrap(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}

std::vector<int32_t> CoreArrayInstanceIDs(ScriptingObjectPtr array)
{
    std::vector<int32_t> ids;
    ScriptingArrayPtr items = reinterpret_cast<ScriptingArrayPtr>(array);
    for (int64_t i = 0; i < ScriptingArrayLength(items); ++i)
        ids.push_back(ScriptingObjectGetInstanceID(*static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(items, int32_t(i)))));
    return ids;
}

// The search on a small tree:
//   root (Finder)
//     a (Plain, FinderDerived)          inactive when the case says so
//       a1 (Finder)
//     b (Finder)
struct CoreSearchTree
{
    GameObject* root = MakeCoreGameObject("root");
    GameObject* a = MakeCoreGameObject("a", root);
    GameObject* a1 = MakeCoreGameObject("a1", a);
    GameObject* b = MakeCoreGameObject("b", root);
    MonoBehaviour* rootFinder = AddCoreScript(*root, "Finder");
    MonoBehaviour* aPlain = AddCoreScript(*a, "Plain");
    MonoBehaviour* aFinder = AddCoreScript(*a, "FinderDerived");
    MonoBehaviour* a1Finder = AddCoreScript(*a1, "Finder");
    MonoBehaviour* bFinder = AddCoreScript(*b, "Finder");

    ~CoreSearchTree() { DestroyObjectHighLevel(root); }
};
// Every internal call the core module's managed classes declare, by class.
struct CoreInternalCallRow
{
    const char* className;
    const char* methods; // separated by spaces
};
const CoreInternalCallRow kCoreInternalCalls[] = {
    {"KestuEngine.Object", "Destroy DestroyImmediate FindObjectsOfType DontDestroyOnLoad set_hideFlags "
        "Internal_CloneSingle Internal_CloneSingleWithParent Internal_InstantiateSingle_Injected "
        "Internal_InstantiateSingleWithParent_Injected ToString GetName SetName "
        "FindObjectFromInstanceID"},
    {"KestuEngine.GameObject", "GetComponent GetComponentFastPath GetComponentInChildren GetComponentInParent "
        "GetComponentsInternal Internal_AddComponentWithType get_transform get_layer set_layer "
        "SetActive get_activeSelf get_activeInHierarchy get_tag set_tag SendMessage "
        "Internal_CreateGameObject Find get_scene_Injected"},
    {"KestuEngine.Component", "get_transform get_gameObject GetComponentFastPath GetComponentsForListInternal"},
    {"KestuEngine.Behaviour", "get_enabled set_enabled get_isActiveAndEnabled"},
    {"KestuEngine.MonoBehaviour", "StopCoroutine StopAllCoroutines get_useGUILayout set_useGUILayout "
        "Internal_CancelInvokeAll Internal_IsInvokingAll InvokeDelayed CancelInvoke IsInvoking "
        "IsObjectMonoBehaviour StartCoroutineManaged StartCoroutineManaged2 StopCoroutineManaged "
        "StopCoroutineFromEnumeratorManaged GetScriptClassName"},
    {"KestuEngine.ScriptableObject", "CreateScriptableObject CreateScriptableObjectInstanceFromType"},
    {"KestuEngine.Resources", "GetBuiltinResource"},
    {"KestuEngine.Coroutine", "ReleaseCoroutine"},
    {"KestuEngine.AsyncOperation", "InternalDestroy"},
    {"KestuEngine.Transform", "get_position_Injected set_position_Injected get_localPosition_Injected "
        "set_localPosition_Injected get_rotation_Injected set_rotation_Injected "
        "get_localRotation_Injected set_localRotation_Injected get_localScale_Injected "
        "set_localScale_Injected GetParent SetParent get_worldToLocalMatrix_Injected "
        "get_localToWorldMatrix_Injected SetPositionAndRotation_Injected "
        "RotateAroundInternal_Injected TransformDirection_Injected TransformPoint_Injected "
        "InverseTransformPoint_Injected GetRoot get_childCount SetAsFirstSibling "
        "get_lossyScale_Injected IsChildOf get_hasChanged set_hasChanged GetChild"},
    {"KestuEngine.RectTransform", "get_rect_Injected get_anchorMin_Injected set_anchorMin_Injected get_anchorMax_Injected "
        "set_anchorMax_Injected get_anchoredPosition_Injected set_anchoredPosition_Injected "
        "get_sizeDelta_Injected set_sizeDelta_Injected get_pivot_Injected set_pivot_Injected"},
    {"KestuEngine.SceneManagement.SceneManager", "get_sceneCount get_sceneCountInBuildSettings GetActiveScene_Injected "
        "SetActiveScene_Injected GetSceneByName_Injected GetSceneByBuildIndex_Injected "
        "GetSceneAt_Injected UnloadSceneAsyncInternal_Injected MoveGameObjectToScene_Injected"},
    {"KestuEngine.SceneManagement.Scene", "IsValidInternal GetPathInternal GetNameInternal GetIsLoadedInternal "
        "GetBuildIndexInternal"},
    {"KestuEngine.SceneManagement.SceneUtility", "GetScenePathByBuildIndex"},
    {"KestuEngine.SceneManagement.SceneManagerAPIInternal", "LoadSceneAsyncNameIndexInternal_Injected"},
    {"KestuEngine.Gradient", "Init Cleanup Internal_Equals get_colorKeys set_colorKeys get_alphaKeys set_alphaKeys"},
    {"KestuEngine.AnimationCurve", "Internal_Destroy Internal_Create Internal_Equals Evaluate get_length GetKeys"},
    {"KestuEngine.RectOffset", "InternalCreate InternalDestroy get_left set_left get_right set_right get_top set_top "
        "get_bottom set_bottom get_horizontal get_vertical Add_Injected"},
    {"KestuEngine.CullingGroup", "DisposeInternal FinalizerFailure"},
    {"KestuEngine.Quaternion", "Inverse_Injected Internal_FromEulerRad_Injected AngleAxis_Injected"},
    {"KestuEngine.Random", "Range RandomRangeInt"},
    {"KestuEngine.LayerMask", "NameToLayer"},
    {"KestuEngine.SortingLayer", "GetLayerValueFromID NameToID"},
    {"KestuEngine.PropertyNameUtils", "PropertyNameFromString_Injected"},
    {"KestuEngine.NoAllocHelpers", "ExtractArrayFromList"},
    {"KestuEngine.Input", "GetKeyInt GetKeyDownInt GetAxisRaw GetButtonDown GetMouseButton GetMouseButtonDown "
        "GetMouseButtonUp GetTouch_Injected get_mousePosition_Injected "
        "get_mouseScrollDelta_Injected get_imeCompositionMode set_imeCompositionMode "
        "get_compositionString get_compositionCursorPos_Injected "
        "set_compositionCursorPos_Injected get_mousePresent get_touchCount get_touchSupported "
        "get_deviceOrientation"},
    {"KestuEngine.TouchScreenKeyboard", "Internal_Destroy TouchScreenKeyboard_InternalConstructorHelper get_text set_text "
        "set_hideInput get_active set_active get_status set_characterLimit GetSelection "
        "SetSelection"},
    {"KestuEngine.Screen", "get_width get_height get_dpi set_sleepTimeout get_currentResolution_Injected "
        "get_fullScreenMode"},
    {"KestuEngine.Display", "GetSystemExtImpl GetRenderingExtImpl RelativeMouseAtImpl"},
    {"KestuEngine.Cursor", "get_lockState"},
    {"KestuEngine.Time", "get_time get_deltaTime get_fixedTime get_unscaledTime get_unscaledDeltaTime "
        "get_fixedDeltaTime set_timeScale get_frameCount get_realtimeSinceStartup"},
    {"KestuEngine.Application", "Quit get_isPlaying get_platform get_persistentDataPath get_targetFrameRate "
        "set_targetFrameRate get_systemLanguage SetLogCallbackDefined"},
    {"KestuEngine.SystemInfo", "GetOperatingSystem GetOperatingSystemFamily GetProcessorType GetProcessorCount "
        "GetPhysicalMemoryMB GetDeviceModel GetGraphicsMemorySize GetGraphicsDeviceName "
        "GetGraphicsDeviceType GetGraphicsDeviceVersion GetGraphicsShaderLevel "
        "HasRenderTextureNative SupportsTextureFormatNative IsFormatSupported"},
    {"KestuEngine.PlayerPrefs", "TrySetInt TrySetFloat TrySetSetString GetInt GetFloat GetString HasKey DeleteKey "
        "DeleteAll"},
    {"KestuEngine.DebugLogHandler", "Internal_Log Internal_LogException"},
    {"KestuEngine.KestuLogWriter", "WriteStringToKestuLogImpl"},
    {"KestuEngine.UnhandledExceptionHandler", "iOSNativeUnhandledExceptionHandler"},
    {"KestuEngine.Profiling.Profiler", "GetTotalAllocatedMemoryLong GetTotalReservedMemoryLong"},
    {"KestuEngine.iOS.Device", "RequestStoreReview"},
    {"KestuEngine.Handheld", "PlayFullScreenMovie_Injected"},
    {"KestuEngine.iOS.NotificationHelper", "DestroyLocal DestroyRemote"},
    {"KestuEngine.PlayerConnectionInternal", "IsConnected Initialize RegisterInternal UnregisterInternal SendMessage TrySendMessage "
        "PollInternal DisconnectAll"},
    {"KestuEngine.Texture", "GetDataWidth GetDataHeight get_isReadable get_wrapMode get_texelSize_Injected"},
    {"KestuEngine.Texture2D", "get_format get_whiteTexture Internal_CreateImpl get_isReadable ApplyImpl "
        "SetPixelImpl_Injected GetPixelBilinearImpl_Injected ReadPixelsImpl_Injected "
        "GetRawTextureData"},
    {"KestuEngine.Cubemap", "Internal_CreateImpl get_isReadable"},
    {"KestuEngine.Texture3D", "get_isReadable Internal_CreateImpl"},
    {"KestuEngine.Texture2DArray", "get_isReadable Internal_CreateImpl"},
    {"KestuEngine.CubemapArray", "get_isReadable Internal_CreateImpl"},
    {"KestuEngine.RenderTexture", "get_width set_width get_height set_height set_format SetSRGBReadWrite Internal_Create "
        "SetRenderTextureDescriptor_Injected GetDescriptor_Injected set_depth"},
    {"KestuEngine.Experimental.Rendering.GraphicsFormatUtility", "GetGraphicsFormat_Native_TextureFormat IsSRGBFormat GetRenderTextureFormat "
        "IsCompressedTextureFormat"},
    {"KestuEngine.Material", "CreateWithShader CreateWithMaterial CreateWithString HasProperty EnableKeyword "
        "DisableKeyword SetFloatImpl GetTextureImpl"},
    {"KestuEngine.Shader", "PropertyToID"},
    {"KestuEngine.ComputeShader", "FindKernel"},
    {"KestuEngine.Mesh", "Internal_Create GetIndicesImpl SetIndicesImpl PrintErrorCantAccessChannel HasChannel "
        "SetArrayForChannelImpl GetAllocArrayFromChannelImpl get_canAccess get_subMeshCount "
        "ClearImpl RecalculateBoundsImpl"},
    {"KestuEngine.Camera", "get_nearClipPlane get_farClipPlane get_orthographicSize set_orthographicSize "
        "set_transparencySortMode set_transparencySortAxis_Injected get_depth get_cullingMask "
        "get_eventMask get_backgroundColor_Injected set_backgroundColor_Injected get_clearFlags "
        "set_clearFlags get_pixelRect_Injected get_pixelWidth get_pixelHeight get_targetTexture "
        "get_targetDisplay WorldToScreenPoint_Injected ViewportToWorldPoint_Injected "
        "ScreenToWorldPoint_Injected ScreenToViewportPoint_Injected ScreenPointToRay_Injected "
        "RaycastTry_Injected RaycastTry2D_Injected get_main GetAllCamerasCount GetAllCamerasImpl"},
    {"KestuEngine.Renderer", "get_bounds_Injected SetMaterial set_enabled get_sortingLayerID set_sortingLayerID "
        "get_sortingOrder set_sortingOrder"},
    {"KestuEngine.GUILayer", "HitTest_Injected"},
    {"KestuEngine.Gizmos", "DrawLine_Injected DrawSphere_Injected set_color_Injected"},
    {"KestuEngine.QualitySettings", "get_vSyncCount set_vSyncCount get_activeColorSpace"},
    {"KestuEngine.Experimental.Rendering.ScriptableRenderContext", "GetNumberOfCameras_Internal_Injected GetCamera_Internal_Injected"},
    {"KestuEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings", "ScriptingDirtyReflectionSystemInstance"},
    {"KestuEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem", "BuiltinUpdate"},
    {"KestuEngine.Playables.PlayableHandle", "IsValid_Injected GetPlayableType_Injected"},
    {"KestuEngine.Sprite", "GetPackingMode GetPacked GetTextureRect_Injected GetInnerUVs_Injected "
        "GetOuterUVs_Injected GetPadding_Injected get_bounds_Injected get_rect_Injected "
        "get_border_Injected get_texture get_pixelsPerUnit get_associatedAlphaSplitTexture "
        "get_pivot_Injected get_vertices get_triangles get_uv"},
    {"KestuEngine.SpriteRenderer", "get_sprite set_sprite get_size_Injected set_size_Injected get_color_Injected "
        "set_color_Injected"},
    {"KestuEngine.TrailRenderer", "get_time get_startWidth get_endWidth set_endWidth set_emitting get_minVertexDistance "
        "get_positionCount SetPosition_Injected GetPosition_Injected Clear GetColorGradientCopy "
        "SetColorGradient"},
    {"KestuEngine.Z2I.SpriteAtlasManager", "Register"},
    {"KestuEngine.Z2I.SpriteAtlas", "CanBindTo"},
};

// Classes whose bodies are all registered by now, and the names among them still awaiting theirs.
const char* const kCoreClassesWithBodies[] = {"KestuEngine.Object", "KestuEngine.Texture2D", "KestuEngine.GameObject", "KestuEngine.Component", "KestuEngine.Behaviour",
    "KestuEngine.MonoBehaviour", "KestuEngine.ScriptableObject", "KestuEngine.Resources", "KestuEngine.Coroutine", "KestuEngine.AsyncOperation",
    "KestuEngine.Transform", "KestuEngine.RectTransform", "KestuEngine.Time", "KestuEngine.Application", "KestuEngine.DebugLogHandler",
    "KestuEngine.KestuLogWriter", "KestuEngine.PlayerPrefs", "KestuEngine.TouchScreenKeyboard", "KestuEngine.SceneManagement.SceneManager",
    "KestuEngine.SceneManagement.Scene", "KestuEngine.SceneManagement.SceneUtility", "KestuEngine.SceneManagement.SceneManagerAPIInternal",
    "KestuEngine.Input", "KestuEngine.Screen", "KestuEngine.Cursor", "KestuEngine.Display", "KestuEngine.Gradient", "KestuEngine.AnimationCurve",
    "KestuEngine.RectOffset", "KestuEngine.CullingGroup", "KestuEngine.Quaternion", "KestuEngine.Random", "KestuEngine.LayerMask",
    "KestuEngine.SortingLayer", "KestuEngine.PropertyNameUtils", "KestuEngine.NoAllocHelpers", "KestuEngine.SystemInfo",
    "KestuEngine.UnhandledExceptionHandler", "KestuEngine.Profiling.Profiler", "KestuEngine.iOS.Device", "KestuEngine.iOS.NotificationHelper", "KestuEngine.Handheld",
    "KestuEngine.PlayerConnectionInternal", "KestuEngine.Playables.PlayableHandle", "KestuEngine.Camera", "KestuEngine.Texture",
    "KestuEngine.Renderer", "KestuEngine.Sprite", "KestuEngine.SpriteRenderer", "KestuEngine.TrailRenderer", "KestuEngine.Gizmos", "KestuEngine.Material",
    "KestuEngine.Experimental.Rendering.ScriptableRenderContext"};
// Names of these classes still awaiting their bodies (none left).
const std::set<std::string> kCoreCallsAwaitingBodies;

std::vector<std::string> CoreInternalCallNames(const CoreInternalCallRow& row)
{
    std::vector<std::string> names;
    std::string methods = row.methods;
    for (size_t at = 0; at < methods.size();)
    {
        size_t end = methods.find(' ', at);
        if (end == std::string::npos)
            end = methods.size();
        names.push_back(std::string(row.className) + "::" + methods.substr(at, end - at));
        at = end + 1;
    }
    return names;
}
}

TEST(CoreModuleBindings, RegistryOfTheCoreModule)
{
    const std::set<std::string>& awaiting = kCoreCallsAwaitingBodies;
    for (const char* className : kCoreClassesWithBodies)
    {
        for (const CoreInternalCallRow& row : kCoreInternalCalls)
        {
            if (std::string(row.className) != className)
                continue;
            for (const std::string& name : CoreInternalCallNames(row))
            {
                // A name that got its body leaves the awaiting list.
                EXPECT_EQ(awaiting.count(name) == 0, FindScriptingInternalCall(name.c_str()) != nullptr) << name;
            }
        }
    }
}

TEST(CoreModuleBindings, EveryInternalCallOfTheCoreModuleIsRegistered)
{
    // The start-up check finds nothing missing among the declarations of the classes with bodies:
    // every internal call they declare resolves, however many there are.
    ScriptingImagePtr core = ScriptingClassGetImage(CoreModuleClass("GameObject"));
    LogCollector log(LogCollector::kQuietConsole);
    ReportUnregisteredInternalCalls(core);
    for (const std::string& message : log.Messages())
    {
        for (const char* className : kCoreClassesWithBodies)
            EXPECT_EQ(std::string::npos, message.find(std::string("Internal call ") + className + "::")) << message;
    }
    for (const char* name : {"KestuEngine.GameObject::GetComponentFastPath", "KestuEngine.Component::GetComponentsForListInternal",
             "KestuEngine.Object::Internal_InstantiateSingleWithParent_Injected", "KestuEngine.Behaviour::get_isActiveAndEnabled"})
        EXPECT_NE(nullptr, FindScriptingInternalCall(name)) << name;
}

// The graphics classes' calls await native objects the engine does not build yet: one summary
// line, no error per call, and they do not count as missing.
TEST(CoreModuleBindings, NoGraphicsCallAwaitsItsNativeObject)
{
    ScriptingImagePtr core = ScriptingClassGetImage(CoreModuleClass("GameObject"));
    LogCollector log(LogCollector::kQuietConsole);
    ReportUnregisteredInternalCalls(core);
    for (const std::string& message : log.Messages())
    {
        for (const char* className : {"KestuEngine.Camera::", "KestuEngine.Mesh::", "KestuEngine.Texture2D::", "KestuEngine.Material::", "KestuEngine.Texture2DArray::",
                 "KestuEngine.CubemapArray::"})
            EXPECT_EQ(std::string::npos, message.find(std::string("Internal call ") + className)) << message;
        EXPECT_EQ(std::string::npos, message.find("the textures await")) << message;
    }
}

// Every call of the canvas, text and Game Center modules has its body.
TEST(CoreModuleBindings, TheCanvasTextAndGameCenterModulesHaveNoCallsAwaitingBodies)
{
    const std::tuple<const char*, const char*, const char*, const char*> modules[] = {
        {"KestuEngine.UIModule.dll", "KestuEngine", "Canvas", nullptr},
        {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "Font", nullptr},
        {"KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr}};
    for (const auto& [assembly, nameSpace, className, summary] : modules)
    {
        ScriptingClassPtr anyClass = FindScriptingClass(assembly, nameSpace, className);
        ASSERT_NE(nullptr, anyClass) << assembly;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0u, ReportUnregisteredInternalCalls(ScriptingClassGetImage(anyClass))) << assembly;
        EXPECT_EQ(summary != nullptr ? std::vector<std::string>{summary} : std::vector<std::string>{}, log.Messages()) << assembly;
    }
}

TEST(CoreModuleBindings, CreatingGameObjectsNamesThem)
{
    EXPECT_EQ("New Game Object", ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore("NameOfNew", {}, nullptr, true))));
    EXPECT_EQ("", ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallCore("NameOfNew", {}, "", true))));

    ScriptingObjectPtr made = CallCore("MakeGameObject", {}, "Made", true);
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(made);
    ASSERT_NE(nullptr, gameObject);
    EXPECT_STREQ("Made", gameObject->GetName());
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_NE(nullptr, gameObject->QueryTransform());
    // The constructed object itself became the wrapper.
    EXPECT_EQ(made, CoreWrap(gameObject));
    EXPECT_EQ("Made (KestuEngine.GameObject)", CallCoreString("Describe", {made}));
    DestroyObjectHighLevel(gameObject);
}

TEST(CoreModuleBindings, AddComponentByType)
{
    GameObject* gameObject = MakeCoreGameObject("adding");
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    ScriptingGCHandle keep;
    keep.AcquireStrong(wrapper);
    LogCollector log(LogCollector::kQuietConsole);

    EXPECT_EQ(nullptr, CallCore("Add", {wrapper, CoreTypeObject(CoreModuleClass("MonoBehaviour"))}));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
        log.Entries()[0].message);
    EXPECT_EQ(gameObject->GetInstanceID(), log.Entries()[0].instanceID);

    // A component class the engine has no native class for.
    EXPECT_EQ(nullptr, CallCore("Add", {wrapper, CoreTypeObject(FindScriptingClass("KestuTests.Mono.dll", "KestuTests", "Rigid"))}));
    EXPECT_EQ("AddComponent asking for \"Rigid\" which is not a Kestu engine type.", log.Entries().back().message);
    EXPECT_EQ(kLogModeScriptingWarning, log.Entries().back().mode);

    // A script class that no scene uses gets its script record first.
    ScriptingClassPtr neverListed = CoreFixtureClass("NeverListed");
    EXPECT_EQ(nullptr, FindMonoScriptForClass(GetScriptingManager().GetScripts(), neverListed));
    ScriptingObjectPtr added = CallCore("Add", {wrapper, CoreTypeObject(neverListed)});
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(neverListed, ScriptingObjectGetClass(added));
    typedef ScriptingStringPtr (*ScriptClassNameBody)(ScriptingObjectPtr);
    const auto scriptClassName = reinterpret_cast<ScriptClassNameBody>(FindScriptingInternalCall("KestuEngine.MonoBehaviour::GetScriptClassName"));
    EXPECT_EQ("NeverListed", ScriptingStringToUTF8(scriptClassName(added)));
    EXPECT_NE(nullptr, FindMonoScriptForClass(GetScriptingManager().GetScripts(), neverListed));
    EXPECT_EQ(2, gameObject->GetComponentCount());

    DestroyObjectHighLevel(gameObject);
    // The record goes again, so the test can run once more.
    dynamic_array<PPtr<MonoScript>>& scripts = GetScriptingManager().GetScripts();
    MonoScript* record = FindMonoScriptForClass(scripts, neverListed);
    scripts.erase(std::find(scripts.begin(), scripts.end(), PPtr<MonoScript>(record)));
    DestroySingleObject(record);
}

TEST(CoreModuleBindings, TagsReadAndSet)
{
    TagManager* created = nullptr;
    if (GetTagManagerPtr() == nullptr)
    {
        created = ProduceObject<TagManager>();
        created->Reset();
        SetManagerPtrInContext(kTagManager, created);
    }
    GameObject* gameObject = MakeCoreGameObject("tagged");
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    EXPECT_EQ("Untagged", CallCoreString("Tag", {wrapper}));
    {
        LogCollector log(LogCollector::kQuietConsole);
        CallCore("SetTag", {wrapper}, "Player", true);
        EXPECT_EQ("Player", CallCoreString("Tag", {wrapper}));
        // An undefined tag is reported and changes nothing; no exception reaches the script.
        CallCore("SetTag", {wrapper}, "Undefined", true);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Tag: Undefined is not defined.", log.Entries()[0].message);
        EXPECT_EQ(gameObject->GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_EQ("Player", CallCoreString("Tag", {wrapper}));
    }
    DestroyObjectHighLevel(gameObject);
    if (created != nullptr)
    {
        SetManagerPtrInContext(kTagManager, nullptr);
        DestroySingleObject(created);
    }
}

TEST(CoreModuleBindings, DestroyedReceiversRaiseEmptyNullReference)
{
    GameObject* gameObject = MakeCoreGameObject("gone");
    MonoBehaviour* behaviour = AddCoreScript(*gameObject, "Plain");
    ScriptingGCHandle keepObject, keepBehaviour;
    keepObject.AcquireStrong(CoreWrap(gameObject));
    keepBehaviour.AcquireStrong(CoreWrap(behaviour));
    DestroyObjectHighLevel(gameObject);

    const std::string expected =
        "layer:System.NullReferenceException:;activeSelf:System.NullReferenceException:;SetActive:System.NullReferenceException:;"
        "transform:System.NullReferenceException:;GetComponent:System.NullReferenceException:;GetComponentT:System.NullReferenceException:;"
        "AddComponent:System.NullReferenceException:;name:System.NullReferenceException:;enabled:System.NullReferenceException:;"
        "componentGameObject:System.NullReferenceException:;Instantiate:System.NullReferenceException:;"
        "DontDestroyOnLoad:System.NullReferenceException:;";
    EXPECT_EQ(expected, CallCoreString("CallsOnDestroyed", {keepObject.Resolve(), keepBehaviour.Resolve()}));
    EXPECT_EQ("null", CallCoreString("Describe", {keepObject.Resolve()}));
    EXPECT_EQ("type", CallCoreString("BuiltinResourceOfNoType"));
}

TEST(CoreModuleBindings, ComponentQueriesFromScripts)
{
    CoreSearchTree tree;
    ScriptingObjectPtr root = CoreWrap(tree.root);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(CallCore("FastPathFindsTransform", {root}))));
    EXPECT_EQ(CoreWrap(tree.rootFinder), CallCore("FastPathScript", {root}));
    GameObject* bare = MakeCoreGameObject("bare", tree.root);
    EXPECT_EQ(nullptr, CallCore("FastPathScript", {CoreWrap(bare)}));
    EXPECT_EQ(CoreWrap(tree.aFinder), CallCore("FastPathInterface", {CoreWrap(tree.a->QueryTransform())}));
    EXPECT_EQ(1, *static_cast<int32_t*>(ScriptingObjectUnbox(CallCore("GetComponentsWithList", {root}))));
    EXPECT_EQ("Finder:1,Component:1", CallCoreString("ArrayElementClasses", {root}));
    // A list with room keeps its item array: the capacity stays 8, the count becomes 3.
    ScriptingObjectPtr a = CoreWrap(tree.a);
    EXPECT_EQ("3:8", CallCoreString("ListKeepsItsArray", {a}));
}

TEST(ComponentSearch, MatchesAndWalks)
{
    CoreSearchTree tree;
    struct Case
    {
        const char* name;
        const char* searched; // fixture class, or "Transform"/"Component" of the core module
        GameObject* CoreSearchTree::* start;
        bool recursive;
        bool includeInactive;
        int32_t direction;
        bool deactivateA;
        std::vector<MonoBehaviour* CoreSearchTree::*> expected; // empty: transforms counted instead
        size_t transformCount;
    };
    const Case cases[] = {
        {"own components only", "Finder", &CoreSearchTree::a, false, false, 0, false, {&CoreSearchTree::aFinder}, 0},
        {"children depth-first", "Finder", &CoreSearchTree::root, true, false, 0, false,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        {"exact class and derived", "FinderDerived", &CoreSearchTree::root, true, false, 0, false, {&CoreSearchTree::aFinder}, 0},
        {"interface", "ISearchable", &CoreSearchTree::root, true, false, 0, false,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        {"inactive subtree skipped", "Finder", &CoreSearchTree::root, true, false, 0, true, {&CoreSearchTree::rootFinder, &CoreSearchTree::bFinder}, 0},
        {"inactive subtree included", "Finder", &CoreSearchTree::root, true, true, 0, true,
            {&CoreSearchTree::rootFinder, &CoreSearchTree::aFinder, &CoreSearchTree::a1Finder, &CoreSearchTree::bFinder}, 0},
        // The start is tested, and a child by its own active flag only.
        {"inactive start still tested", "Finder", &CoreSearchTree::a, true, false, 0, true, {&CoreSearchTree::aFinder, &CoreSearchTree::a1Finder}, 0},
        {"parents", "Finder", &CoreSearchTree::a1, true, false, 1, false, {&CoreSearchTree::a1Finder, &CoreSearchTree::aFinder, &CoreSearchTree::rootFinder}, 0},
        {"parents from an inactive object", "Finder", &CoreSearchTree::a1, true, false, 1, true, {&CoreSearchTree::rootFinder}, 0},
        {"parents including inactive", "Finder", &CoreSearchTree::a1, true, true, 1, true,
            {&CoreSearchTree::a1Finder, &CoreSearchTree::aFinder, &CoreSearchTree::rootFinder}, 0},
        {"no such direction", "Finder", &CoreSearchTree::root, true, true, 2, false, {}, 0},
        {"native class and derived", "Component", &CoreSearchTree::a, false, false, 0, false, {}, 3},
        {"native class down the tree", "Transform", &CoreSearchTree::root, true, false, 0, false, {}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tree.a->SetSelfActive(!c.deactivateA);
        ScriptingClassPtr klass = CoreFixtureClass(c.searched);
        if (klass == nullptr)
            klass = CoreModuleClass(c.searched);
        ComponentSearchRequest request;
        request.gameObject = tree.*c.start;
        request.systemType = CoreTypeObject(klass);
        request.recursive = c.recursive;
        request.includeInactive = c.includeInactive;
        request.direction = c.direction;
        request.elementClassFromSearchedType = 1;
        ScriptingExceptionPtr exception = nullptr;
        const std::vector<int32_t> found = CoreArrayInstanceIDs(ScriptingComponentSearch(request, &exception));
        EXPECT_EQ(nullptr, exception);
        if (c.transformCount != 0)
        {
            EXPECT_EQ(c.transformCount, found.size());
            continue;
        }
        std::vector<int32_t> expected;
        for (MonoBehaviour* CoreSearchTree::* member : c.expected)
            expected.push_back((tree.*member)->GetInstanceID());
        EXPECT_EQ(expected, found);

        // First only answers the first of the same walk, or null.
        request.firstOnly = 1;
        ScriptingObjectPtr first = ScriptingComponentSearch(request, &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(expected.empty() ? 0 : expected[0], ScriptingObjectGetInstanceID(first));
    }
    tree.a->SetSelfActive(true);
}

TEST(ComponentSearch, ErrorsListsAndFastLookup)
{
    CoreSearchTree tree;
    ComponentSearchRequest request;
    request.gameObject = tree.root;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));

    // A list is filled and nothing is answered.
    ScriptingObjectPtr list = CallCore("NewFinderList");
    request.systemType = CoreTypeObject(CoreFixtureClass("Finder"));
    request.recursive = 1;
    request.resultList = list;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(4, *static_cast<int32_t*>(ScriptingObjectUnbox(CallCore("CountOf", {list}))));

    // A child transform without game object (a scene still loading) ends the search.
    Transform* orphan = ProduceObject<Transform>();
    orphan->Reset();
    tree.b->QueryTransform()->GetChildrenInternal().push_back(orphan);
    request.resultList = nullptr;
    EXPECT_EQ(nullptr, ScriptingComponentSearch(request, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));
    tree.b->QueryTransform()->GetChildrenInternal().pop_back();
    DestroySingleObject(orphan);

    // The fast lookup of a native class goes straight to the component list.
    EXPECT_EQ(CoreWrap(tree.root->QueryTransform()), GetComponentByScriptingType(*tree.root, CoreTypeObject(CoreModuleClass("Transform"))));
    EXPECT_EQ(CoreWrap(tree.rootFinder), GetComponentByScriptingType(*tree.root, CoreTypeObject(CoreFixtureClass("Finder"))));
    EXPECT_EQ(nullptr, GetComponentByScriptingType(*tree.b, CoreTypeObject(CoreFixtureClass("Plain"))));
}

TEST(ScriptDestruction, DisablesAtOnceOnlyWithoutDelay)
{
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    DelayedCallManager* delayed = ProduceObject<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManager, delayed);

    {
    CoreSearchTree tree;
    // A later destruction disables nothing.
    DestroyObjectFromScript(tree.bFinder->GetInstanceID(), 2.0f);
    EXPECT_TRUE(tree.bFinder->GetEnabled());
    EXPECT_EQ(1u, delayed->GetCallCount());

    // Destroying a game object now disables its behaviours and its direct children's, not the
    // grandchildren's.
    DestroyObjectFromScript(tree.root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(tree.rootFinder->GetEnabled());
    EXPECT_FALSE(tree.aPlain->GetEnabled());
    EXPECT_FALSE(tree.aFinder->GetEnabled());
    EXPECT_FALSE(tree.bFinder->GetEnabled());
    EXPECT_TRUE(tree.a1Finder->GetEnabled());
    EXPECT_EQ(2u, delayed->GetCallCount());

    // Unknown objects are ignored.
    DestroyObjectFromScript(0, 0.0f);
    EXPECT_EQ(2u, delayed->GetCallCount());

    // A behaviour alone is disabled at once.
    GameObject* other = MakeCoreGameObject("other");
    MonoBehaviour* behaviour = AddCoreScript(*other, "Plain");
    DestroyObjectFromScript(behaviour->GetInstanceID(), 0.0f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(3u, delayed->GetCallCount());

    const int32_t behaviourID = behaviour->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    DestroyObjectImmediateFromScript(other, false, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(nullptr, InstanceIDMapFind(behaviourID));
    }

    SetManagerPtrInContext(kDelayedCallManager, nullptr);
    DestroySingleObject(delayed);
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(time);
}

TEST(ScriptMessages, SendMessageToTheScriptsOfAGameObject)
{
    GameObject* gameObject = MakeCoreGameObject("receiving");
    AddCoreScript(*gameObject, "Plain");
    AddCoreScript(*gameObject, "Receiver");
    AddCoreScript(*gameObject, "SecondReceiver");
    const int32_t gameObjectID = gameObject->GetInstanceID();
    ScriptingObjectPtr wrapper = CoreWrap(gameObject);
    ScriptingGCHandle keep;
    keep.AcquireStrong(wrapper);

    // In component order, with the argument; from a script through GameObject.SendMessage.
    ScriptingObjectPtr boxedFive = CallCore("BoxedFive");
    CallCore("SendFive", {wrapper}, "Ping", true);
    EXPECT_EQ("Ping(5);Second;", CallCoreString("TakeLog"));
    EXPECT_FALSE(SendMessageToScripts(*gameObject, "NoSuchMethod", nullptr));

    {
        // Inside Awake the message still goes out, with a warning.
        LogCollector log(LogCollector::kQuietConsole);
        DisallowedCallFlagsScope awake(kDisallowSendMessage);
        EXPECT_TRUE(SendMessageToScripts(*gameObject, basic_string("Ping"), boxedFive));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", log.Entries()[0].message);
        EXPECT_EQ(kLogModeScriptingWarning, log.Entries()[0].mode);
    }
    EXPECT_EQ("Ping(5);Second;", CallCoreString("TakeLog"));

    // An inactive game object gets nothing.
    gameObject->SetSelfActive(false);
    EXPECT_FALSE(SendMessageToScripts(*gameObject, "Ping", boxedFive));
    EXPECT_EQ("", CallCoreString("TakeLog"));
    gameObject->SetSelfActive(true);

    // A receiver that destroys its game object ends the delivery.
    EXPECT_TRUE(SendMessageToScripts(*gameObject, "Vanish", nullptr));
    EXPECT_EQ("Vanish;", CallCoreString("TakeLog"));
    EXPECT_EQ(nullptr, InstanceIDMapFind(gameObjectID));
}
