// The scripting-class table of "KestuEngine.XRModule.dll": the subsystems and their descriptors
// with their callbacks, the managed subsystem lists, and the input device and tracking classes.
// Built on first use and kept until scripting shuts down
// (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 54 slots.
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

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(XRScriptingClasses, KESTU_XR_SCRIPTING_CLASSES)
