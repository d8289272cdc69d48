#include "Runtime/Renderer/LODGroupManager.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/IndexFreeList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;
// Hands out the managers' indices (a manager's index is its entry minus 1); its count of
// entries handed out sizes the per-camera list of managers that culling asks.
IndexFreeList* s_LODGroupManagerIndices = nullptr;

void SetLODManagerBias(float bias)
{
    if (s_LODGroupManager != nullptr)
        s_LODGroupManager->SetLODBias(bias);
}

void SetLODManagerMaximumLevel(int32_t level)
{
    if (s_LODGroupManager != nullptr)
        s_LODGroupManager->SetMaximumLODLevel(level);
}

const QualitySettings::LODGroupManagerHooks kLODQualityHooks = {&SetLODManagerBias, &SetLODManagerMaximumLevel};

// After the change dispatch (order -2), like the renderer update manager.
InitCleanupCallback s_LODGroupManagerNode([](void*) { LODGroupManager::Create(); }, [](void*) { LODGroupManager::Destroy(); }, 0);

constexpr uint32_t kLODPositionRotationKinds =
    (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) | (1u << TransformChangeDispatch::kInterestedInGlobalRotation);
constexpr uint32_t kLODScaleKinds = 1u << TransformChangeDispatch::kInterestedInGlobalScale;

uint32_t LODFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float LODBitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsAnimatedLODMarker(uint32_t word)
{
    return word == kLODFadeAnimated || word == kLODFadeAnimatedFromFiner;
}

int32_t CountLODMaskBits(uint8_t mask)
{
    return __builtin_popcount(uint32_t(mask));
}

// The level holds exactly one renderer, of the billboard type, or a mesh renderer while the
// group says its last level is a billboard.
bool IsBillboardLODLevel(const LODGroup& group, const LODGroupLevel& level)
{
    if (level.renderers.size() != 1)
        return false;
    const Renderer* renderer = dynamic_cast<const Renderer*>(InstanceIDMapFind(level.renderers[0]));
    if (renderer == nullptr)
        return false;
    const RendererType type = renderer->GetRendererType();
    return type == kRendererBillboard || (type == kRendererMesh && group.lastLODIsBillboard);
}

Transform* LODTransformOfAccess(const TransformAccess& access)
{
    return access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
}
} // namespace

// --- the group description ---

LODGroup::RendererLODInfo LODGroup::GetRendererLODInfo(int32_t rendererInstanceID) const
{
    uint8_t mask = 0;
    const size_t count = std::min<size_t>(levels.size(), kMaximumLODLevels);
    for (size_t i = 0; i < count; ++i)
        for (int32_t id : levels[i].renderers)
            if (id == rendererInstanceID)
            {
                mask |= uint8_t(1u << i);
                break;
            }
    return RendererLODInfo{recordIndex, mask};
}

void LODGroup::RemoveRenderer(int32_t rendererInstanceID)
{
    for (LODGroupLevel& level : levels)
        for (size_t i = 0; i < level.renderers.size(); ++i)
            if (level.renderers[i] == rendererInstanceID)
            {
                level.renderers[i] = level.renderers.back();
                level.renderers.pop_back();
                break;
            }
}

// --- the manager ---

LODGroupManager::LODGroupManager(int32_t managerIndex)
    : m_ManagerIndex(managerIndex), m_Records(MemLabelIdentifier::Renderer), m_CameraData(MemLabelIdentifier::Renderer),
      m_GroupsByTransform(MemLabelIdentifier::Renderer)
{
    m_Records.push_back(LODGroupRecord());
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        KESTU_DELETE(data, MemLabelIdentifier::Renderer);
}

void LODGroupManager::Create()
{
    if (s_LODGroupManager != nullptr)
        return;
    if (s_LODGroupManagerIndices == nullptr)
        s_LODGroupManagerIndices = KESTU_NEW(IndexFreeList, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    const int32_t index = int32_t(s_LODGroupManagerIndices->AllocateIndex()) - 1;
    s_LODGroupManager = KESTU_NEW(LODGroupManager, MemLabelIdentifier::Renderer, index);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        s_LODGroupManager->m_PositionRotationSystem = dispatch->RegisterSystem(kPositionRotationSystemName, kLODPositionRotationKinds);
        s_LODGroupManager->m_ScaleSystem = dispatch->RegisterSystem(kScaleSystemName, kLODScaleKinds);
    }
    QualitySettings::SetLODGroupManagerHooks(&kLODQualityHooks);
}

