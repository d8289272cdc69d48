#include <cstdio>
#include "Modules/XR/XRInputListeners.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
struct XRTrackingRow
{
    int32_t role;
    const char* prefix;
    int32_t nodeType;
    const char* label;
};

const XRTrackingRow kXRTrackingRows[] = {
    {1, "LeftEye", 0, "Left Eye"}, {1, "RightEye", 1, "Right Eye"}, {1, "CenterEye", 2, "Center Eye"},
    {1, "Camera", 2, "Center Eye"}, {1, "Device", 3, "Head"}, {2, "Device", 4, nullptr},
    {3, "Device", 5, nullptr}, {4, "Device", 6, nullptr}, {5, "Device", 7, nullptr}, {6, "Device", 8, nullptr},
};
constexpr size_t kXRTrackingRowCount = sizeof(kXRTrackingRows) / sizeof(kXRTrackingRows[0]);
const char* const kXRTrackingSuffixes[6] = {"Position", "Rotation", "Velocity", "AngularVelocity", "Acceleration", "AngularAcceleration"};

// The usage ids, computed once at static initialisation.
struct XRTrackingUsageIds
{
    XRTrackingUsageIds()
    {
        char name[64];
        for (size_t row = 0; row < kXRTrackingRowCount; ++row)
            for (int32_t i = 0; i < 6; ++i)
            {
                std::snprintf(name, sizeof(name), "%s%s", kXRTrackingRows[row].prefix, kXRTrackingSuffixes[i]);
                rows[row][i] = XRUsageId(name);
            }
        trackingState = XRUsageId("TrackingState");
        isTracked = XRUsageId("IsTracked");
    }
    uint32_t rows[kXRTrackingRowCount][6];
    uint32_t trackingState;
    uint32_t isTracked;
};
const XRTrackingUsageIds s_XRTrackingUsageIds;

bool s_XRTrackingActive = false;
bool s_XRTrackingLookUpAgain = false;
void XRTrackingSetActiveAfterScene(int32_t, void*, int32_t) { XRInputTracking::SetActive(); }

LazyStaticObject s_XRInputTracking(MemLabelIdentifier::VR);
void XRInputTrackingCreate(void*) { s_XRInputTracking.Create<XRInputTracking>(); }
void XRInputTrackingDestroy(void*) { s_XRInputTracking.Destroy<XRInputTracking>(); }
InitCleanupCallback s_XRInputTrackingNode(&XRInputTrackingCreate, &XRInputTrackingDestroy, 0);
}

XRInputTracking* GetXRInputTracking() { return s_XRInputTracking.Get<XRInputTracking>(); }

void XRInputTracking::SetActive() { s_XRTrackingActive = true; }
bool XRInputTracking::IsActive() { return s_XRTrackingActive; }
void XRInputTracking::SetLookUpAgain() { s_XRTrackingLookUpAgain = true; }

XRInputTracking::XRInputTracking()
    : m_Class(nullptr), m_Method(nullptr), m_Nodes(MemLabelIdentifier::VR), m_PendingEvents(MemLabelIdentifier::VR), m_UpdateCount(0)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.scriptClassesChanged.Register(&SetLookUpAgain);
    callbacks.xrTrackingActivated.Register(&SetActive);
    callbacks.afterSceneIntegrated.Register(&XRTrackingSetActiveAfterScene);
    ReplayConnectedDevices();
}

XRInputTracking::~XRInputTracking()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.scriptClassesChanged.Unregister(&SetLookUpAgain);
    callbacks.xrTrackingActivated.Unregister(&SetActive);
    callbacks.afterSceneIntegrated.Unregister(&XRTrackingSetActiveAfterScene);
}

void XRInputTracking::QueueEvent(int32_t eventType, const XRTrackedNode& node, bool tracked)
{
    m_PendingEvents.push_back(XRTrackingEvent{eventType, node.nodeType, node.uniqueId, tracked});
}

void XRInputTracking::OnDeviceConnected(XRInputDevice& device)
{
    for (size_t row = 0; row < kXRTrackingRowCount; ++row)
    {
        const XRTrackingRow& entry = kXRTrackingRows[row];
        if (entry.role != device.role)
            continue;
        const uint32_t* ids = s_XRTrackingUsageIds.rows[row];
        if (device.FindFeatureByUsage(nullptr, ids[XRTrackedNode::kRotation]) < 0)
            continue;
        XRTrackedNode& node = m_Nodes.push_back();
        node.name = basic_string(MemLabelIdentifier::VR);
        if (entry.nodeType <= 3)
        {
            char name[256];
            std::snprintf(name, sizeof(name), "%s - %s", device.deviceName.c_str(), entry.label);
            node.name = name;
        }
        else
            node.name = device.deviceName;
        node.nodeType = entry.nodeType;
        node.uniqueId = device.deviceId;
        node.device = &device;
        for (int32_t i = 0; i < 6; ++i)
            node.features[i] = device.FindFeatureByUsage(nullptr, ids[i]);
        node.features[XRTrackedNode::kTrackingState] = device.FindFeatureByUsage("TrackingState", s_XRTrackingUsageIds.trackingState);
        node.features[XRTrackedNode::kIsTracked] = device.FindFeatureByUsage("IsTracked", s_XRTrackingUsageIds.isTracked);
        node.tracked = false;
        QueueEvent(XRTrackingEvent::kNodeAdded, node, false);
    }
}

void XRInputTracking::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Nodes.size();)
    {
        XRTrackedNode& node = m_Nodes[i];
        if (node.uniqueId != device.deviceId)
        {
            ++i;
            continue;
        }
        if (node.tracked)
            QueueEvent(XRTrackingEvent::kTrackingLost, node, true);
        QueueEvent(XRTrackingEvent::kNodeRemoved, node, node.tracked);
        m_Nodes.erase(m_Nodes.begin() + i, m_Nodes.begin() + i + 1);
    }
}

void XRInputTracking::OnUpdate(uint32_t)
{
    if (!s_XRTrackingActive)
        return;
    for (XRTrackedNode& node : m_Nodes)
    {
        bool tracked = true;
        if (node.features[XRTrackedNode::kIsTracked] >= 0 && !node.device->TryGetBool(node.features[XRTrackedNode::kIsTracked], tracked))
            tracked = false;
        if (tracked == node.tracked)
            continue;
        QueueEvent(tracked ? XRTrackingEvent::kTrackingAcquired : XRTrackingEvent::kTrackingLost, node, tracked);
        node.tracked = tracked;
    }
    ++m_UpdateCount;
    DeliverEvents();
}

void XRInputTracking::DeliverEvents()
{
    if (m_PendingEvents.empty())
        return;
    dynamic_array<XRTrackingEvent> events(MemLabelIdentifier::VR);
    events.swap(m_PendingEvents);
    if (s_XRTrackingLookUpAgain || m_Class == nullptr)
    {
        m_Class = FindScriptingClass("KestuEngine.dll", "KestuEngine.XR", "InputTracking");
        if (m_Class != nullptr)
        {
            m_Method = ScriptingClassGetMethod(m_Class, "InvokeTrackingEvent", 4);
            s_XRTrackingLookUpAgain = false;
        }
    }
    if (m_Method == nullptr)
        return;
    for (const XRTrackingEvent& event : events)
    {
        ScriptingInvocation invocation(m_Method);
        invocation.Arguments().AddEnum(event.eventType);
        invocation.Arguments().AddEnum(event.nodeType);
        invocation.Arguments().AddUInt64(event.uniqueId);
        invocation.Arguments().AddBoolean(event.tracked);
        invocation.SetLogException(false);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            LogScriptingException(exception, 0);
    }
}
