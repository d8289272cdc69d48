// Engine-wide hook lists through which subsystems learn of other subsystems' events without
// depending on them. A module registers when it initialises and unregisters when it shuts
// down; the owner of each event invokes its list.
//
// The lists are fields in this order; the numbers in the comments are the lists' indices.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"

struct LogEntry;
enum LogType : int32_t;
class BaseRenderer;
class Camera;
class GameObject;
class GenericSlowGarbageCollector;
class Scene;
struct RendererCameraData;
class CullResults;
struct ActiveLights;
struct LightCullingData;
struct ShadowCullData;

struct GlobalCallbacks
{
    // Renderer types 0 to 13, one list each.
    static constexpr int kRendererTypeCount = 14;

    CallbackArray<> afterTimeReset;                                   // 1
    CallbackArray<> scriptClassesChanged;                             // 2: nothing invokes it
    CallbackArray<int32_t> afterSceneUnloaded;                        // 3: scene handle
    CallbackArray<> afterLevelUnload;                                 // 4
    CallbackArray<> preloadThreadWakeUp;                              // 5: on the loading thread
    // Scene handle, load context, load mode.
    CallbackArray<int32_t, void*, int32_t> afterSceneLoaded;          // 6: load modes other than 6
    CallbackArray<int32_t, void*, int32_t> afterSceneLoadedMode6;     // 7
    CallbackArray<int32_t, void*, int32_t> afterSceneIntegrated;      // 8
    CallbackArray<GameObject*, Scene*> beforeGameObjectSceneChange;   // 9: game object, previous scene
    CallbackArray<GameObject*> afterGameObjectSceneChange;            // 10
    CallbackArray<uint32_t> textureFlagsChanged;                      // 11
    CallbackArray<GenericSlowGarbageCollector*> whileUnloadingUnusedAssets; // 12
    CallbackArray<void*> afterScriptClassCached;                      // 13: the cached class's ScriptClassInfo
    CallbackArray<> afterLevelLoaded;                                 // 14
    CallbackArray<> logHookRefresh;                                   // 15: the scripting manager's load
    CallbackArray<> afterEngineInitializedNoGraphics;                 // 17
    CallbackArray<> afterGraphicsDeviceCreated;                       // 18
    CallbackArray<> afterEngineGraphicsInitialized;                   // 19
    CallbackArray<> afterPlayerGraphicsInitialized;                   // 20
    CallbackArray<> afterGraphicsCapsAdjusted;                        // 21
    CallbackArray<> beforeWorldDestroyed;                             // 23
    CallbackArray<> afterSceneObjectsDestroyed;                       // 24
    CallbackArray<> afterWorldDestroyed;                              // 25
    CallbackArray<> beforeDomainUnload;                               // 26: nothing invokes it
    CallbackArray<> audioListenerRebuild;                             // 28: nothing invokes it
    CallbackArray<> afterScriptingManagerLoaded;                      // 29
    CallbackArray<> animatorRebind;                                   // 30: nothing invokes it
    CallbackArray<> afterDomainReload;                                // 32: nothing invokes it
    CallbackArray<> audioConfigurationChanged;                        // 33
    CallbackArray<> logHookRefreshAtCleanup;                          // 34: the engine's clean-up, first
    CallbackArray<bool> playerPauseChanged;                           // 35: paused
    // The application's state: 0 paused (into the background), 1 resumed, 2 quitting.
    CallbackArray<int32_t> applicationStateChanged;                   // 36
    CallbackArray<> lowMemory;                                        // 37
    CallbackArray<> beforePlayerCleanup;                              // 38
    CallbackArray<> xrInputReset;                                     // 39: nothing invokes it
    CallbackArray<> audioClockReset;                                  // 40: nothing invokes it
    CallbackArray<> xrTrackingActivated;                              // 41: nothing invokes it
    CallbackArray<> runtimeStateCleanup;                              // 42: nothing invokes it
    CallbackArray<> exitPlayMode;                                     // 43: nothing invokes it
    CallbackArray<> beforeFirstSceneLoad;                             // 44
    CallbackArray<::Camera*> beforeCameraRender;                      // 45
    CallbackArray<::Camera*> beforeCameraCull;                        // 46: before a stand-alone render's cull
    CallbackArray<void*, void*> duringSceneCulling;                   // 47: culling data, output
    // List 48 + renderer type: the visible renderers of one type, their count, the camera's data.
    CallbackArray<BaseRenderer* const*, size_t, const RendererCameraData&> rendererTypeCallbacks[kRendererTypeCount];
    // Invoked by every log report, on whichever thread reports (the flag says whether that is
    // the main thread); reports may nest. Hence the only locked list.
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool> logMessage; // 62
    CallbackArray<Scene*, Scene*> activeSceneChanged;                 // 63: previous, new
    CallbackArray<Scene*, Scene*> scenesMerged;                       // 64: source, destination
    CallbackArray<void*, void*, void*, int32_t> cullingPass;          // 65
    CallbackArray<void*> afterLightingDataUpdate;                     // 66
    CallbackArray<bool> loadingStateChanged;                          // 67: busy
    // Extra lights of one type (0 spot, 2 point) appended to the array, the counter raised.
    CallbackArray<LightCullingData*, CullResults*, ActiveLights*, int32_t*, int32_t> lightCulling; // 68
    CallbackArray<int32_t> graphicsDeviceEvent;                       // 69: event kind
    // Before a light's shadow map is planned: the camera's culling results and its shadow view,
    // once the light's caster culling is done. Nothing registers into it in this program.
    CallbackArray<CullResults*, const ShadowCullData*> shadowCasterCulling;
    CallbackArray<int32_t> splashScreenStateChanged;                  // 70: the splash screen's new state

    // The single instance. It lives in static storage from first use to process exit and is
    // never destroyed, so reports from late static destructors still find it.
    static GlobalCallbacks& Get();
};