void LODGroupManager::Destroy()
{
    if (s_LODGroupManager == nullptr)
        return;
    QualitySettings::SetLODGroupManagerHooks(nullptr);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_LODGroupManager->m_PositionRotationSystem);
        dispatch->UnregisterSystem(s_LODGroupManager->m_ScaleSystem);
    }
    const int32_t index = s_LODGroupManager->GetManagerIndex();
    KESTU_DELETE(s_LODGroupManager, MemLabelIdentifier::Renderer);
    s_LODGroupManager = nullptr;
    if (s_LODGroupManagerIndices != nullptr)
    {
        s_LODGroupManagerIndices->Release(uint32_t(index + 1));
        s_LODGroupManagerIndices->Clear();
        KESTU_DELETE(s_LODGroupManagerIndices, MemLabelIdentifier::Renderer);
        s_LODGroupManagerIndices = nullptr;
    }
}

void LODGroupManager::SetLODBias(float bias)
{
    m_LODBias = bias > 0.01f ? bias : 0.01f;
}

void LODGroupManager::SetMaximumLODLevel(int32_t level)
{
    m_MaximumLODLevel = std::clamp(level, 0, int32_t(kMaximumLODLevels) - 1);
}

bool LODGroupManager::MeasureGroup(const LODGroup& group, Transform*& transform, Vector3f& point, float& size) const
{
    transform = dynamic_cast<Transform*>(InstanceIDMapFind(group.transformInstanceID));
    if (transform == nullptr)
        return false;
    point = transform->TransformPoint(group.localReferencePoint);
    const Vector3f scale = transform->GetWorldScaleLossy();
    size = group.size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    return true;
}

LODGroup* LODGroupManager::FindGroupOfTransform(int32_t transformInstanceID) const
{
    auto found = const_cast<HashMap<int32_t, uint32_t>&>(m_GroupsByTransform).Find(transformInstanceID);
    if (found == const_cast<HashMap<int32_t, uint32_t>&>(m_GroupsByTransform).end() || found->value >= m_Records.size())
        return nullptr;
    return m_Records[found->value].group;
}

void LODGroupManager::SetRenderersGroup(LODGroup& group, LODGroup* value)
{
    for (const LODGroupLevel& level : group.levels)
        for (int32_t id : level.renderers)
            if (Renderer* renderer = dynamic_cast<Renderer*>(InstanceIDMapFind(id)))
                renderer->SetLODGroup(value);
}

bool LODGroupManager::AddLODGroup(LODGroup& group)
{
    Transform* transform = nullptr;
    Vector3f point;
    float size = 0.0f;
    if (group.recordIndex != 0 || !MeasureGroup(group, transform, point, size) || FindGroupOfTransform(group.transformInstanceID) != nullptr)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, group.instanceID, "The LOD group %d cannot be added: %s", group.instanceID,
            group.recordIndex != 0 ? "it is added already" : transform == nullptr ? "its transform does not exist" : "its transform has a group");
        return false;
    }
    const uint32_t index = uint32_t(m_Records.size());
    m_Records.push_back(LODGroupRecord());
    group.recordIndex = index;
    m_GroupsByTransform.Insert(group.transformInstanceID, index);
    ResizeCameraData();
    UpdateGroupRecord(index, group, point, size);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        const TransformAccess access = transform->GetTransformAccess();
        dispatch->SetSystemInterested(*access.hierarchy, access.index, m_PositionRotationSystem, true);
        dispatch->SetSystemInterested(*access.hierarchy, access.index, m_ScaleSystem, true);
    }
    SetRenderersGroup(group, &group);
    return true;
}

