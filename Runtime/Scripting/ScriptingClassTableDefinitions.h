// The managed classes and methods native code reaches by slot, one list per module assembly,
// and the class proxies. These lists are the one description of them: the table records, their
// builders, the class proxies and the build's stand-in module assemblies are all made from them.
//
// Table entries: CLASS(field, Required|Optional, namespace, class) and
// METHOD(field, Required|Optional, namespace, class, method), in slot order. A nested class is
// written "Outer/Inner" with the namespace of the enclosing class; a generic class keeps its
// arity suffix ("ExposedReference`1"). Required entries that are missing are reported when the
// table is built; optional ones leave their slot null silently.
#pragma once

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
    CLASS(spriteBone, Required, "KestuEngine.Experimental.K2D", "SpriteBone") \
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
    METHOD(spriteAtlasManagerRequestAtlas, Required, "KestuEngine.K2D", "SpriteAtlasManager", "RequestAtlas") \
    METHOD(spriteAtlasManagerPostRegisteredAtlas, Required, "KestuEngine.K2D", "SpriteAtlasManager", "PostRegisteredAtlas") \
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

// "KestuEngine.AudioModule.dll", 11 slots.
#define KESTU_AUDIO_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(audioClipPlayable, Required, "KestuEngine.Audio", "AudioClipPlayable") \
    CLASS(audioMixerPlayable, Required, "KestuEngine.Audio", "AudioMixerPlayable") \
    CLASS(audioPlayableOutput, Required, "KestuEngine.Audio", "AudioPlayableOutput") \
    METHOD(audioClipInvokePCMReaderCallback_Internal, Required, "KestuEngine", "AudioClip", "InvokePCMReaderCallback_Internal") \
    METHOD(audioClipInvokePCMSetPositionCallback_Internal, Required, "KestuEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal") \
    METHOD(audioSettingsInvokeOnAudioConfigurationChanged, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged") \
    METHOD(audioSettingsInvokeOnAudioManagerUpdate, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioManagerUpdate") \
    METHOD(audioSettingsInvokeOnAudioSourcePlay, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioSourcePlay") \
    METHOD(audioSampleProviderInvokeSampleFramesAvailable, Required, "KestuEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable") \
    METHOD(audioSampleProviderInvokeSampleFramesOverflow, Required, "KestuEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow") \
    CLASS(webCamDevice, Optional, "KestuEngine", "WebCamDevice")

// "KestuEngine.UIModule.dll", 1 slots.
#define KESTU_UI_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(canvasSendWillRenderCanvases, Required, "KestuEngine", "Canvas", "SendWillRenderCanvases")

// "KestuEngine.IMGUIModule.dll", 14 slots.
#define KESTU_IMGUI_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(eventInternal_MakeMasterEventCurrent, Required, "KestuEngine", "Event", "Internal_MakeMasterEventCurrent") \
    METHOD(guiCallWindowDelegate, Required, "KestuEngine", "GUI", "CallWindowDelegate") \
    CLASS(guiContent, Optional, "KestuEngine", "GUIContent") \
    CLASS(guiSkin, Required, "KestuEngine", "GUISkin") \
    CLASS(guiStyle, Required, "KestuEngine", "GUIStyle") \
    METHOD(guiTargetAttributeGetGUITargetAttrValue, Required, "KestuEngine", "GUITargetAttribute", "GetGUITargetAttrValue") \
    METHOD(guiUtilityEndContainerGUIFromException, Required, "KestuEngine", "GUIUtility", "EndContainerGUIFromException") \
    METHOD(guiUtilityEndGUIFromException, Required, "KestuEngine", "GUIUtility", "EndGUIFromException") \
    METHOD(guiUtilityProcessEvent, Required, "KestuEngine", "GUIUtility", "ProcessEvent") \
    METHOD(guiUtilityBeginGUI, Required, "KestuEngine", "GUIUtility", "BeginGUI") \
    METHOD(guiUtilityEndGUI, Required, "KestuEngine", "GUIUtility", "EndGUI") \
    METHOD(guiUtilityMarkGUIChanged, Required, "KestuEngine", "GUIUtility", "MarkGUIChanged") \
    METHOD(guiUtilityRemoveCapture, Required, "KestuEngine", "GUIUtility", "RemoveCapture") \
    METHOD(guiUtilityTakeCapture, Required, "KestuEngine", "GUIUtility", "TakeCapture")

// "KestuEngine.TextRenderingModule.dll", 6 slots.
#define KESTU_TEXT_RENDERING_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(characterInfo, Optional, "KestuEngine", "CharacterInfo") \
    METHOD(fontInvokeTextureRebuilt_Internal, Required, "KestuEngine", "Font", "InvokeTextureRebuilt_Internal") \
    CLASS(textGenerator, Optional, "KestuEngine", "TextGenerator") \
    CLASS(uiCharInfo, Optional, "KestuEngine", "UICharInfo") \
    CLASS(uiLineInfo, Optional, "KestuEngine", "UILineInfo") \
    CLASS(uiVertex, Optional, "KestuEngine", "UIVertex")

// "KestuEngine.KestuWebRequestModule.dll", 7 slots.
#define KESTU_WEB_REQUEST_SCRIPTING_CLASSES(CLASS, METHOD) \
    METHOD(certificateHandlerValidateCertificateNative, Required, "KestuEngine.Networking", "CertificateHandler", "ValidateCertificateNative") \
    METHOD(downloadHandlerReceiveData, Optional, "KestuEngine.Networking", "DownloadHandler", "ReceiveData") \
    METHOD(downloadHandlerGetProgress, Optional, "KestuEngine.Networking", "DownloadHandler", "GetProgress") \
    METHOD(downloadHandlerCompleteContent, Optional, "KestuEngine.Networking", "DownloadHandler", "CompleteContent") \
    METHOD(downloadHandlerReceiveContentLength, Optional, "KestuEngine.Networking", "DownloadHandler", "ReceiveContentLength") \
    CLASS(kestuWebRequestAsyncOperation, Optional, "KestuEngine.Networking", "KestuWebRequestAsyncOperation") \
    METHOD(webRequestUtilsRedirectTo, Required, "KestuEngineInternal", "WebRequestUtils", "RedirectTo")

// "KestuEngine.GameCenterModule.dll", 26 slots.
#define KESTU_GAME_CENTER_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(gameCenterPlatform, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform") \
    METHOD(gameCenterPlatformAchievementCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper") \
    METHOD(gameCenterPlatformAuthenticateCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper") \
    METHOD(gameCenterPlatformClearAchievementDescriptions, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions") \
    METHOD(gameCenterPlatformClearFriends, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends") \
    METHOD(gameCenterPlatformClearUsers, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers") \
    METHOD(gameCenterPlatformLeaderboardCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper") \
    METHOD(gameCenterPlatformPopulateLocalUser, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser") \
    METHOD(gameCenterPlatformProgressCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper") \
    METHOD(gameCenterPlatformSafeSetUserImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage") \
    METHOD(gameCenterPlatformScoreCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper") \
    METHOD(gameCenterPlatformScoreLoaderCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper") \
    METHOD(gameCenterPlatformSetAchievementDescription, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription") \
    METHOD(gameCenterPlatformSetAchievementDescriptionImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage") \
    METHOD(gameCenterPlatformSetFriendImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage") \
    METHOD(gameCenterPlatformSetFriends, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends") \
    METHOD(gameCenterPlatformSetUser, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser") \
    METHOD(gameCenterPlatformSetUserImage, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage") \
    METHOD(gameCenterPlatformTriggerAchievementDescriptionCallback, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback") \
    METHOD(gameCenterPlatformTriggerFriendsCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper") \
    METHOD(gameCenterPlatformTriggerResetAchievementCallback, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback") \
    METHOD(gameCenterPlatformTriggerUsersCallbackWrapper, Required, "KestuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper") \
    CLASS(gcAchievementData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcAchievementData") \
    CLASS(gcAchievementDescriptionData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData") \
    CLASS(gcScoreData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcScoreData") \
    CLASS(gcUserProfileData, Required, "KestuEngine.SocialPlatforms.GameCenter", "GcUserProfileData")

// "KestuEngine.Physics2DModule.dll", 6 slots.
#define KESTU_PHYSICS2D_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(collider2D, Optional, "KestuEngine", "Collider2D") \
    CLASS(collision2D, Required, "KestuEngine", "Collision2D") \
    CLASS(contactFilter2D, Optional, "KestuEngine", "ContactFilter2D") \
    CLASS(contactPoint2D, Required, "KestuEngine", "ContactPoint2D") \
    CLASS(physicsJobOptions2D, Optional, "KestuEngine", "PhysicsJobOptions2D") \
    CLASS(raycastHit2D, Optional, "KestuEngine", "RaycastHit2D")

// "KestuEngine.VideoModule.dll", 22 slots.
#define KESTU_VIDEO_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(videoClipPlayable, Required, "KestuEngine.Experimental.Video", "VideoClipPlayable") \
    CLASS(video3DLayout, Required, "KestuEngine.Video", "Video3DLayout") \
    CLASS(videoAspectRatio, Required, "KestuEngine.Video", "VideoAspectRatio") \
    CLASS(videoAudioOutputMode, Required, "KestuEngine.Video", "VideoAudioOutputMode") \
    CLASS(videoClip, Required, "KestuEngine.Video", "VideoClip") \
    CLASS(videoPlayer, Required, "KestuEngine.Video", "VideoPlayer") \
    METHOD(videoPlayerInvokeClockResyncOccurredCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeClockResyncOccurredCallback_Internal") \
    METHOD(videoPlayerInvokeErrorReceivedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeErrorReceivedCallback_Internal") \
    METHOD(videoPlayerInvokeFrameDroppedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeFrameDroppedCallback_Internal") \
    METHOD(videoPlayerInvokeFrameReadyCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeFrameReadyCallback_Internal") \
    METHOD(videoPlayerInvokeLoopPointReachedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeLoopPointReachedCallback_Internal") \
    METHOD(videoPlayerInvokePrepareCompletedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokePrepareCompletedCallback_Internal") \
    METHOD(videoPlayerInvokeSeekCompletedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeSeekCompletedCallback_Internal") \
    METHOD(videoPlayerInvokeStartedCallback_Internal, Required, "KestuEngine.Video", "VideoPlayer", "InvokeStartedCallback_Internal") \
    CLASS(videoRenderMode, Required, "KestuEngine.Video", "VideoRenderMode") \
    CLASS(videoSource, Required, "KestuEngine.Video", "VideoSource") \
    CLASS(videoTimeReference, Required, "KestuEngine.Video", "VideoTimeReference") \
    CLASS(videoTimeSource, Required, "KestuEngine.Video", "VideoTimeSource") \
    CLASS(videoError, Optional, "KestuEngineInternal.Video", "VideoError") \
    CLASS(videoPixelFormat, Optional, "KestuEngineInternal.Video", "VideoPixelFormat") \
    CLASS(videoPlayback, Optional, "KestuEngineInternal.Video", "VideoPlayback") \
    CLASS(videoPlaybackMgr, Optional, "KestuEngineInternal.Video", "VideoPlaybackMgr")

// "KestuEngine.AnimationModule.dll", 35 slots.
#define KESTU_ANIMATION_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(animationEvent, Required, "KestuEngine", "AnimationEvent") \
    CLASS(aimConstraint, Optional, "KestuEngine.Animations", "AimConstraint") \
    CLASS(animationClipPlayable, Required, "KestuEngine.Animations", "AnimationClipPlayable") \
    CLASS(animationLayerMixerPlayable, Required, "KestuEngine.Animations", "AnimationLayerMixerPlayable") \
    CLASS(animationMixerPlayable, Required, "KestuEngine.Animations", "AnimationMixerPlayable") \
    CLASS(animationMotionXToDeltaPlayable, Required, "KestuEngine.Animations", "AnimationMotionXToDeltaPlayable") \
    CLASS(animationOffsetPlayable, Required, "KestuEngine.Animations", "AnimationOffsetPlayable") \
    CLASS(animationPlayableOutput, Required, "KestuEngine.Animations", "AnimationPlayableOutput") \
    CLASS(animationPosePlayable, Required, "KestuEngine.Animations", "AnimationPosePlayable") \
    CLASS(animationRemoveScalePlayable, Required, "KestuEngine.Animations", "AnimationRemoveScalePlayable") \
    CLASS(animatorControllerPlayable, Required, "KestuEngine.Animations", "AnimatorControllerPlayable") \
    CLASS(constraintSource, Optional, "KestuEngine.Animations", "ConstraintSource") \
    CLASS(lookAtConstraint, Optional, "KestuEngine.Animations", "LookAtConstraint") \
    CLASS(parentConstraint, Optional, "KestuEngine.Animations", "ParentConstraint") \
    CLASS(positionConstraint, Optional, "KestuEngine.Animations", "PositionConstraint") \
    CLASS(rotationConstraint, Optional, "KestuEngine.Animations", "RotationConstraint") \
    CLASS(scaleConstraint, Optional, "KestuEngine.Animations", "ScaleConstraint") \
    CLASS(animationState, Optional, "KestuEngine", "AnimationState") \
    CLASS(animator, Optional, "KestuEngine", "Animator") \
    CLASS(animatorClipInfo, Optional, "KestuEngine", "AnimatorClipInfo") \
    CLASS(animatorControllerParameter, Optional, "KestuEngine", "AnimatorControllerParameter") \
    CLASS(animatorOverrideController, Optional, "KestuEngine", "AnimatorOverrideController") \
    METHOD(animatorOverrideControllerOnInvalidateOverrideController, Required, "KestuEngine", "AnimatorOverrideController", "OnInvalidateOverrideController") \
    CLASS(animatorStateInfo, Required, "KestuEngine", "AnimatorStateInfo") \
    CLASS(animatorTransitionInfo, Required, "KestuEngine", "AnimatorTransitionInfo") \
    CLASS(avatar, Optional, "KestuEngine", "Avatar") \
    CLASS(avatarMask, Optional, "KestuEngine", "AvatarMask") \
    CLASS(animationHumanStream, Required, "KestuEngine.Experimental.Animations", "AnimationHumanStream") \
    CLASS(animationScriptPlayable, Required, "KestuEngine.Experimental.Animations", "AnimationScriptPlayable") \
    CLASS(animationStream, Required, "KestuEngine.Experimental.Animations", "AnimationStream") \
    CLASS(humanBone, Required, "KestuEngine", "HumanBone") \
    CLASS(runtimeAnimatorController, Optional, "KestuEngine", "RuntimeAnimatorController") \
    CLASS(sharedBetweenAnimatorsAttribute, Required, "KestuEngine", "SharedBetweenAnimatorsAttribute") \
    CLASS(skeletonBone, Required, "KestuEngine", "SkeletonBone") \
    CLASS(stateMachineBehaviour, Required, "KestuEngine", "StateMachineBehaviour")

// "KestuEngine.XRModule.dll", 54 slots.
#define KESTU_XR_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(integratedSubsystem, Optional, "KestuEngine.Experimental", "IntegratedSubsystem") \
    CLASS(integratedSubsystem1, Optional, "KestuEngine.Experimental", "IntegratedSubsystem`1") \
    CLASS(integratedSubsystemDescriptor, Optional, "KestuEngine.Experimental", "IntegratedSubsystemDescriptor") \
    CLASS(integratedSubsystemDescriptor1, Optional, "KestuEngine.Experimental", "IntegratedSubsystemDescriptor`1") \
    METHOD(internal_SubsystemDescriptorsInternal_AddDescriptor, Required, "KestuEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_AddDescriptor") \
    METHOD(internal_SubsystemDescriptorsInternal_ClearManagedDescriptors, Required, "KestuEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors") \
    METHOD(internal_SubsystemDescriptorsInternal_InitializeManagedDescriptor, Required, "KestuEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor") \
    METHOD(internal_SubsystemInstancesInternal_ClearManagedInstances, Required, "KestuEngine.Experimental", "Internal_SubsystemInstances", "Internal_ClearManagedInstances") \
    METHOD(internal_SubsystemInstancesInternal_InitializeManagedInstance, Required, "KestuEngine.Experimental", "Internal_SubsystemInstances", "Internal_InitializeManagedInstance") \
    METHOD(internal_SubsystemInstancesInternal_RemoveInstanceByPtr, Required, "KestuEngine.Experimental", "Internal_SubsystemInstances", "Internal_RemoveInstanceByPtr") \
    CLASS(boundedPlane, Optional, "KestuEngine.Experimental.XR", "BoundedPlane") \
    CLASS(meshChangeState, Optional, "KestuEngine.Experimental.XR", "MeshChangeState") \
    CLASS(meshGenerationResult, Required, "KestuEngine.Experimental.XR", "MeshGenerationResult") \
    CLASS(meshGenerationStatus, Required, "KestuEngine.Experimental.XR", "MeshGenerationStatus") \
    CLASS(meshInfo, Optional, "KestuEngine.Experimental.XR", "MeshInfo") \
    CLASS(meshVertexAttributes, Optional, "KestuEngine.Experimental.XR", "MeshVertexAttributes") \
    CLASS(planeAlignment, Optional, "KestuEngine.Experimental.XR", "PlaneAlignment") \
    CLASS(referencePoint, Optional, "KestuEngine.Experimental.XR", "ReferencePoint") \
    CLASS(trackableId, Optional, "KestuEngine.Experimental.XR", "TrackableId") \
    CLASS(trackableType, Optional, "KestuEngine.Experimental.XR", "TrackableType") \
    CLASS(trackingState, Optional, "KestuEngine.Experimental.XR", "TrackingState") \
    CLASS(xrCameraSubsystem, Optional, "KestuEngine.Experimental.XR", "XRCameraSubsystem") \
    METHOD(xrCameraSubsystemInvokeFrameReceivedEvent, Required, "KestuEngine.Experimental.XR", "XRCameraSubsystem", "InvokeFrameReceivedEvent") \
    CLASS(xrCameraSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRCameraSubsystemDescriptor") \
    CLASS(xrDepthSubsystem, Optional, "KestuEngine.Experimental.XR", "XRDepthSubsystem") \
    METHOD(xrDepthSubsystemInvokePointCloudUpdatedEvent, Required, "KestuEngine.Experimental.XR", "XRDepthSubsystem", "InvokePointCloudUpdatedEvent") \
    CLASS(xrDepthSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRDepthSubsystemDescriptor") \
    CLASS(xrDisplaySubsystem, Optional, "KestuEngine.Experimental.XR", "XRDisplaySubsystem") \
    CLASS(xrDisplaySubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRDisplaySubsystemDescriptor") \
    CLASS(xrExampleSubsystem, Optional, "KestuEngine.Experimental.XR", "XRExampleSubsystem") \
    CLASS(xrExampleSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRExampleSubsystemDescriptor") \
    CLASS(xrInputSubsystem, Optional, "KestuEngine.Experimental.XR", "XRInputSubsystem") \
    CLASS(xrInputSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRInputSubsystemDescriptor") \
    CLASS(xrMeshSubsystem, Optional, "KestuEngine.Experimental.XR", "XRMeshSubsystem") \
    METHOD(xrMeshSubsystemInvokeMeshReadyDelegate, Required, "KestuEngine.Experimental.XR", "XRMeshSubsystem", "InvokeMeshReadyDelegate") \
    CLASS(xrMeshSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRMeshSubsystemDescriptor") \
    CLASS(xrPlaneSubsystem, Optional, "KestuEngine.Experimental.XR", "XRPlaneSubsystem") \
    METHOD(xrPlaneSubsystemInvokePlaneAddedEvent, Required, "KestuEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneAddedEvent") \
    METHOD(xrPlaneSubsystemInvokePlaneRemovedEvent, Required, "KestuEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneRemovedEvent") \
    METHOD(xrPlaneSubsystemInvokePlaneUpdatedEvent, Required, "KestuEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneUpdatedEvent") \
    CLASS(xrPlaneSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRPlaneSubsystemDescriptor") \
    CLASS(xrRaycastHit, Optional, "KestuEngine.Experimental.XR", "XRRaycastHit") \
    CLASS(xrRaycastSubsystem, Optional, "KestuEngine.Experimental.XR", "XRRaycastSubsystem") \
    CLASS(xrRaycastSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRRaycastSubsystemDescriptor") \
    CLASS(xrReferencePointSubsystem, Optional, "KestuEngine.Experimental.XR", "XRReferencePointSubsystem") \
    METHOD(xrReferencePointSubsystemInvokeReferencePointUpdatedEvent, Required, "KestuEngine.Experimental.XR", "XRReferencePointSubsystem", "InvokeReferencePointUpdatedEvent") \
    CLASS(xrReferencePointSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor") \
    CLASS(xrSessionSubsystem, Optional, "KestuEngine.Experimental.XR", "XRSessionSubsystem") \
    METHOD(xrSessionSubsystemInvokeTrackingStateChangedEvent, Required, "KestuEngine.Experimental.XR", "XRSessionSubsystem", "InvokeTrackingStateChangedEvent") \
    CLASS(xrSessionSubsystemDescriptor, Optional, "KestuEngine.Experimental.XR", "XRSessionSubsystemDescriptor") \
    CLASS(inputDevice, Optional, "KestuEngine.XR", "InputDevice") \
    CLASS(inputTracking, Required, "KestuEngine.XR", "InputTracking") \
    METHOD(inputTrackingInvokeTrackingEvent, Required, "KestuEngine.XR", "InputTracking", "InvokeTrackingEvent") \
    CLASS(xrNodeState, Optional, "KestuEngine.XR", "XRNodeState")

// The module tables besides the core one: TABLE(record name, entry list, assembly file name).
#define KESTU_SCRIPTING_MODULE_CLASS_TABLES(TABLE) \
    TABLE(AudioScriptingClasses, KESTU_AUDIO_SCRIPTING_CLASSES, "KestuEngine.AudioModule.dll") \
    TABLE(UIScriptingClasses, KESTU_UI_SCRIPTING_CLASSES, "KestuEngine.UIModule.dll") \
    TABLE(IMGUIScriptingClasses, KESTU_IMGUI_SCRIPTING_CLASSES, "KestuEngine.IMGUIModule.dll") \
    TABLE(TextRenderingScriptingClasses, KESTU_TEXT_RENDERING_SCRIPTING_CLASSES, "KestuEngine.TextRenderingModule.dll") \
    TABLE(KestuWebRequestScriptingClasses, KESTU_WEB_REQUEST_SCRIPTING_CLASSES, "KestuEngine.KestuWebRequestModule.dll") \
    TABLE(GameCenterScriptingClasses, KESTU_GAME_CENTER_SCRIPTING_CLASSES, "KestuEngine.GameCenterModule.dll") \
    TABLE(Physics2DScriptingClasses, KESTU_PHYSICS2D_SCRIPTING_CLASSES, "KestuEngine.Physics2DModule.dll") \
    TABLE(VideoScriptingClasses, KESTU_VIDEO_SCRIPTING_CLASSES, "KestuEngine.VideoModule.dll") \
    TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES, "KestuEngine.AnimationModule.dll") \
    TABLE(XRScriptingClasses, KESTU_XR_SCRIPTING_CLASSES, "KestuEngine.XRModule.dll")

// The class proxies, in registration order: assembly, namespace, enclosing class ("" for a
// top-level class), class name as the runtime spells it, and the name the proxy registers under.
#define KESTU_SCRIPTING_CLASS_PROXIES(PROXY) \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "DetailPrototype", "::Scripting::KestuEngine::DetailPrototypeProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "PatchExtents", "::Scripting::KestuEngine::PatchExtentsProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "SplatPrototype", "::Scripting::KestuEngine::SplatPrototypeProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "Terrain", "::Scripting::KestuEngine::TerrainProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "TerrainData", "::Scripting::KestuEngine::TerrainDataProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "TerrainLayer", "::Scripting::KestuEngine::TerrainLayerProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "TreeInstance", "::Scripting::KestuEngine::TreeInstanceProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine", "", "TreePrototype", "::Scripting::KestuEngine::TreePrototypeProxy") \
    PROXY("KestuEngine.TerrainModule.dll", "KestuEngine.Experimental.TerrainAPI", "", "TerrainUtility", "::Scripting::KestuEngine::Experimental::TerrainAPI::TerrainUtilityProxy") \
    PROXY("KestuEngine.UIElementsModule.dll", "KestuEngine.Yoga", "", "Native", "::Scripting::KestuEngine::Yoga::NativeProxy") \
    PROXY("KestuEngine.AccessibilityModule.dll", "KestuEngine.Accessibility", "", "VisionUtility", "::Scripting::KestuEngine::Accessibility::VisionUtilityProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine.Audio", "", "AudioClipPlayable", "::Scripting::KestuEngine::Audio::AudioClipPlayableProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine.Audio", "", "AudioMixerPlayable", "::Scripting::KestuEngine::Audio::AudioMixerPlayableProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine.Audio", "", "AudioPlayableOutput", "::Scripting::KestuEngine::Audio::AudioPlayableOutputProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine", "", "AudioClip", "::Scripting::KestuEngine::AudioClipProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine", "", "AudioSettings", "::Scripting::KestuEngine::AudioSettingsProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine", "", "WebCamDevice", "::Scripting::KestuEngine::WebCamDeviceProxy") \
    PROXY("KestuEngine.AudioModule.dll", "KestuEngine.Experimental.Audio", "", "AudioSampleProvider", "::Scripting::KestuEngine::Experimental::Audio::AudioSampleProviderProxy") \
    PROXY("KestuEngine.DirectorModule.dll", "KestuEngine.Playables", "", "PlayableDirector", "::Scripting::KestuEngine::Playables::PlayableDirectorProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore", "", "FaceInfo", "::Scripting::KestuEngine::TextCore::FaceInfoProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore", "", "Glyph", "::Scripting::KestuEngine::TextCore::GlyphProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore", "", "GlyphMetrics", "::Scripting::KestuEngine::TextCore::GlyphMetricsProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore", "", "GlyphRect", "::Scripting::KestuEngine::TextCore::GlyphRectProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphAdjustmentRecord", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphAdjustmentRecordProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphLoadFlags", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphLoadFlagsProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphMarshallingStruct", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphMarshallingStructProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphPackingMode", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphPackingModeProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphPairAdjustmentRecord", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphPairAdjustmentRecordProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphRenderMode", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphRenderModeProxy") \
    PROXY("KestuEngine.TextCoreModule.dll", "KestuEngine.TextCore.LowLevel", "", "GlyphValueRecord", "::Scripting::KestuEngine::TextCore::LowLevel::GlyphValueRecordProxy") \
    PROXY("KestuEngine.TilemapModule.dll", "KestuEngine.Tilemaps", "", "ITilemap", "::Scripting::KestuEngine::Tilemaps::ITilemapProxy") \
    PROXY("KestuEngine.TilemapModule.dll", "KestuEngine.Tilemaps", "", "TileBase", "::Scripting::KestuEngine::Tilemaps::TileBaseProxy") \
    PROXY("KestuEngine.TilemapModule.dll", "KestuEngine.Tilemaps", "", "Tile", "::Scripting::KestuEngine::Tilemaps::TileProxy") \
    PROXY("KestuEngine.TilemapModule.dll", "KestuEngine.Tilemaps", "", "TileAnimationData", "::Scripting::KestuEngine::Tilemaps::TileAnimationDataProxy") \
    PROXY("KestuEngine.TilemapModule.dll", "KestuEngine.Tilemaps", "", "TileData", "::Scripting::KestuEngine::Tilemaps::TileDataProxy") \
    PROXY("KestuEngine.UIModule.dll", "KestuEngine", "", "Canvas", "::Scripting::KestuEngine::CanvasProxy") \
    PROXY("KestuEngine.VRModule.dll", "KestuEngine.XR.WSA", "", "WorldAnchor", "::Scripting::KestuEngine::XR::WSA::WorldAnchorProxy") \
    PROXY("KestuEngine.VRModule.dll", "KestuEngine.XR", "", "XRDevice", "::Scripting::KestuEngine::XR::XRDeviceProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "Event", "::Scripting::KestuEngine::EventProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUI", "::Scripting::KestuEngine::GUIProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUIContent", "::Scripting::KestuEngine::GUIContentProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUILayoutEntry", "::Scripting::KestuEngine::GUILayoutEntryProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUILayoutGroup", "::Scripting::KestuEngine::GUILayoutGroupProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUIScrollGroup", "::Scripting::KestuEngine::GUIScrollGroupProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUISkin", "::Scripting::KestuEngine::GUISkinProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUIStyle", "::Scripting::KestuEngine::GUIStyleProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUITargetAttribute", "::Scripting::KestuEngine::GUITargetAttributeProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "GUIUtility", "::Scripting::KestuEngine::GUIUtilityProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "ScrollViewState", "::Scripting::KestuEngine::ScrollViewStateProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "SliderState", "::Scripting::KestuEngine::SliderStateProxy") \
    PROXY("KestuEngine.IMGUIModule.dll", "KestuEngine", "", "TextEditor", "::Scripting::KestuEngine::TextEditorProxy") \
    PROXY("KestuEngine.ParticleSystemModule.dll", "KestuEngine", "", "ParticleCollisionEvent", "::Scripting::KestuEngine::ParticleCollisionEventProxy") \
    PROXY("KestuEngine.ParticleSystemModule.dll", "KestuEngine", "", "ParticleSystem", "::Scripting::KestuEngine::ParticleSystemProxy") \
    PROXY("KestuEngine.ParticleSystemModule.dll", "KestuEngine", "", "ParticleSystemRenderer", "::Scripting::KestuEngine::ParticleSystemRendererProxy") \
    PROXY("KestuEngine.ParticleSystemModule.dll", "KestuEngine", "", "ParticleSystemVertexStream", "::Scripting::KestuEngine::ParticleSystemVertexStreamProxy") \
    PROXY("KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem", "Particle", "::Scripting::KestuEngine::ParticleSystem::ParticleProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "Collider", "::Scripting::KestuEngine::ColliderProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "BoxCollider", "::Scripting::KestuEngine::BoxColliderProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "CapsuleCollider", "::Scripting::KestuEngine::CapsuleColliderProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "Collision", "::Scripting::KestuEngine::CollisionProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "ContactPoint", "::Scripting::KestuEngine::ContactPointProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "ControllerColliderHit", "::Scripting::KestuEngine::ControllerColliderHitProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "MeshCollider", "::Scripting::KestuEngine::MeshColliderProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "Physics", "::Scripting::KestuEngine::PhysicsProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "RaycastHit", "::Scripting::KestuEngine::RaycastHitProxy") \
    PROXY("KestuEngine.PhysicsModule.dll", "KestuEngine", "", "SphereCollider", "::Scripting::KestuEngine::SphereColliderProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "CharacterInfo", "::Scripting::KestuEngine::CharacterInfoProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "Font", "::Scripting::KestuEngine::FontProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "TextGenerator", "::Scripting::KestuEngine::TextGeneratorProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "UICharInfo", "::Scripting::KestuEngine::UICharInfoProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "UILineInfo", "::Scripting::KestuEngine::UILineInfoProxy") \
    PROXY("KestuEngine.TextRenderingModule.dll", "KestuEngine", "", "UIVertex", "::Scripting::KestuEngine::UIVertexProxy") \
    PROXY("KestuEngine.GridModule.dll", "KestuEngine", "", "GridLayout", "::Scripting::KestuEngine::GridLayoutProxy") \
    PROXY("KestuEngine.KestuWebRequestModule.dll", "KestuEngine.Networking", "", "CertificateHandler", "::Scripting::KestuEngine::Networking::CertificateHandlerProxy") \
    PROXY("KestuEngine.KestuWebRequestModule.dll", "KestuEngine.Networking", "", "DownloadHandler", "::Scripting::KestuEngine::Networking::DownloadHandlerProxy") \
    PROXY("KestuEngine.KestuWebRequestModule.dll", "KestuEngine.Networking", "", "KestuWebRequestAsyncOperation", "::Scripting::KestuEngine::Networking::KestuWebRequestAsyncOperationProxy") \
    PROXY("KestuEngine.KestuWebRequestModule.dll", "KestuEngineInternal", "", "WebRequestUtils", "::Scripting::KestuEngineInternal::WebRequestUtilsProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VFXEventAttribute", "::Scripting::KestuEngine::Experimental::VFX::VFXEventAttributeProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VFXExpressionValues", "::Scripting::KestuEngine::Experimental::VFX::VFXExpressionValuesProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VFXManager", "::Scripting::KestuEngine::Experimental::VFX::VFXManagerProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VFXSpawnerCallbacks", "::Scripting::KestuEngine::Experimental::VFX::VFXSpawnerCallbacksProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VFXSpawnerState", "::Scripting::KestuEngine::Experimental::VFX::VFXSpawnerStateProxy") \
    PROXY("KestuEngine.VFXModule.dll", "KestuEngine.Experimental.VFX", "", "VisualEffectAsset", "::Scripting::KestuEngine::Experimental::VFX::VisualEffectAssetProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "Allocator", "::Scripting::Kestu::Collections::AllocatorProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "DeallocateOnJobCompletionAttribute", "::Scripting::Kestu::Collections::DeallocateOnJobCompletionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "NativeDisableParallelForRestrictionAttribute", "::Scripting::Kestu::Collections::NativeDisableParallelForRestrictionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "NativeFixedLengthAttribute", "::Scripting::Kestu::Collections::NativeFixedLengthAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "NativeMatchesParallelForLengthAttribute", "::Scripting::Kestu::Collections::NativeMatchesParallelForLengthAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "ReadOnlyAttribute", "::Scripting::Kestu::Collections::ReadOnlyAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections", "", "WriteOnlyAttribute", "::Scripting::Kestu::Collections::WriteOnlyAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerIsAtomicWriteOnlyAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerIsReadOnlyAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerNeedsThreadIndexAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerSupportsDeferredConvertListToArray", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArrayProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeDisableContainerSafetyRestrictionAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeDisableUnsafePtrRestrictionAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeSetClassTypeToNullOnScheduleAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Collections.LowLevel.Unsafe", "", "NativeSetThreadIndexAttribute", "::Scripting::Kestu::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Profiling", "", "ProfilerMarker", "::Scripting::Kestu::Profiling::ProfilerMarkerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "Kestu.Profiling", "ProfilerMarker", "AutoScope", "::Scripting::Kestu::Profiling::ProfilerMarker::AutoScopeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Android", "", "Permission", "::Scripting::KestuEngine::Android::PermissionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "AnimationCurve", "::Scripting::KestuEngine::AnimationCurveProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Application", "::Scripting::KestuEngine::ApplicationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "AssemblyIsEditorAssembly", "::Scripting::KestuEngine::AssemblyIsEditorAssemblyProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "YieldInstruction", "::Scripting::KestuEngine::YieldInstructionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "AsyncOperation", "::Scripting::KestuEngine::AsyncOperationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "AttributeHelperEngine", "::Scripting::KestuEngine::AttributeHelperEngineProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Object", "::Scripting::KestuEngine::ObjectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Component", "::Scripting::KestuEngine::ComponentProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Behaviour", "::Scripting::KestuEngine::BehaviourProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "BoneWeight", "::Scripting::KestuEngine::BoneWeightProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "BootConfigData", "::Scripting::KestuEngine::BootConfigDataProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Vector3", "::Scripting::KestuEngine::Vector3Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Bounds", "::Scripting::KestuEngine::BoundsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "BoundsInt", "::Scripting::KestuEngine::BoundsIntProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CachedAssetBundle", "::Scripting::KestuEngine::CachedAssetBundleProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CacheIndex", "::Scripting::KestuEngine::CacheIndexProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Camera", "::Scripting::KestuEngine::CameraProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ClassLibraryInitializer", "::Scripting::KestuEngine::ClassLibraryInitializerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Color", "::Scripting::KestuEngine::ColorProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Color32", "::Scripting::KestuEngine::Color32Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ColorGamut", "::Scripting::KestuEngine::ColorGamutProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ComputeBuffer", "::Scripting::KestuEngine::ComputeBufferProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ComputeShader", "::Scripting::KestuEngine::ComputeShaderProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ContextMenu", "::Scripting::KestuEngine::ContextMenuProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Coroutine", "::Scripting::KestuEngine::CoroutineProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Texture", "::Scripting::KestuEngine::TextureProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Cubemap", "::Scripting::KestuEngine::CubemapProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CubemapArray", "::Scripting::KestuEngine::CubemapArrayProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CullingGroup", "::Scripting::KestuEngine::CullingGroupProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "RenderTexture", "::Scripting::KestuEngine::RenderTextureProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CustomRenderTexture", "::Scripting::KestuEngine::CustomRenderTextureProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "CustomRenderTextureUpdateZone", "::Scripting::KestuEngine::CustomRenderTextureUpdateZoneProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "DefaultExecutionOrder", "::Scripting::KestuEngine::DefaultExecutionOrderProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "DiagnosticSwitch", "::Scripting::KestuEngine::DiagnosticSwitchProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Display", "::Scripting::KestuEngine::DisplayProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "EnumInfo", "::Scripting::KestuEngine::EnumInfoProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExcludeFromObjectFactoryAttribute", "::Scripting::KestuEngine::ExcludeFromObjectFactoryAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExcludeFromPresetAttribute", "::Scripting::KestuEngine::ExcludeFromPresetAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExecuteAlways", "::Scripting::KestuEngine::ExecuteAlwaysProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExecuteInEditMode", "::Scripting::KestuEngine::ExecuteInEditModeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExposedReference`1", "::Scripting::KestuEngine::ExposedReference_1Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ExtensionOfNativeClassAttribute", "::Scripting::KestuEngine::ExtensionOfNativeClassAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "FailedToLoadScriptObject", "::Scripting::KestuEngine::FailedToLoadScriptObjectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "GameObject", "::Scripting::KestuEngine::GameObjectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Gradient", "::Scripting::KestuEngine::GradientProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "GradientAlphaKey", "::Scripting::KestuEngine::GradientAlphaKeyProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "GradientColorKey", "::Scripting::KestuEngine::GradientColorKeyProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Hash128", "::Scripting::KestuEngine::Hash128Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "HelpURLAttribute", "::Scripting::KestuEngine::HelpURLAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "HideInInspector", "::Scripting::KestuEngine::HideInInspectorProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ImageEffectAfterScale", "::Scripting::KestuEngine::ImageEffectAfterScaleProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ImageEffectOpaque", "::Scripting::KestuEngine::ImageEffectOpaqueProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ImageEffectTransformsToLDR", "::Scripting::KestuEngine::ImageEffectTransformsToLDRProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Keyframe", "::Scripting::KestuEngine::KeyframeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "LayerMask", "::Scripting::KestuEngine::LayerMaskProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "LightmapData", "::Scripting::KestuEngine::LightmapDataProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "LOD", "::Scripting::KestuEngine::LODProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "LowerResBlitTexture", "::Scripting::KestuEngine::LowerResBlitTextureProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ManagedStreamHelpers", "::Scripting::KestuEngine::ManagedStreamHelpersProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Material", "::Scripting::KestuEngine::MaterialProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Matrix4x4", "::Scripting::KestuEngine::Matrix4x4Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Mesh", "::Scripting::KestuEngine::MeshProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "MeshFilter", "::Scripting::KestuEngine::MeshFilterProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Renderer", "::Scripting::KestuEngine::RendererProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "MeshRenderer", "::Scripting::KestuEngine::MeshRendererProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "MonoBehaviour", "::Scripting::KestuEngine::MonoBehaviourProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ScriptableObject", "::Scripting::KestuEngine::ScriptableObjectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Plane", "::Scripting::KestuEngine::PlaneProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "PreferBinarySerialization", "::Scripting::KestuEngine::PreferBinarySerializationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "PreloadData", "::Scripting::KestuEngine::PreloadDataProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "PropertyName", "::Scripting::KestuEngine::PropertyNameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Quaternion", "::Scripting::KestuEngine::QuaternionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Rect", "::Scripting::KestuEngine::RectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "RectInt", "::Scripting::KestuEngine::RectIntProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "RectOffset", "::Scripting::KestuEngine::RectOffsetProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Transform", "::Scripting::KestuEngine::TransformProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "RectTransform", "::Scripting::KestuEngine::RectTransformProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ReflectionProbe", "::Scripting::KestuEngine::ReflectionProbeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Resolution", "::Scripting::KestuEngine::ResolutionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "ResourceRequest", "::Scripting::KestuEngine::ResourceRequestProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "SendMouseEvents", "::Scripting::KestuEngine::SendMouseEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "SerializeField", "::Scripting::KestuEngine::SerializeFieldProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "SerializePrivateVariables", "::Scripting::KestuEngine::SerializePrivateVariablesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "SetupCoroutine", "::Scripting::KestuEngine::SetupCoroutineProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Sprite", "::Scripting::KestuEngine::SpriteProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "StackTraceUtility", "::Scripting::KestuEngine::StackTraceUtilityProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Texture2D", "::Scripting::KestuEngine::Texture2DProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Texture2DArray", "::Scripting::KestuEngine::Texture2DArrayProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Texture3D", "::Scripting::KestuEngine::Texture3DProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "TrackedReference", "::Scripting::KestuEngine::TrackedReferenceProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "UnhandledExceptionHandler", "::Scripting::KestuEngine::UnhandledExceptionHandlerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "KestuException", "::Scripting::KestuEngine::KestuExceptionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "KestuSynchronizationContext", "::Scripting::KestuEngine::KestuSynchronizationContextProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Vector2", "::Scripting::KestuEngine::Vector2Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Vector2Int", "::Scripting::KestuEngine::Vector2IntProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Vector3Int", "::Scripting::KestuEngine::Vector3IntProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "Vector4", "::Scripting::KestuEngine::Vector4Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "WaitForEndOfFrame", "::Scripting::KestuEngine::WaitForEndOfFrameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "WaitForFixedUpdate", "::Scripting::KestuEngine::WaitForFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine", "", "WaitForSeconds", "::Scripting::KestuEngine::WaitForSecondsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEventBase", "::Scripting::KestuEngine::Events::KestuEventBaseProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEvent", "::Scripting::KestuEngine::Events::KestuEventProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEvent`1", "::Scripting::KestuEngine::Events::KestuEvent_1Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEvent`2", "::Scripting::KestuEngine::Events::KestuEvent_2Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEvent`3", "::Scripting::KestuEngine::Events::KestuEvent_3Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Events", "", "KestuEvent`4", "::Scripting::KestuEngine::Events::KestuEvent_4Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.GlobalIllumination", "", "LightDataGI", "::Scripting::KestuEngine::Experimental::GlobalIllumination::LightDataGIProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.GlobalIllumination", "", "Lightmapping", "::Scripting::KestuEngine::Experimental::GlobalIllumination::LightmappingProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.LowLevel", "", "PlayerLoopSystemInternal", "::Scripting::KestuEngine::Experimental::LowLevel::PlayerLoopSystemInternalProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Playables", "", "CameraPlayable", "::Scripting::KestuEngine::Experimental::Playables::CameraPlayableProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Playables", "", "MaterialEffectPlayable", "::Scripting::KestuEngine::Experimental::Playables::MaterialEffectPlayableProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Playables", "", "TextureMixerPlayable", "::Scripting::KestuEngine::Experimental::Playables::TextureMixerPlayableProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Playables", "", "TexturePlayableOutput", "::Scripting::KestuEngine::Experimental::Playables::TexturePlayableOutputProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "EarlyUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "FixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "Initialization", "::Scripting::KestuEngine::Experimental::PlayerLoop::InitializationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "PostLateUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "PreLateUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "PreUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "", "Update", "::Scripting::KestuEngine::Experimental::PlayerLoop::UpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "AnalyticsCoreStatsUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::AnalyticsCoreStatsUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ClearIntermediateRenderers", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ClearIntermediateRenderersProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ClearLines", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ClearLinesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "DeliverIosPlatformEvents", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::DeliverIosPlatformEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "DirectorSampleTime", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::DirectorSampleTimeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "DispatchEventQueueEvents", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::DispatchEventQueueEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ExecuteMainThreadJobs", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ExecuteMainThreadJobsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "GpuTimestamp", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::GpuTimestampProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PerformanceAnalyticsUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PerformanceAnalyticsUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PhysicsResetInterpolatedTransformPosition", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PhysicsResetInterpolatedTransformPositionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PlayerCleanupCachedData", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PlayerCleanupCachedDataProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PollHtcsPlayerConnection", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PollHtcsPlayerConnectionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PollPlayerConnection", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PollPlayerConnectionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "PresentBeforeUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::PresentBeforeUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ProcessMouseInWindow", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessMouseInWindowProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ProcessRemoteInput", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ProcessRemoteInputProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ProfilerStartFrame", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ProfilerStartFrameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "RendererNotifyInvisible", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::RendererNotifyInvisibleProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ResetFrameStatsAfterPresent", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ResetFrameStatsAfterPresentProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "ScriptRunDelayedStartupFrame", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::ScriptRunDelayedStartupFrameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "SpriteAtlasManagerUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::SpriteAtlasManagerUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "TangoUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::TangoUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "KestuWebRequestUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::KestuWebRequestUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateAllKestuWebStreams", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateAllKestuWebStreamsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateAsyncReadbackManager", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateAsyncReadbackManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateCanvasRectTransform", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateCanvasRectTransformProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateInputManager", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateInputManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateKinect", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateKinectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateMainGameViewRect", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateMainGameViewRectProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdatePreloading", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdatePreloadingProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateStreamingManager", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateStreamingManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "UpdateTextureStreamingManager", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::UpdateTextureStreamingManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "EarlyUpdate", "XRUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::EarlyUpdate::XRUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "AudioFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::AudioFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "ClearLines", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::ClearLinesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "DirectorFixedSampleTime", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedSampleTimeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "DirectorFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "DirectorFixedUpdatePostPhysics", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::DirectorFixedUpdatePostPhysicsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "LegacyFixedAnimationUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::LegacyFixedAnimationUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "NewInputFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::NewInputFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "Physics2DFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::Physics2DFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "PhysicsFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::PhysicsFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "ScriptRunBehaviourFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunBehaviourFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "ScriptRunDelayedFixedFrameRate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::ScriptRunDelayedFixedFrameRateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "FixedUpdate", "XRFixedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::FixedUpdate::XRFixedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Initialization", "AsyncUploadTimeSlicedUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::Initialization::AsyncUploadTimeSlicedUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Initialization", "PlayerUpdateTime", "::Scripting::KestuEngine::Experimental::PlayerLoop::Initialization::PlayerUpdateTimeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Initialization", "SynchronizeInputs", "::Scripting::KestuEngine::Experimental::PlayerLoop::Initialization::SynchronizeInputsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Initialization", "SynchronizeState", "::Scripting::KestuEngine::Experimental::PlayerLoop::Initialization::SynchronizeStateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Initialization", "XREarlyUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::Initialization::XREarlyUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "BatchModeUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::BatchModeUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ClearImmediateRenderers", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ClearImmediateRenderersProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "DirectorLateUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorLateUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "DirectorRenderImage", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::DirectorRenderImageProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "EndGraphicsJobsAfterScriptLateUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::EndGraphicsJobsAfterScriptLateUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "EnlightenRuntimeUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::EnlightenRuntimeUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ExecuteGameCenterCallbacks", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ExecuteGameCenterCallbacksProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "FinishFrameRendering", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::FinishFrameRenderingProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "GUIClearEvents", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::GUIClearEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "InputEndFrame", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::InputEndFrameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "MemoryFrameMaintenance", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::MemoryFrameMaintenanceProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ParticleSystemEndUpdateAll", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ParticleSystemEndUpdateAllProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PhysicsSkinnedClothBeginUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothBeginUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PhysicsSkinnedClothFinishUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PhysicsSkinnedClothFinishUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PlayerEmitCanvasGeometry", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerEmitCanvasGeometryProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PlayerSendFrameComplete", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameCompleteProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PlayerSendFramePostPresent", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFramePostPresentProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PlayerSendFrameStarted", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerSendFrameStartedProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PlayerUpdateCanvases", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PlayerUpdateCanvasesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "PresentAfterDraw", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::PresentAfterDrawProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ProcessWebSendMessages", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ProcessWebSendMessagesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ProfilerEndFrame", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerEndFrameProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ProfilerSynchronizeStats", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ProfilerSynchronizeStatsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ResetInputAxis", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ResetInputAxisProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ScriptRunDelayedDynamicFrameRate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ScriptRunDelayedDynamicFrameRateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ShaderHandleErrors", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ShaderHandleErrorsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "SortingGroupsUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::SortingGroupsUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "ThreadedLoadingDebug", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::ThreadedLoadingDebugProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "TriggerEndOfFrameCallbacks", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::TriggerEndOfFrameCallbacksProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateAllRenderers", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllRenderersProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateAllSkinnedMeshes", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAllSkinnedMeshesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateAudio", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateAudioProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateCanvasRectTransform", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCanvasRectTransformProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateCaptureScreenshot", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCaptureScreenshotProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateCustomRenderTextures", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateCustomRenderTexturesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateRectTransform", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateRectTransformProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateResolution", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateResolutionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateSubstance", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateSubstanceProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateVideo", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "UpdateVideoTextures", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::UpdateVideoTexturesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "VFXUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::VFXUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PostLateUpdate", "XRPostPresent", "::Scripting::KestuEngine::Experimental::PlayerLoop::PostLateUpdate::XRPostPresentProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "AIUpdatePostScript", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::AIUpdatePostScriptProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "ConstraintManagerUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::ConstraintManagerUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "DirectorDeferredEvaluate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorDeferredEvaluateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "DirectorUpdateAnimationBegin", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationBeginProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "DirectorUpdateAnimationEnd", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::DirectorUpdateAnimationEndProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "EndGraphicsJobsAfterScriptUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::EndGraphicsJobsAfterScriptUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "LegacyAnimationUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::LegacyAnimationUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "ParticleSystemBeginUpdateAll", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::ParticleSystemBeginUpdateAllProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "ScriptRunBehaviourLateUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::ScriptRunBehaviourLateUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "DwexUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::DwexUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "UpdateMasterServerInterface", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateMasterServerInterfaceProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreLateUpdate", "UpdateNetworkManager", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreLateUpdate::UpdateNetworkManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "AIUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::AIUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "CheckTexFieldInput", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::CheckTexFieldInputProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "IMGUISendQueuedEvents", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::IMGUISendQueuedEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "NewInputUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::NewInputUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "Physics2DUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::Physics2DUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "PhysicsUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::PhysicsUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "SendMouseEvents", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::SendMouseEventsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "UpdateVideo", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::UpdateVideoProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "PreUpdate", "WindUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::PreUpdate::WindUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Update", "DirectorUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::Update::DirectorUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Update", "ScriptRunBehaviourUpdate", "::Scripting::KestuEngine::Experimental::PlayerLoop::Update::ScriptRunBehaviourUpdateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Update", "ScriptRunDelayedDynamicFrameRate", "::Scripting::KestuEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedDynamicFrameRateProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.PlayerLoop", "Update", "ScriptRunDelayedTasks", "::Scripting::KestuEngine::Experimental::PlayerLoop::Update::ScriptRunDelayedTasksProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "BuiltinRuntimeReflectionSystem", "::Scripting::KestuEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystemProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "CameraProperties", "::Scripting::KestuEngine::Experimental::Rendering::CameraPropertiesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "CoreCameraValues", "::Scripting::KestuEngine::Experimental::Rendering::CoreCameraValuesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "CullResults", "::Scripting::KestuEngine::Experimental::Rendering::CullResultsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "DrawShadowsSettings", "::Scripting::KestuEngine::Experimental::Rendering::DrawShadowsSettingsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "RenderPipelineManager", "::Scripting::KestuEngine::Experimental::Rendering::RenderPipelineManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "ScriptableCullingParameters", "::Scripting::KestuEngine::Experimental::Rendering::ScriptableCullingParametersProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "ScriptableRuntimeReflectionSystemSettings", "::Scripting::KestuEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettingsProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "ScriptableRuntimeReflectionSystemWrapper", "::Scripting::KestuEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapperProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "ShadowSplitData", "::Scripting::KestuEngine::Experimental::Rendering::ShadowSplitDataProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "SupportedRenderingFeatures", "::Scripting::KestuEngine::Experimental::Rendering::SupportedRenderingFeaturesProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "VisibleLight", "::Scripting::KestuEngine::Experimental::Rendering::VisibleLightProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.Rendering", "", "VisibleReflectionProbe", "::Scripting::KestuEngine::Experimental::Rendering::VisibleReflectionProbeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Experimental.K2D", "", "SpriteBone", "::Scripting::KestuEngine::Experimental::K2D::SpriteBoneProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.iOS", "", "LocalNotification", "::Scripting::KestuEngine::iOS::LocalNotificationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.iOS", "", "OnDemandResourcesRequest", "::Scripting::KestuEngine::iOS::OnDemandResourcesRequestProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.iOS", "", "RemoteNotification", "::Scripting::KestuEngine::iOS::RemoteNotificationProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Networking.PlayerConnection", "", "PlayerConnection", "::Scripting::KestuEngine::Networking::PlayerConnection::PlayerConnectionProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "Playable", "::Scripting::KestuEngine::Playables::PlayableProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableAsset", "::Scripting::KestuEngine::Playables::PlayableAssetProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableBehaviour", "::Scripting::KestuEngine::Playables::PlayableBehaviourProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableGraph", "::Scripting::KestuEngine::Playables::PlayableGraphProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableHandle", "::Scripting::KestuEngine::Playables::PlayableHandleProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableOutput", "::Scripting::KestuEngine::Playables::PlayableOutputProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "PlayableOutputHandle", "::Scripting::KestuEngine::Playables::PlayableOutputHandleProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Playables", "", "ScriptPlayableOutput", "::Scripting::KestuEngine::Playables::ScriptPlayableOutputProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Profiling", "", "Sampler", "::Scripting::KestuEngine::Profiling::SamplerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Profiling", "", "CustomSampler", "::Scripting::KestuEngine::Profiling::CustomSamplerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Profiling", "", "Profiler", "::Scripting::KestuEngine::Profiling::ProfilerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Profiling", "", "Recorder", "::Scripting::KestuEngine::Profiling::RecorderProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Profiling.Memory.Experimental", "", "MemoryProfiler", "::Scripting::KestuEngine::Profiling::Memory::Experimental::MemoryProfilerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "AsyncGPUReadbackRequest", "::Scripting::KestuEngine::Rendering::AsyncGPUReadbackRequestProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "CommandBuffer", "::Scripting::KestuEngine::Rendering::CommandBufferProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "GPUFence", "::Scripting::KestuEngine::Rendering::GPUFenceProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "GraphicsDeviceType", "::Scripting::KestuEngine::Rendering::GraphicsDeviceTypeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "PlatformKeywordSet", "::Scripting::KestuEngine::Rendering::PlatformKeywordSetProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "ReflectionProbeBlendInfo", "::Scripting::KestuEngine::Rendering::ReflectionProbeBlendInfoProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "ShaderKeyword", "::Scripting::KestuEngine::Rendering::ShaderKeywordProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "ShaderKeywordSet", "::Scripting::KestuEngine::Rendering::ShaderKeywordSetProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "ShaderKeywordType", "::Scripting::KestuEngine::Rendering::ShaderKeywordTypeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Rendering", "", "SphericalHarmonicsL2", "::Scripting::KestuEngine::Rendering::SphericalHarmonicsL2Proxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.SceneManagement", "", "SceneManager", "::Scripting::KestuEngine::SceneManagement::SceneManagerProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.Serialization", "", "FormerlySerializedAsAttribute", "::Scripting::KestuEngine::Serialization::FormerlySerializedAsAttributeProxy") \
    PROXY("KestuEngine.CoreModule.dll", "KestuEngine.K2D", "", "SpriteAtlasManager", "::Scripting::KestuEngine::K2D::SpriteAtlasManagerProxy") \
    PROXY("KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "", "GameCenterPlatform", "::Scripting::KestuEngine::SocialPlatforms::GameCenter::GameCenterPlatformProxy") \
    PROXY("KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "", "GcAchievementData", "::Scripting::KestuEngine::SocialPlatforms::GameCenter::GcAchievementDataProxy") \
    PROXY("KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "", "GcAchievementDescriptionData", "::Scripting::KestuEngine::SocialPlatforms::GameCenter::GcAchievementDescriptionDataProxy") \
    PROXY("KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "", "GcScoreData", "::Scripting::KestuEngine::SocialPlatforms::GameCenter::GcScoreDataProxy") \
    PROXY("KestuEngine.GameCenterModule.dll", "KestuEngine.SocialPlatforms.GameCenter", "", "GcUserProfileData", "::Scripting::KestuEngine::SocialPlatforms::GameCenter::GcUserProfileDataProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "Collider2D", "::Scripting::KestuEngine::Collider2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "Collision2D", "::Scripting::KestuEngine::Collision2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "ContactFilter2D", "::Scripting::KestuEngine::ContactFilter2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "ContactPoint2D", "::Scripting::KestuEngine::ContactPoint2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "Physics2D", "::Scripting::KestuEngine::Physics2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "PhysicsJobOptions2D", "::Scripting::KestuEngine::PhysicsJobOptions2DProxy") \
    PROXY("KestuEngine.Physics2DModule.dll", "KestuEngine", "", "RaycastHit2D", "::Scripting::KestuEngine::RaycastHit2DProxy") \
    PROXY("KestuEngine.AIModule.dll", "KestuEngine.AI", "", "NavMesh", "::Scripting::KestuEngine::AI::NavMeshProxy") \
    PROXY("KestuEngine.AIModule.dll", "KestuEngine.AI", "", "NavMeshBuildSource", "::Scripting::KestuEngine::AI::NavMeshBuildSourceProxy") \
    PROXY("KestuEngine.AIModule.dll", "KestuEngine.AI", "", "NavMeshTriangulation", "::Scripting::KestuEngine::AI::NavMeshTriangulationProxy") \
    PROXY("KestuEngine.AssetBundleModule.dll", "KestuEngine", "", "AssetBundleCreateRequest", "::Scripting::KestuEngine::AssetBundleCreateRequestProxy") \
    PROXY("KestuEngine.AssetBundleModule.dll", "KestuEngine", "", "AssetBundleRecompressOperation", "::Scripting::KestuEngine::AssetBundleRecompressOperationProxy") \
    PROXY("KestuEngine.AssetBundleModule.dll", "KestuEngine", "", "AssetBundleRequest", "::Scripting::KestuEngine::AssetBundleRequestProxy") \
    PROXY("KestuEngine.AssetBundleModule.dll", "KestuEngine", "", "BuildCompression", "::Scripting::KestuEngine::BuildCompressionProxy") \
    PROXY("KestuEngine.ClothModule.dll", "KestuEngine", "", "ClothSkinningCoefficient", "::Scripting::KestuEngine::ClothSkinningCoefficientProxy") \
    PROXY("KestuEngine.ClothModule.dll", "KestuEngine", "", "ClothSphereColliderPair", "::Scripting::KestuEngine::ClothSphereColliderPairProxy") \
    PROXY("KestuEngine.InputModule.dll", "KestuEngineInternal.Input", "", "NativeInputSystem", "::Scripting::KestuEngineInternal::Input::NativeInputSystemProxy") \
    PROXY("KestuEngine.ARModule.dll", "KestuEngine.XR.Tango", "", "PoseData", "::Scripting::KestuEngine::XR::Tango::PoseDataProxy") \
    PROXY("KestuEngine.KestuAnalyticsModule.dll", "KestuEngine.Analytics", "", "AnalyticsSessionInfo", "::Scripting::KestuEngine::Analytics::AnalyticsSessionInfoProxy") \
    PROXY("KestuEngine.KestuAnalyticsModule.dll", "KestuEngine.Analytics", "", "AnalyticsSessionState", "::Scripting::KestuEngine::Analytics::AnalyticsSessionStateProxy") \
    PROXY("KestuEngine.KestuAnalyticsModule.dll", "KestuEngine.Analytics", "", "ContinuousEvent", "::Scripting::KestuEngine::Analytics::ContinuousEventProxy") \
    PROXY("KestuEngine.KestuAnalyticsModule.dll", "KestuEngine", "", "RemoteConfigSettings", "::Scripting::KestuEngine::RemoteConfigSettingsProxy") \
    PROXY("KestuEngine.KestuAnalyticsModule.dll", "KestuEngine", "", "RemoteSettings", "::Scripting::KestuEngine::RemoteSettingsProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Experimental.Video", "", "VideoClipPlayable", "::Scripting::KestuEngine::Experimental::Video::VideoClipPlayableProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "Video3DLayout", "::Scripting::KestuEngine::Video::Video3DLayoutProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoAspectRatio", "::Scripting::KestuEngine::Video::VideoAspectRatioProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoAudioOutputMode", "::Scripting::KestuEngine::Video::VideoAudioOutputModeProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoClip", "::Scripting::KestuEngine::Video::VideoClipProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoPlayer", "::Scripting::KestuEngine::Video::VideoPlayerProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoRenderMode", "::Scripting::KestuEngine::Video::VideoRenderModeProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoSource", "::Scripting::KestuEngine::Video::VideoSourceProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoTimeReference", "::Scripting::KestuEngine::Video::VideoTimeReferenceProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngine.Video", "", "VideoTimeSource", "::Scripting::KestuEngine::Video::VideoTimeSourceProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngineInternal.Video", "", "VideoError", "::Scripting::KestuEngineInternal::Video::VideoErrorProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngineInternal.Video", "", "VideoPixelFormat", "::Scripting::KestuEngineInternal::Video::VideoPixelFormatProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngineInternal.Video", "", "VideoPlayback", "::Scripting::KestuEngineInternal::Video::VideoPlaybackProxy") \
    PROXY("KestuEngine.VideoModule.dll", "KestuEngineInternal.Video", "", "VideoPlaybackMgr", "::Scripting::KestuEngineInternal::Video::VideoPlaybackMgrProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimationEvent", "::Scripting::KestuEngine::AnimationEventProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimationState", "::Scripting::KestuEngine::AnimationStateProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "Animator", "::Scripting::KestuEngine::AnimatorProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimatorClipInfo", "::Scripting::KestuEngine::AnimatorClipInfoProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimatorControllerParameter", "::Scripting::KestuEngine::AnimatorControllerParameterProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "RuntimeAnimatorController", "::Scripting::KestuEngine::RuntimeAnimatorControllerProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimatorOverrideController", "::Scripting::KestuEngine::AnimatorOverrideControllerProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimatorStateInfo", "::Scripting::KestuEngine::AnimatorStateInfoProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AnimatorTransitionInfo", "::Scripting::KestuEngine::AnimatorTransitionInfoProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "Avatar", "::Scripting::KestuEngine::AvatarProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "AvatarMask", "::Scripting::KestuEngine::AvatarMaskProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "HumanBone", "::Scripting::KestuEngine::HumanBoneProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "SharedBetweenAnimatorsAttribute", "::Scripting::KestuEngine::SharedBetweenAnimatorsAttributeProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "SkeletonBone", "::Scripting::KestuEngine::SkeletonBoneProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine", "", "StateMachineBehaviour", "::Scripting::KestuEngine::StateMachineBehaviourProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AimConstraint", "::Scripting::KestuEngine::Animations::AimConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationClipPlayable", "::Scripting::KestuEngine::Animations::AnimationClipPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationLayerMixerPlayable", "::Scripting::KestuEngine::Animations::AnimationLayerMixerPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationMixerPlayable", "::Scripting::KestuEngine::Animations::AnimationMixerPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationMotionXToDeltaPlayable", "::Scripting::KestuEngine::Animations::AnimationMotionXToDeltaPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationOffsetPlayable", "::Scripting::KestuEngine::Animations::AnimationOffsetPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationPlayableOutput", "::Scripting::KestuEngine::Animations::AnimationPlayableOutputProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationPosePlayable", "::Scripting::KestuEngine::Animations::AnimationPosePlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimationRemoveScalePlayable", "::Scripting::KestuEngine::Animations::AnimationRemoveScalePlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "AnimatorControllerPlayable", "::Scripting::KestuEngine::Animations::AnimatorControllerPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "ConstraintSource", "::Scripting::KestuEngine::Animations::ConstraintSourceProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "LookAtConstraint", "::Scripting::KestuEngine::Animations::LookAtConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "ParentConstraint", "::Scripting::KestuEngine::Animations::ParentConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "PositionConstraint", "::Scripting::KestuEngine::Animations::PositionConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "RotationConstraint", "::Scripting::KestuEngine::Animations::RotationConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Animations", "", "ScaleConstraint", "::Scripting::KestuEngine::Animations::ScaleConstraintProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Experimental.Animations", "", "AnimationHumanStream", "::Scripting::KestuEngine::Experimental::Animations::AnimationHumanStreamProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Experimental.Animations", "", "AnimationScriptPlayable", "::Scripting::KestuEngine::Experimental::Animations::AnimationScriptPlayableProxy") \
    PROXY("KestuEngine.AnimationModule.dll", "KestuEngine.Experimental.Animations", "", "AnimationStream", "::Scripting::KestuEngine::Experimental::Animations::AnimationStreamProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "IntegratedSubsystem", "::Scripting::KestuEngine::Experimental::IntegratedSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "IntegratedSubsystem`1", "::Scripting::KestuEngine::Experimental::IntegratedSubsystem_1Proxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "IntegratedSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::IntegratedSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "IntegratedSubsystemDescriptor`1", "::Scripting::KestuEngine::Experimental::IntegratedSubsystemDescriptor_1Proxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "Internal_SubsystemDescriptors", "::Scripting::KestuEngine::Experimental::Internal_SubsystemDescriptorsProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental", "", "Internal_SubsystemInstances", "::Scripting::KestuEngine::Experimental::Internal_SubsystemInstancesProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "BoundedPlane", "::Scripting::KestuEngine::Experimental::XR::BoundedPlaneProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "MeshChangeState", "::Scripting::KestuEngine::Experimental::XR::MeshChangeStateProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "MeshGenerationResult", "::Scripting::KestuEngine::Experimental::XR::MeshGenerationResultProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "MeshGenerationStatus", "::Scripting::KestuEngine::Experimental::XR::MeshGenerationStatusProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "MeshInfo", "::Scripting::KestuEngine::Experimental::XR::MeshInfoProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "MeshVertexAttributes", "::Scripting::KestuEngine::Experimental::XR::MeshVertexAttributesProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "PlaneAlignment", "::Scripting::KestuEngine::Experimental::XR::PlaneAlignmentProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "ReferencePoint", "::Scripting::KestuEngine::Experimental::XR::ReferencePointProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "TrackableId", "::Scripting::KestuEngine::Experimental::XR::TrackableIdProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "TrackableType", "::Scripting::KestuEngine::Experimental::XR::TrackableTypeProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "TrackingState", "::Scripting::KestuEngine::Experimental::XR::TrackingStateProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRCameraSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRCameraSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRCameraSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRCameraSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRDepthSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRDepthSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRDepthSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRDepthSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRDisplaySubsystem", "::Scripting::KestuEngine::Experimental::XR::XRDisplaySubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRDisplaySubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRDisplaySubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRExampleSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRExampleSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRExampleSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRExampleSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRInputSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRInputSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRInputSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRInputSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRMeshSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRMeshSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRMeshSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRMeshSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRPlaneSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRPlaneSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRPlaneSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRPlaneSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRRaycastHit", "::Scripting::KestuEngine::Experimental::XR::XRRaycastHitProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRRaycastSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRRaycastSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRRaycastSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRRaycastSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRReferencePointSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRReferencePointSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRReferencePointSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRReferencePointSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRSessionSubsystem", "::Scripting::KestuEngine::Experimental::XR::XRSessionSubsystemProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.Experimental.XR", "", "XRSessionSubsystemDescriptor", "::Scripting::KestuEngine::Experimental::XR::XRSessionSubsystemDescriptorProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.XR", "", "InputDevice", "::Scripting::KestuEngine::XR::InputDeviceProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.XR", "", "InputTracking", "::Scripting::KestuEngine::XR::InputTrackingProxy") \
    PROXY("KestuEngine.XRModule.dll", "KestuEngine.XR", "", "XRNodeState", "::Scripting::KestuEngine::XR::XRNodeStateProxy")

// The fields two class proxies resolve, in record order: FIELD(assembly, class, property name,
// managed field name, managed field type). The class is a top-level type of "KestuEngine".
#define KESTU_SCRIPTING_CLASS_PROXY_FIELDS(FIELD) \
    FIELD("KestuEngine.IMGUIModule.dll", "GUIContent", "Text", "m_Text", "string") \
    FIELD("KestuEngine.IMGUIModule.dll", "GUIContent", "Image", "m_Image", "object") \
    FIELD("KestuEngine.IMGUIModule.dll", "GUIContent", "Tooltip", "m_Tooltip", "string") \
    FIELD("KestuEngine.CoreModule.dll", "Object", "CachedPtr", "m_CachedPtr", "System.IntPtr")
