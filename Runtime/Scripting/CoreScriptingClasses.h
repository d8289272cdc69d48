// The core scripting-class table: the classes and methods of "KestuEngine.CoreModule.dll" that
// native code uses (application events, player-loop types, the value and attribute types of
// script fields, coroutine and yield classes, scene, camera, display and rendering callbacks),
// looked up by name the first time the table is asked for and again whenever the scripting
// manager's start rebuilds the class tables; a rebuild refills the same record, so a reference
// to the table stays valid until scripting shuts down. A slot whose lookup failed is null.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// The assembly of the engine's own managed classes.
inline constexpr char kCoreModuleAssemblyName[] = "KestuEngine.CoreModule.dll";

// "KestuEngine.CoreModule.dll", 345 slots.
#define KESTU_CORE_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(allocator, Optional, "Kestu.Collections", "Allocator") \
    CLASS(deallocateOnJobCompletionAttribute, Required, "Kestu.Collections", "DeallocateOnJobCompletionAttribute") \
    CLASS(nativeContainerAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerAttribute") \
    CLASS(nativeContainerIsAtomicWriteOnlyAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute") \
    CLASS(nativeContainerIsReadOnlyAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute") \
    CLASS(nativeContainerNeedsThreadIndexAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute") \
    CLASS(nativeContainerSupportsDeallocateOnJobCompletionAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute") \
    CLASS(nativeContainerSupportsDeferredConvertListToArray, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray") \
    CLASS(nativeContainerSupportsMinMaxWriteRestrictionAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute") \
    CLASS(nativeDisableContainerSafetyRestrictionAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute") \
    CLASS(nativeDisableUnsafePtrRestrictionAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute") \
    CLASS(nativeSetClassTypeToNullOnScheduleAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute") \
    CLASS(nativeSetThreadIndexAttribute, Required, "Kestu.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute") \
    CLASS(nativeDisableParallelForRestrictionAttribute, Required, "Kestu.Collections", "NativeDisableParallelForRestrictionAttribute") \
    CLASS(nativeFixedLengthAttribute, Required, "Kestu.Collections", "NativeFixedLengthAttribute") \
    CLASS(nativeMatchesParallelForLengthAttribute, Required, "Kestu.Collections", "NativeMatchesParallelForLengthAttribute") \
    CLASS(readOnlyAttribute, Required, "Kestu.Collections", "ReadOnlyAttribute") \
    CLASS(writeOnlyAttribute, Required, "Kestu.Collections", "WriteOnlyAttribute") \
    CLASS(profilerMarker, Optional, "Kestu.Profiling", "ProfilerMarker") \
    CLASS(profilerMarkerAutoScope, Optional, "Kestu.Profiling", "ProfilerMarker/AutoScope") \
    CLASS(permission, Optional, "KestuEngine.Android", "Permission") \
    CLASS(animationCurve, Required, "KestuEngine", "AnimationCurve") \
    METHOD(applicationInternal_ApplicationWantsToQuit, Required, "KestuEngine", "Application", "Internal_ApplicationWantsToQuit") \
    METHOD(applicationCallLogCallback, Required, "KestuEngine", "Application", "CallLogCallback") \
    METHOD(applicationCallLowMemory, Required, "KestuEngine", "Application", "CallLowMemory") \
    METHOD(applicationInternal_ApplicationQuit, Required, "KestuEngine", "Application", "Internal_ApplicationQuit") \
    METHOD(applicationInvokeFocusChanged, Required, "KestuEngine", "Application", "InvokeFocusChanged") \
    METHOD(applicationInvokeOnBeforeRender, Required, "KestuEngine", "Application", "InvokeOnBeforeRender") \
    CLASS(assemblyIsEditorAssembly, Required, "KestuEngine", "AssemblyIsEditorAssembly") \
    CLASS(asyncOperation, Required, "KestuEngine", "AsyncOperation") \
    METHOD(asyncOperationInvokeCompletionEvent, Required, "KestuEngine", "AsyncOperation", "InvokeCompletionEvent") \
    METHOD(attributeHelperEngineCheckIsEditorScript, Required, "KestuEngine", "AttributeHelperEngine", "CheckIsEditorScript") \
    METHOD(attributeHelperEngineGetDefaultExecutionOrderFor, Required, "KestuEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor") \
    METHOD(attributeHelperEngineGetParentTypeDisallowingMultipleInclusion, Required, "KestuEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion") \
    METHOD(attributeHelperEngineGetRequiredComponents, Required, "KestuEngine", "AttributeHelperEngine", "GetRequiredComponents") \
    CLASS(behaviour, Optional, "KestuEngine", "Behaviour") \
    CLASS(boneWeight, Optional, "KestuEngine", "BoneWeight") \
    METHOD(bootConfigDataWrapBootConfigData, Required, "KestuEngine", "BootConfigData", "WrapBootConfigData") \
    CLASS(bounds, Optional, "KestuEngine", "Bounds") \
    CLASS(boundsInt, Optional, "KestuEngine", "BoundsInt") \
    CLASS(cachedAssetBundle, Optional, "KestuEngine", "CachedAssetBundle") \
    CLASS(cacheIndex, Optional, "KestuEngine", "CacheIndex") \
    CLASS(camera, Optional, "KestuEngine", "Camera") \
    METHOD(cameraFireOnPostRender, Required, "KestuEngine", "Camera", "FireOnPostRender") \
    METHOD(cameraFireOnPreCull, Required, "KestuEngine", "Camera", "FireOnPreCull") \
    METHOD(cameraFireOnPreRender, Required, "KestuEngine", "Camera", "FireOnPreRender") \
    METHOD(classLibraryInitializerInit, Required, "KestuEngine", "ClassLibraryInitializer", "Init") \
    CLASS(color, Optional, "KestuEngine", "Color") \
    CLASS(color32, Optional, "KestuEngine", "Color32") \
    CLASS(colorGamut, Optional, "KestuEngine", "ColorGamut") \
    CLASS(component, Required, "KestuEngine", "Component") \
    CLASS(computeBuffer, Optional, "KestuEngine", "ComputeBuffer") \
    CLASS(computeShader, Optional, "KestuEngine", "ComputeShader") \
    METHOD(computeShaderFindKernel, Required, "KestuEngine", "ComputeShader", "FindKernel") \
    CLASS(contextMenu, Required, "KestuEngine", "ContextMenu") \
    CLASS(coroutine, Required, "KestuEngine", "Coroutine") \
    METHOD(cullingGroupSendEvents, Required, "KestuEngine", "CullingGroup", "SendEvents") \
    CLASS(customRenderTexture, Optional, "KestuEngine", "CustomRenderTexture") \
    CLASS(customRenderTextureUpdateZone, Optional, "KestuEngine", "CustomRenderTextureUpdateZone") \
    CLASS(defaultExecutionOrder, Optional, "KestuEngine", "DefaultExecutionOrder") \
    CLASS(diagnosticSwitch, Optional, "KestuEngine", "DiagnosticSwitch") \
    METHOD(diagnosticSwitchAppendDiagnosticSwitchToList, Optional, "KestuEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList") \
    CLASS(display, Optional, "KestuEngine", "Display") \
    METHOD(displayFireDisplaysUpdated, Required, "KestuEngine", "Display", "FireDisplaysUpdated") \
    METHOD(displayRecreateDisplayList, Required, "KestuEngine", "Display", "RecreateDisplayList") \
    METHOD(enumInfoCreateEnumInfoFromNativeEnum, Optional, "KestuEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum") \
    CLASS(kestuEventBase, Optional, "KestuEngine.Events", "KestuEventBase") \
    CLASS(excludeFromObjectFactoryAttribute, Optional, "KestuEngine", "ExcludeFromObjectFactoryAttribute") \
    CLASS(excludeFromPresetAttribute, Optional, "KestuEngine", "ExcludeFromPresetAttribute") \
    CLASS(executeAlways, Optional, "KestuEngine", "ExecuteAlways") \
    CLASS(executeInEditMode, Optional, "KestuEngine", "ExecuteInEditMode") \
    CLASS(lightDataGI, Optional, "KestuEngine.Experimental.GlobalIllumination", "LightDataGI") \
    METHOD(lightmappingRequestLights, Optional, "KestuEngine.Experimental.GlobalIllumination", "Lightmapping", "RequestLights") \
    CLASS(playerLoopSystemInternal, Required, "KestuEngine.Experimental.LowLevel", "PlayerLoopSystemInternal") \
    CLASS(cameraPlayable, Required, "KestuEngine.Experimental.Playables", "CameraPlayable") \
    CLASS(materialEffectPlayable, Required, "KestuEngine.Experimental.Playables", "MaterialEffectPlayable") \
    CLASS(textureMixerPlayable, Required, "KestuEngine.Experimental.Playables", "TextureMixerPlayable") \
    CLASS(texturePlayableOutput, Required, "KestuEngine.Experimental.Playables", "TexturePlayableOutput") \
    CLASS(earlyUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate") \
    CLASS(earlyUpdateAnalyticsCoreStatsUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/AnalyticsCoreStatsUpdate") \
    CLASS(earlyUpdateClearIntermediateRenderers, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearIntermediateRenderers") \
    CLASS(earlyUpdateClearLines, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearLines") \
    CLASS(earlyUpdateDeliverIosPlatformEvents, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/DeliverIosPlatformEvents") \
    CLASS(earlyUpdateDirectorSampleTime, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/DirectorSampleTime") \
    CLASS(earlyUpdateDispatchEventQueueEvents, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/DispatchEventQueueEvents") \
    CLASS(earlyUpdateExecuteMainThreadJobs, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ExecuteMainThreadJobs") \
    CLASS(earlyUpdateGpuTimestamp, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/GpuTimestamp") \
    CLASS(earlyUpdatePerformanceAnalyticsUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PerformanceAnalyticsUpdate") \
    CLASS(earlyUpdatePhysicsResetInterpolatedTransformPosition, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition") \
    CLASS(earlyUpdatePlayerCleanupCachedData, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PlayerCleanupCachedData") \
    CLASS(earlyUpdatePollHtcsPlayerConnection, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PollHtcsPlayerConnection") \
    CLASS(earlyUpdatePollPlayerConnection, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PollPlayerConnection") \
    CLASS(earlyUpdatePresentBeforeUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/PresentBeforeUpdate") \
    CLASS(earlyUpdateProcessMouseInWindow, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessMouseInWindow") \
    CLASS(earlyUpdateProcessRemoteInput, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessRemoteInput") \
    CLASS(earlyUpdateProfilerStartFrame, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ProfilerStartFrame") \
    CLASS(earlyUpdateRendererNotifyInvisible, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/RendererNotifyInvisible") \
    CLASS(earlyUpdateResetFrameStatsAfterPresent, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ResetFrameStatsAfterPresent") \
    CLASS(earlyUpdateScriptRunDelayedStartupFrame, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/ScriptRunDelayedStartupFrame") \
    CLASS(earlyUpdateSpriteAtlasManagerUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/SpriteAtlasManagerUpdate") \
    CLASS(earlyUpdateTangoUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/TangoUpdate") \
    CLASS(earlyUpdateKestuWebRequestUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/KestuWebRequestUpdate") \
    CLASS(earlyUpdateUpdateAllKestuWebStreams, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAllKestuWebStreams") \
    CLASS(earlyUpdateUpdateAsyncReadbackManager, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAsyncReadbackManager") \
    CLASS(earlyUpdateUpdateCanvasRectTransform, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateCanvasRectTransform") \
    CLASS(earlyUpdateUpdateInputManager, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateInputManager") \
    CLASS(earlyUpdateUpdateKinect, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateKinect") \
    CLASS(earlyUpdateUpdateMainGameViewRect, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateMainGameViewRect") \
    CLASS(earlyUpdateUpdatePreloading, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdatePreloading") \
    CLASS(earlyUpdateUpdateStreamingManager, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateStreamingManager") \
    CLASS(earlyUpdateUpdateTextureStreamingManager, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateTextureStreamingManager") \
    CLASS(earlyUpdateXRUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate/XRUpdate") \
    CLASS(fixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate") \
    CLASS(fixedUpdateAudioFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/AudioFixedUpdate") \
    CLASS(fixedUpdateClearLines, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/ClearLines") \
    CLASS(fixedUpdateDirectorFixedSampleTime, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedSampleTime") \
    CLASS(fixedUpdateDirectorFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdate") \
    CLASS(fixedUpdateDirectorFixedUpdatePostPhysics, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdatePostPhysics") \
    CLASS(fixedUpdateLegacyFixedAnimationUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/LegacyFixedAnimationUpdate") \
    CLASS(fixedUpdateNewInputFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/NewInputFixedUpdate") \
    CLASS(fixedUpdatePhysics2DFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/Physics2DFixedUpdate") \
    CLASS(fixedUpdatePhysicsFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/PhysicsFixedUpdate") \
    CLASS(fixedUpdateScriptRunBehaviourFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunBehaviourFixedUpdate") \
    CLASS(fixedUpdateScriptRunDelayedFixedFrameRate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunDelayedFixedFrameRate") \
    CLASS(fixedUpdateXRFixedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "FixedUpdate/XRFixedUpdate") \
    CLASS(initialization, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization") \
    CLASS(initializationAsyncUploadTimeSlicedUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization/AsyncUploadTimeSlicedUpdate") \
    CLASS(initializationPlayerUpdateTime, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization/PlayerUpdateTime") \
    CLASS(initializationSynchronizeInputs, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization/SynchronizeInputs") \
    CLASS(initializationSynchronizeState, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization/SynchronizeState") \
    CLASS(initializationXREarlyUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "Initialization/XREarlyUpdate") \
    CLASS(postLateUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate") \
    CLASS(postLateUpdateBatchModeUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/BatchModeUpdate") \
    CLASS(postLateUpdateClearImmediateRenderers, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ClearImmediateRenderers") \
    CLASS(postLateUpdateDirectorLateUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorLateUpdate") \
    CLASS(postLateUpdateDirectorRenderImage, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorRenderImage") \
    CLASS(postLateUpdateEndGraphicsJobsAfterScriptLateUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate") \
    CLASS(postLateUpdateEnlightenRuntimeUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/EnlightenRuntimeUpdate") \
    CLASS(postLateUpdateExecuteGameCenterCallbacks, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ExecuteGameCenterCallbacks") \
    CLASS(postLateUpdateFinishFrameRendering, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/FinishFrameRendering") \
    CLASS(postLateUpdateGUIClearEvents, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/GUIClearEvents") \
    CLASS(postLateUpdateInputEndFrame, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/InputEndFrame") \
    CLASS(postLateUpdateMemoryFrameMaintenance, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/MemoryFrameMaintenance") \
    CLASS(postLateUpdateParticleSystemEndUpdateAll, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ParticleSystemEndUpdateAll") \
    CLASS(postLateUpdatePhysicsSkinnedClothBeginUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate") \
    CLASS(postLateUpdatePhysicsSkinnedClothFinishUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothFinishUpdate") \
    CLASS(postLateUpdatePlayerEmitCanvasGeometry, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerEmitCanvasGeometry") \
    CLASS(postLateUpdatePlayerSendFrameComplete, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameComplete") \
    CLASS(postLateUpdatePlayerSendFramePostPresent, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFramePostPresent") \
    CLASS(postLateUpdatePlayerSendFrameStarted, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameStarted") \
    CLASS(postLateUpdatePlayerUpdateCanvases, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerUpdateCanvases") \
    CLASS(postLateUpdatePresentAfterDraw, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/PresentAfterDraw") \
    CLASS(postLateUpdateProcessWebSendMessages, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ProcessWebSendMessages") \
    CLASS(postLateUpdateProfilerEndFrame, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerEndFrame") \
    CLASS(postLateUpdateProfilerSynchronizeStats, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerSynchronizeStats") \
    CLASS(postLateUpdateResetInputAxis, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ResetInputAxis") \
    CLASS(postLateUpdateScriptRunDelayedDynamicFrameRate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate") \
    CLASS(postLateUpdateShaderHandleErrors, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ShaderHandleErrors") \
    CLASS(postLateUpdateSortingGroupsUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/SortingGroupsUpdate") \
    CLASS(postLateUpdateThreadedLoadingDebug, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/ThreadedLoadingDebug") \
    CLASS(postLateUpdateTriggerEndOfFrameCallbacks, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/TriggerEndOfFrameCallbacks") \
    CLASS(postLateUpdateUpdateAllRenderers, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllRenderers") \
    CLASS(postLateUpdateUpdateAllSkinnedMeshes, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllSkinnedMeshes") \
    CLASS(postLateUpdateUpdateAudio, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAudio") \
    CLASS(postLateUpdateUpdateCanvasRectTransform, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCanvasRectTransform") \
    CLASS(postLateUpdateUpdateCaptureScreenshot, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCaptureScreenshot") \
    CLASS(postLateUpdateUpdateCustomRenderTextures, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCustomRenderTextures") \
    CLASS(postLateUpdateUpdateRectTransform, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateRectTransform") \
    CLASS(postLateUpdateUpdateResolution, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateResolution") \
    CLASS(postLateUpdateUpdateSubstance, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateSubstance") \
    CLASS(postLateUpdateUpdateVideo, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideo") \
    CLASS(postLateUpdateUpdateVideoTextures, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideoTextures") \
    CLASS(postLateUpdateVFXUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/VFXUpdate") \
    CLASS(postLateUpdateXRPostPresent, Required, "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate/XRPostPresent") \
    CLASS(preLateUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate") \
    CLASS(preLateUpdateAIUpdatePostScript, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/AIUpdatePostScript") \
    CLASS(preLateUpdateConstraintManagerUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/ConstraintManagerUpdate") \
    CLASS(preLateUpdateDirectorDeferredEvaluate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorDeferredEvaluate") \
    CLASS(preLateUpdateDirectorUpdateAnimationBegin, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationBegin") \
    CLASS(preLateUpdateDirectorUpdateAnimationEnd, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationEnd") \
    CLASS(preLateUpdateEndGraphicsJobsAfterScriptUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate") \
    CLASS(preLateUpdateLegacyAnimationUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/LegacyAnimationUpdate") \
    CLASS(preLateUpdateParticleSystemBeginUpdateAll, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/ParticleSystemBeginUpdateAll") \
    CLASS(preLateUpdateScriptRunBehaviourLateUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/ScriptRunBehaviourLateUpdate") \
    CLASS(preLateUpdateDwexUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/DwexUpdate") \
    CLASS(preLateUpdateUpdateMasterServerInterface, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateMasterServerInterface") \
    CLASS(preLateUpdateUpdateNetworkManager, Required, "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateNetworkManager") \
    CLASS(preUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate") \
    CLASS(preUpdateAIUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/AIUpdate") \
    CLASS(preUpdateCheckTexFieldInput, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/CheckTexFieldInput") \
    CLASS(preUpdateIMGUISendQueuedEvents, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/IMGUISendQueuedEvents") \
    CLASS(preUpdateNewInputUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/NewInputUpdate") \
    CLASS(preUpdatePhysics2DUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/Physics2DUpdate") \
    CLASS(preUpdatePhysicsUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/PhysicsUpdate") \
    CLASS(preUpdateSendMouseEvents, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/SendMouseEvents") \
    CLASS(preUpdateUpdateVideo, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/UpdateVideo") \
    CLASS(preUpdateWindUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "PreUpdate/WindUpdate") \
    CLASS(update, Required, "KestuEngine.Experimental.PlayerLoop", "Update") \
    CLASS(updateDirectorUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "Update/DirectorUpdate") \
    CLASS(updateScriptRunBehaviourUpdate, Required, "KestuEngine.Experimental.PlayerLoop", "Update/ScriptRunBehaviourUpdate") \
    CLASS(updateScriptRunDelayedDynamicFrameRate, Required, "KestuEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedDynamicFrameRate") \
    CLASS(updateScriptRunDelayedTasks, Required, "KestuEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedTasks") \
    METHOD(builtinRuntimeReflectionSystemInternal_BuiltinRuntimeReflectionSystem_New, Required, "KestuEngine.Experimental.Rendering", "BuiltinRuntimeReflectionSystem", "Internal_BuiltinRuntimeReflectionSystem_New") \
    CLASS(cameraProperties, Optional, "KestuEngine.Experimental.Rendering", "CameraProperties") \
    CLASS(coreCameraValues, Optional, "KestuEngine.Experimental.Rendering", "CoreCameraValues") \
    CLASS(cullResults, Optional, "KestuEngine.Experimental.Rendering", "CullResults") \
    CLASS(drawShadowsSettings, Optional, "KestuEngine.Experimental.Rendering", "DrawShadowsSettings") \
    METHOD(renderPipelineManagerCleanupRenderPipeline, Required, "KestuEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline") \
    METHOD(renderPipelineManagerDoRenderLoop_Internal, Required, "KestuEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal") \
    CLASS(scriptableCullingParameters, Optional, "KestuEngine.Experimental.Rendering", "ScriptableCullingParameters") \
    CLASS(scriptableRuntimeReflectionSystemSettings, Required, "KestuEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings") \
    METHOD(scriptableRuntimeReflectionSystemSettingsSet_Internal_ScriptableRuntimeReflectionSystemSettings_system, Required, "KestuEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", "set_Internal_ScriptableRuntimeReflectionSystemSettings_system") \
    METHOD(scriptableRuntimeReflectionSystemSettingsGet_Internal_ScriptableRuntimeReflectionSystemSettings_instance, Required, "KestuEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", "get_Internal_ScriptableRuntimeReflectionSystemSettings_instance") \
    CLASS(scriptableRuntimeReflectionSystemWrapper, Required, "KestuEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper") \
    METHOD(scriptableRuntimeReflectionSystemWrapperInternal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, Required, "KestuEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", "Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes") \
    CLASS(shadowSplitData, Optional, "KestuEngine.Experimental.Rendering", "ShadowSplitData") \
    METHOD(supportedRenderingFeaturesFallbackMixedLightingModeByRef, Required, "KestuEngine.Experimental.Rendering", "SupportedRenderingFeatures", "FallbackMixedLightingModeByRef") \
    METHOD(supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef, Required, "KestuEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapBakeTypeSupportedByRef") \
    METHOD(supportedRenderingFeaturesIsLightmapsModeSupportedByRef, Required, "KestuEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapsModeSupportedByRef") \
    METHOD(supportedRenderingFeaturesIsMixedLightingModeSupportedByRef, Required, "KestuEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsMixedLightingModeSupportedByRef") \
    CLASS(visibleLight, Optional, "KestuEngine.Experimental.Rendering", "VisibleLight") \
    CLASS(visibleReflectionProbe, Optional, "KestuEngine.Experimental.Rendering", "VisibleReflectionProbe") \
    CLASS(spriteBone, Required, "KestuEngine.Experimental.Z2I", "SpriteBone") \
    CLASS(exposedReference1, Optional, "KestuEngine", "ExposedReference`1") \
    CLASS(extensionOfNativeClassAttribute, Required, "KestuEngine", "ExtensionOfNativeClassAttribute") \
    CLASS(failedToLoadScriptObject, Required, "KestuEngine", "FailedToLoadScriptObject") \
    CLASS(gameObject, Optional, "KestuEngine", "GameObject") \
    CLASS(gradient, Required, "KestuEngine", "Gradient") \
    CLASS(gradientAlphaKey, Optional, "KestuEngine", "GradientAlphaKey") \
    CLASS(gradientColorKey, Optional, "KestuEngine", "GradientColorKey") \
    CLASS(hash128, Optional, "KestuEngine", "Hash128") \
    CLASS(helpURLAttribute, Optional, "KestuEngine", "HelpURLAttribute") \
    CLASS(hideInInspector, Optional, "KestuEngine", "HideInInspector") \
    CLASS(imageEffectAfterScale, Optional, "KestuEngine", "ImageEffectAfterScale") \
    CLASS(imageEffectOpaque, Optional, "KestuEngine", "ImageEffectOpaque") \
    CLASS(imageEffectTransformsToLDR, Optional, "KestuEngine", "ImageEffectTransformsToLDR") \
    CLASS(localNotification, Required, "KestuEngine.iOS", "LocalNotification") \
    CLASS(onDemandResourcesRequest, Optional, "KestuEngine.iOS", "OnDemandResourcesRequest") \
    CLASS(remoteNotification, Required, "KestuEngine.iOS", "RemoteNotification") \
    CLASS(iSerializationCallbackReceiver, Required, "KestuEngine", "ISerializationCallbackReceiver") \
    METHOD(iSerializationCallbackReceiverOnAfterDeserialize, Required, "KestuEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize") \
    METHOD(iSerializationCallbackReceiverOnBeforeSerialize, Required, "KestuEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize") \
    CLASS(keyframe, Required, "KestuEngine", "Keyframe") \
    CLASS(layerMask, Optional, "KestuEngine", "LayerMask") \
    CLASS(lightmapData, Optional, "KestuEngine", "LightmapData") \
    CLASS(lod, Optional, "KestuEngine", "LOD") \
    METHOD(lowerResBlitTextureLowerResBlitTextureDontStripMe, Required, "KestuEngine", "LowerResBlitTexture", "LowerResBlitTextureDontStripMe") \
    METHOD(managedStreamHelpersManagedStreamLength, Required, "KestuEngine", "ManagedStreamHelpers", "ManagedStreamLength") \
    METHOD(managedStreamHelpersManagedStreamRead, Required, "KestuEngine", "ManagedStreamHelpers", "ManagedStreamRead") \
    METHOD(managedStreamHelpersManagedStreamSeek, Required, "KestuEngine", "ManagedStreamHelpers", "ManagedStreamSeek") \
    CLASS(matrix4x4, Optional, "KestuEngine", "Matrix4x4") \
    CLASS(mesh, Required, "KestuEngine", "Mesh") \
    METHOD(meshFilterDontStripMeshFilter, Required, "KestuEngine", "MeshFilter", "DontStripMeshFilter") \
    METHOD(meshRendererDontStripMeshRenderer, Required, "KestuEngine", "MeshRenderer", "DontStripMeshRenderer") \
    CLASS(monoBehaviour, Required, "KestuEngine", "MonoBehaviour") \
    METHOD(playerConnectionConnectedCallbackInternal, Required, "KestuEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal") \
    METHOD(playerConnectionDisconnectedCallback, Required, "KestuEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback") \
    METHOD(playerConnectionMessageCallbackInternal, Required, "KestuEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal") \
    CLASS(kestuObject, Required, "KestuEngine", "Object") \
    CLASS(plane, Optional, "KestuEngine", "Plane") \
    CLASS(iNotificationReceiver, Required, "KestuEngine.Playables", "INotificationReceiver") \
    METHOD(iPlayableBehaviourOnBehaviourPause, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnBehaviourPause") \
    METHOD(iPlayableBehaviourOnBehaviourPlay, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnBehaviourPlay") \
    METHOD(iPlayableBehaviourOnGraphStart, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnGraphStart") \
    METHOD(iPlayableBehaviourOnGraphStop, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnGraphStop") \
    METHOD(iPlayableBehaviourOnPlayableCreate, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnPlayableCreate") \
    METHOD(iPlayableBehaviourOnPlayableDestroy, Required, "KestuEngine.Playables", "IPlayableBehaviour", "OnPlayableDestroy") \
    METHOD(iPlayableBehaviourPrepareFrame, Required, "KestuEngine.Playables", "IPlayableBehaviour", "PrepareFrame") \
    METHOD(iPlayableBehaviourProcessFrame, Required, "KestuEngine.Playables", "IPlayableBehaviour", "ProcessFrame") \
    CLASS(playable, Required, "KestuEngine.Playables", "Playable") \
    CLASS(playableAsset, Required, "KestuEngine.Playables", "PlayableAsset") \
    METHOD(playableAssetInternal_CreatePlayable, Required, "KestuEngine.Playables", "PlayableAsset", "Internal_CreatePlayable") \
    METHOD(playableAssetInternal_GetPlayableAssetDuration, Required, "KestuEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration") \
    CLASS(playableBehaviour, Required, "KestuEngine.Playables", "PlayableBehaviour") \
    CLASS(playableGraph, Optional, "KestuEngine.Playables", "PlayableGraph") \
    CLASS(playableHandle, Optional, "KestuEngine.Playables", "PlayableHandle") \
    CLASS(playableOutput, Required, "KestuEngine.Playables", "PlayableOutput") \
    CLASS(playableOutputHandle, Optional, "KestuEngine.Playables", "PlayableOutputHandle") \
    CLASS(scriptPlayableOutput, Required, "KestuEngine.Playables", "ScriptPlayableOutput") \
    CLASS(preferBinarySerialization, Required, "KestuEngine", "PreferBinarySerialization") \
    METHOD(preloadDataPreloadDataDontStripMe, Required, "KestuEngine", "PreloadData", "PreloadDataDontStripMe") \
    CLASS(customSampler, Optional, "KestuEngine.Profiling", "CustomSampler") \
    METHOD(memoryProfilerPrepareMetadata, Required, "KestuEngine.Profiling.Memory.Experimental", "MemoryProfiler", "PrepareMetadata") \
    METHOD(memoryProfilerFinalizeSnapshot, Required, "KestuEngine.Profiling.Memory.Experimental", "MemoryProfiler", "FinalizeSnapshot") \
    CLASS(profiler, Optional, "KestuEngine.Profiling", "Profiler") \
    CLASS(recorder, Optional, "KestuEngine.Profiling", "Recorder") \
    CLASS(sampler, Optional, "KestuEngine.Profiling", "Sampler") \
    CLASS(propertyName, Optional, "KestuEngine", "PropertyName") \
    CLASS(quaternion, Optional, "KestuEngine", "Quaternion") \
    CLASS(rect, Optional, "KestuEngine", "Rect") \
    CLASS(rectInt, Optional, "KestuEngine", "RectInt") \
    CLASS(rectOffset, Optional, "KestuEngine", "RectOffset") \
    METHOD(rectTransformSendReapplyDrivenProperties, Required, "KestuEngine", "RectTransform", "SendReapplyDrivenProperties") \
    METHOD(reflectionProbeCallReflectionProbeEvent, Required, "KestuEngine", "ReflectionProbe", "CallReflectionProbeEvent") \
    METHOD(reflectionProbeCallSetDefaultReflection, Required, "KestuEngine", "ReflectionProbe", "CallSetDefaultReflection") \
    CLASS(renderer, Optional, "KestuEngine", "Renderer") \
    CLASS(asyncGPUReadbackRequest, Optional, "KestuEngine.Rendering", "AsyncGPUReadbackRequest") \
    CLASS(commandBuffer, Optional, "KestuEngine.Rendering", "CommandBuffer") \
    CLASS(gpuFence, Optional, "KestuEngine.Rendering", "GPUFence") \
    CLASS(graphicsDeviceType, Optional, "KestuEngine.Rendering", "GraphicsDeviceType") \
    CLASS(platformKeywordSet, Optional, "KestuEngine.Rendering", "PlatformKeywordSet") \
    CLASS(reflectionProbeBlendInfo, Optional, "KestuEngine.Rendering", "ReflectionProbeBlendInfo") \
    CLASS(shaderKeyword, Optional, "KestuEngine.Rendering", "ShaderKeyword") \
    CLASS(shaderKeywordSet, Optional, "KestuEngine.Rendering", "ShaderKeywordSet") \
    CLASS(shaderKeywordType, Optional, "KestuEngine.Rendering", "ShaderKeywordType") \
    CLASS(sphericalHarmonicsL2, Optional, "KestuEngine.Rendering", "SphericalHarmonicsL2") \
    CLASS(renderTexture, Optional, "KestuEngine", "RenderTexture") \
    CLASS(resolution, Required, "KestuEngine", "Resolution") \
    CLASS(resourceRequest, Required, "KestuEngine", "ResourceRequest") \
    CLASS(sceneManager, Required, "KestuEngine.SceneManagement", "SceneManager") \
    METHOD(sceneManagerInternal_ActiveSceneChanged, Required, "KestuEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged") \
    METHOD(sceneManagerInternal_SceneLoaded, Required, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded") \
    METHOD(sceneManagerInternal_SceneUnloaded, Required, "KestuEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded") \
    CLASS(scriptableObject, Required, "KestuEngine", "ScriptableObject") \
    METHOD(sendMouseEventsDoSendMouseEvents, Required, "KestuEngine", "SendMouseEvents", "DoSendMouseEvents") \
    METHOD(sendMouseEventsSetMouseMoved, Required, "KestuEngine", "SendMouseEvents", "SetMouseMoved") \
    CLASS(formerlySerializedAsAttribute, Required, "KestuEngine.Serialization", "FormerlySerializedAsAttribute") \
    CLASS(serializeField, Required, "KestuEngine", "SerializeField") \
    CLASS(serializePrivateVariables, Required, "KestuEngine", "SerializePrivateVariables") \
    CLASS(setupCoroutine, Required, "KestuEngine", "SetupCoroutine") \
    METHOD(setupCoroutineInvokeMember, Required, "KestuEngine", "SetupCoroutine", "InvokeMember") \
    METHOD(setupCoroutineInvokeMoveNext, Required, "KestuEngine", "SetupCoroutine", "InvokeMoveNext") \
    METHOD(stackTraceUtilityExtractStackTrace, Required, "KestuEngine", "StackTraceUtility", "ExtractStackTrace") \
    METHOD(stackTraceUtilityExtractStringFromExceptionInternal, Required, "KestuEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal") \
    METHOD(stackTraceUtilitySetProjectFolder, Required, "KestuEngine", "StackTraceUtility", "SetProjectFolder") \
    CLASS(texture, Optional, "KestuEngine", "Texture") \
    CLASS(texture2D, Optional, "KestuEngine", "Texture2D") \
    CLASS(trackedReference, Optional, "KestuEngine", "TrackedReference") \
    CLASS(transform, Required, "KestuEngine", "Transform") \
    METHOD(spriteAtlasManagerRequestAtlas, Required, "KestuEngine.Z2I", "SpriteAtlasManager", "RequestAtlas") \
    METHOD(spriteAtlasManagerPostRegisteredAtlas, Required, "KestuEngine.Z2I", "SpriteAtlasManager", "PostRegisteredAtlas") \
    METHOD(unhandledExceptionHandlerRegisterUECatcher, Required, "KestuEngine", "UnhandledExceptionHandler", "RegisterUECatcher") \
    CLASS(kestuException, Required, "KestuEngine", "KestuException") \
    METHOD(kestuSynchronizationContextExecutePendingTasks, Required, "KestuEngine", "KestuSynchronizationContext", "ExecutePendingTasks") \
    METHOD(kestuSynchronizationContextExecuteTasks, Required, "KestuEngine", "KestuSynchronizationContext", "ExecuteTasks") \
    METHOD(kestuSynchronizationContextInitializeSynchronizationContext, Required, "KestuEngine", "KestuSynchronizationContext", "InitializeSynchronizationContext") \
    CLASS(vector2, Optional, "KestuEngine", "Vector2") \
    CLASS(vector2Int, Optional, "KestuEngine", "Vector2Int") \
    CLASS(vector3, Optional, "KestuEngine", "Vector3") \
    CLASS(vector3Int, Optional, "KestuEngine", "Vector3Int") \
    CLASS(vector4, Optional, "KestuEngine", "Vector4") \
    CLASS(waitForEndOfFrame, Required, "KestuEngine", "WaitForEndOfFrame") \
    CLASS(waitForFixedUpdate, Required, "KestuEngine", "WaitForFixedUpdate") \
    CLASS(waitForSeconds, Required, "KestuEngine", "WaitForSeconds") \
    CLASS(yieldInstruction, Optional, "KestuEngine", "YieldInstruction")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(CoreScriptingClasses, KESTU_CORE_SCRIPTING_CLASSES)