void LODGroupManager::RemoveLODGroup(LODGroup& group)
{
    const uint32_t index = group.recordIndex;
    if (index == 0 || index >= m_Records.size() || m_Records[index].group != &group)
        return;
    if (Transform* transform = dynamic_cast<Transform*>(InstanceIDMapFind(group.transformInstanceID)))
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            const TransformAccess access = transform->GetTransformAccess();
            dispatch->SetSystemInterested(*access.hierarchy, access.index, m_PositionRotationSystem, false);
            dispatch->SetSystemInterested(*access.hierarchy, access.index, m_ScaleSystem, false);
        }
    m_GroupsByTransform.Erase(group.transformInstanceID);
    group.recordIndex = 0;
    SetRenderersGroup(group, nullptr);

    const uint32_t last = uint32_t(m_Records.size() - 1);
    if (index != last)
    {
        m_Records[index] = m_Records[last];
        for (CameraLODData* data : m_CameraData)
        {
            data->activeMasks[index] = data->activeMasks[last];
            data->fadeValues[index] = data->fadeValues[last];
        }
        LODGroup& moved = *m_Records[index].group;
        moved.recordIndex = index;
        m_GroupsByTransform[moved.transformInstanceID] = index;
        // The moved group's renderers carry its record index in their scene nodes.
        SetRenderersGroup(moved, &moved);
    }
    m_Records.pop_back();
    ResizeCameraData();
}

void LODGroupManager::SetForcedMask(uint32_t index, uint8_t mask)
{
    if (index != 0 && index < m_Records.size())
        m_Records[index].forcedMask = mask;
}

void LODGroupManager::UpdateGroupRecord(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index == 0 || index >= m_Records.size())
        return;
    LODGroupRecord& record = m_Records[index];
    const uint8_t forcedMask = record.forcedMask;
    record = LODGroupRecord();
    record.referencePoint = worldReferencePoint;
    record.size = worldSize;
    record.group = &group;
    record.forcedMask = forcedMask;
    const uint32_t n = uint32_t(std::min<size_t>(group.levels.size(), kMaximumLODLevels));
    record.lodCount = n;

    // Tree-like fading covers every level but the last (and a billboard before it).
    int32_t k = 0;
    if (group.fadeMode == kLODFadeModeAcrossRange)
    {
        k = int32_t(n) - 1;
        if (n > 0 && IsBillboardLODLevel(group, group.levels[n - 1]))
            k = std::max(0, int32_t(n) - 2);
    }
    const float x = worldSize;
    bool stoppedAtLast = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const LODGroupLevel& level = group.levels[i];
        const float h = level.screenRelativeHeight;
        const float t = x / h;
        record.thresholds[i] = t;
        record.fadeParameters[i] = 0;
        record.maximumDistance = std::max(record.maximumDistance, t);
        if (std::fabs(x) <= 0.000001f)
            continue;
        if (int32_t(i) < k || group.fadeMode == kLODFadeModeNone)
            record.fadeParameters[i] = int32_t(i) < k && group.fadeMode == kLODFadeModeAcrossRange ? kLODFadeAcrossRange : 0;
        else if (group.animateCrossFading)
        {
            record.fadeParameters[i] = int32_t(i) > k ? kLODFadeAnimatedFromFiner : kLODFadeAnimated;
            if (i == kMaximumLODLevels - 1)
                stoppedAtLast = true;
        }
        else if (i == kMaximumLODLevels - 1)
            stoppedAtLast = true;
        else if (level.fadeTransitionWidth > 0.00001f)
        {
            const float previous = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
            record.fadeParameters[i] = LODFloatBits(std::max(0.0f, t - x / (h + level.fadeTransitionWidth * (previous - h))));
        }
    }
    // A ninth mask bit for "culled" does not exist.
    if (stoppedAtLast && !group.levels[kMaximumLODLevels - 1].renderers.empty())
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, group.instanceID, kCrossFadeToCulledMessage, int(kMaximumLODLevels - 1));
}

void LODGroupManager::UpdateFromTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_Records.size() <= 1)
        return;
    dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
    if (m_PositionRotationSystem >= 0 && dispatch->GetAndClearChangedTransforms(m_PositionRotationSystem, changed) != 0)
        for (const TransformAccess& access : changed)
        {
            Transform* transform = LODTransformOfAccess(access);
            LODGroup* group = transform != nullptr ? FindGroupOfTransform(transform->GetInstanceID()) : nullptr;
            if (group != nullptr)
                m_Records[group->recordIndex].referencePoint = transform->TransformPoint(group->localReferencePoint);
        }
    changed.clear();
    if (m_ScaleSystem >= 0 && dispatch->GetAndClearChangedTransforms(m_ScaleSystem, changed) != 0)
        for (const TransformAccess& access : changed)
        {
            Transform* transform = LODTransformOfAccess(access);
            LODGroup* group = transform != nullptr ? FindGroupOfTransform(transform->GetInstanceID()) : nullptr;
            Vector3f point;
            float size = 0.0f;
            if (group != nullptr && MeasureGroup(*group, transform, point, size))
                UpdateGroupRecord(group->recordIndex, *group, point, size);
        }
}

// --- per camera ---

void LODGroupManager::ResizeCameraData()
{
    for (CameraLODData* data : m_CameraData)
    {
        data->activeMasks.resize_initialized(m_Records.size(), 0);
        data->fadeValues.resize_initialized(m_Records.size(), 0.0f);
    }
}

CameraLODData& LODGroupManager::FindOrCreateCameraData(int32_t cameraInstanceID)
{
    for (CameraLODData* data : m_CameraData)
        if (data->cameraInstanceID == cameraInstanceID)
            return *data;
    CameraLODData* data = KESTU_NEW(CameraLODData, MemLabelIdentifier::Renderer);
    data->cameraInstanceID = cameraInstanceID;
    data->activeMasks.resize_initialized(m_Records.size(), 0);
    data->fadeValues.resize_initialized(m_Records.size(), 0.0f);
    m_CameraData.push_back(data);
    return *data;
}

const CameraLODData* LODGroupManager::FindCameraData(int32_t cameraInstanceID) const
{
    for (const CameraLODData* data : m_CameraData)
        if (data->cameraInstanceID == cameraInstanceID)
            return data;
    return nullptr;
}

LODDataArray LODGroupManager::GetCameraLODData(int32_t cameraInstanceID, const LODParameters& parameters, float deltaTime, double now)
{
    CameraLODData& data = FindOrCreateCameraData(cameraInstanceID);
    const double since = now - data.lastComputation;
    if (!data.computed || !(since >= 0.0 && since <= kCacheSeconds))
    {
        ComputeLODs(parameters, data.activeMasks.data(), data.fadeValues.data(), deltaTime);
        data.lastComputation = now;
        data.computed = true;
    }
    return LODDataArray{data.activeMasks.data(), data.fadeValues.data(), data.activeMasks.size()};
}

void LODGroupManager::ComputeLODs(const LODParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const
{
    const float a = parameters.isOrthographic ? parameters.orthoSize : std::tan(parameters.fieldOfView * 3.14159265358979f / 360.0f);
    const float b = 2.0f * a / m_LODBias;
    const float s = deltaTime / m_CrossFadeTime;
    fades[0] = 0.0f;
    for (size_t i = 1; i < m_Records.size(); ++i)
    {
        const LODGroupRecord& record = m_Records[i];
        const float d = parameters.isOrthographic ? b : b * Magnitude(parameters.cameraPosition - record.referencePoint);
        SelectLOD(record, m_MaximumLODLevel, d, s, masks[i], fades[i]);
    }
}

void LODGroupManager::SelectLOD(const LODGroupRecord& record, int32_t startLevel, float d, float s, uint8_t& mask, float& fade)
{
    if (record.forcedMask != 0)
    {
        mask = record.forcedMask;
        fade = 0.0f;
        return;
    }
    const uint32_t n = record.lodCount;
    if (int64_t(n) <= int64_t(startLevel) || !(d < record.maximumDistance))
    {
        // Culled: an animated last level fades out into the culled bit.
        if (n == 0 || n > 7 || !IsAnimatedLODMarker(record.fadeParameters[n - 1]))
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        const uint8_t c = uint8_t(1u << n);
        const uint8_t p = uint8_t(c >> 1);
        if (s <= 0.0f)
        {
            mask = c;
            fade = 0.0f;
        }
        else if (mask == p)
        {
            mask = uint8_t(p | c);
            fade = 1.0f;
        }
        else if (mask == uint8_t(p | c))
        {
            fade -= s;
            if (fade <= 0.0f)
            {
                mask = c;
                fade = 0.0f;
            }
        }
        else
        {
            mask = c;
            fade = 0.0f;
        }
        return;
    }
    uint32_t bit = 1u << std::min<uint32_t>(uint32_t(startLevel), 7);
    for (uint32_t i = uint32_t(startLevel); i < n; ++i, bit <<= 1)
    {
        const float t = record.thresholds[i];
        if (!(d < t))
            continue;
        const uint8_t b = uint8_t(bit);
        const uint32_t g = record.fadeParameters[i];
        const float width = LODBitsFloat(g);
        if (width > 0.0f)
        {
            if (t - d < width)
            {
                mask = uint8_t(b | (b << 1));
                fade = (t - d) / width;
            }
            else
            {
                mask = b;
                fade = 0.0f;
            }
        }
        else if (g == kLODFadeAcrossRange)
        {
            const float previous = i == 0 ? record.size : record.thresholds[i - 1];
            mask = b;
            // A level whose range is empty has nothing to fade across.
            fade = t - previous > 0.0f ? (d - previous) / (t - previous) : 0.0f;
        }
        else if (IsAnimatedLODMarker(g))
        {
            if (!AnimateCrossFade(g, b, mask, fade, s))
            {
                mask = b;
                fade = 0.0f;
            }
        }
        else
        {
            mask = b;
            fade = 0.0f;
        }
        return;
    }
    mask = 0;
    fade = 0.0f;
}

bool LODGroupManager::AnimateCrossFade(uint32_t marker, uint8_t bit, uint8_t& mask, float& fade, float s)
{
    if (s <= 0.0f)
        return false;
    const uint8_t finer = uint8_t(bit >> 1);
    if (marker == kLODFadeAnimatedFromFiner)
    {
        if (mask == finer)
        {
            mask = uint8_t(bit | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(bit | finer))
        {
            fade -= s;
            if (fade <= 0.0f)
            {
                mask = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    if (bit == 0x80)
        return false;
    const uint8_t coarser = uint8_t((uint32_t(bit) << 1) & 0xFF);
    if (mask == coarser)
    {
        mask = uint8_t(bit | coarser);
        fade = 0.0f;
        return true;
    }
    if (mask == uint8_t(bit | ((uint32_t(bit) << 1) & 0xFE)))
    {
        fade += s;
        if (fade >= 1.0f)
        {
            mask = bit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void LODGroupManager::PurgeStaleCameraData(double now)
{
    for (size_t i = 0; i < m_CameraData.size();)
    {
        if (now - m_CameraData[i]->lastComputation > double(m_CrossFadeTime))
        {
            KESTU_DELETE(m_CameraData[i], MemLabelIdentifier::Renderer);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraData(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->cameraInstanceID == cameraInstanceID)
        {
            KESTU_DELETE(m_CameraData[i], MemLabelIdentifier::Renderer);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
            return;
        }
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_LODGroupManager;
}

LODGroupManager& GetLODGroupManager()
{
    return *s_LODGroupManager;
}

int32_t GetLODGroupManagerCount()
{
    // Entry 0 is the free list's own.
    return s_LODGroupManagerIndices != nullptr ? int32_t(s_LODGroupManagerIndices->GetEntryCount()) - 1 : 0;
}

float ComputeLODFadeValue(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int32_t active = CountLODMaskBits(activeMask);
    if (active == 1)
        return std::min(-fade, 0.0f);
    if ((activeMask & uint8_t(~rendererMask)) == 0 || active > 2)
        return 0.0f;
    fade = fade <= 0.5f ? std::clamp(fade, 0.001f, 0.499f) : std::clamp(fade, 0.501f, 0.999f);
    return (activeMask & uint8_t(rendererMask >> 1)) != 0 ? 1.0f - fade : fade;
}
