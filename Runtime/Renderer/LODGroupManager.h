// Level-of-detail groups: sets of up to eight levels, each a list of renderers, of which a camera
// shows the one that matches the group's size on screen, cross-fading between neighbours. The
// manager keeps one record per group (record 0 stands for "no group"), computes per camera and
// frame which levels of every group are active and how far a cross-fade has gone, and hands the
// arrays to culling; renderers turn them into a per-node fade (ComputeLODFadeValue).
//
// Group descriptions belong to the component that owns them, which adds them here and keeps them
// alive while added. Records follow their transform through two change systems (position and
// rotation, scale). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Renderer/SceneCullingParameters.h"

class Transform;

constexpr uint32_t kMaximumLODLevels = 8;

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    // Fades across each level's whole range (tree-like groups).
    kLODFadeModeAcrossRange = 2,
};

// The fade parameter words of a record: 0 no fade, a positive float the width of the band at the
// level's far end, -0.0 a fade across the whole range, or one of the animated markers.
constexpr uint32_t kLODFadeAcrossRange = 0x80000000u;
constexpr uint32_t kLODFadeAnimated = 0x80000001u;
// Animated, also from the next finer level.
constexpr uint32_t kLODFadeAnimatedFromFiner = 0x80000003u;

struct LODGroupLevel
{
    // Of the screen's height, at which the next level takes over.
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<int32_t> renderers{MemLabelIdentifier::Renderer};
};

// One group's description, as its component fills it.
struct LODGroup
{
    Vector3f localReferencePoint = Vector3f(0, 0, 0);
    float size = 1.0f;
    int32_t fadeMode = kLODFadeModeNone;
    bool animateCrossFading = false;
    bool lastLODIsBillboard = false;
    // At most kMaximumLODLevels are read.
    dynamic_array<LODGroupLevel> levels{MemLabelIdentifier::Renderer};
    // Written by the manager; 0 while not added.
    uint32_t recordIndex = 0;
    int32_t instanceID = 0;
    // The transform the group sits on.
    int32_t transformInstanceID = 0;

    struct RendererLODInfo
    {
        uint32_t recordIndex;
        // Bit i: level i lists the renderer.
        uint8_t mask;
    };
    RendererLODInfo GetRendererLODInfo(int32_t rendererInstanceID) const;
    // From every level that lists it (swapped with the last entry).
    void RemoveRenderer(int32_t rendererInstanceID);
};

struct LODGroupRecord
{
    Vector3f referencePoint = Vector3f(0, 0, 0);
    float size = 0.0f;
    // At or beyond it the group is culled.
    float maximumDistance = 0.0f;
    uint32_t lodCount = 0;
    float thresholds[kMaximumLODLevels] = {};
    uint32_t fadeParameters[kMaximumLODLevels] = {};
    LODGroup* group = nullptr;
    // Not 0: the mask every camera uses.
    uint8_t forcedMask = 0;
};

// One camera's results, one entry per record.
struct CameraLODData
{
    int32_t cameraInstanceID = 0;
    double lastComputation = 0.0;
    // The first request always computes, even within a millisecond of time 0.
    bool computed = false;
    dynamic_array<uint8_t> activeMasks{MemLabelIdentifier::Renderer};
    dynamic_array<float> fadeValues{MemLabelIdentifier::Renderer};
};

class LODGroupManager
{
public:
    static constexpr const char* kPositionRotationSystemName = "kSystemLODGroupPositionRotation";
    static constexpr const char* kScaleSystemName = "kSystemLODGroupScale";
    static constexpr const char* kCrossFadeToCulledMessage = "Cross-fading from LOD%d to Culled is disabled.";
    // Computations of one camera closer together than this reuse the last one.
    static constexpr double kCacheSeconds = 0.001;

    // One all-zero record.
    explicit LODGroupManager(int32_t managerIndex);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // The global manager and its change systems; the quality settings' hooks. Start-up callbacks.
    static void Create();
    static void Destroy();

    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    size_t GetRecordCount() const { return m_Records.size(); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    float GetLODBias() const { return m_LODBias; }
    // Below 0.01 (a NaN too) is taken as 0.01, as the quality settings do.
    void SetLODBias(float bias);
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    // Into 0..7.
    void SetMaximumLODLevel(int32_t level);
    float GetCrossFadeTime() const { return m_CrossFadeTime; }
    void SetCrossFadeTime(float seconds) { m_CrossFadeTime = seconds; }

    // What the group component does: a record for the group at its transform's place and size,
    // the transform watched by both systems, the listed renderers told of their group; false
    // (with an error) when the transform does not resolve or the group is already added. Removal
    // moves the last record into the freed slot.
    bool AddLODGroup(LODGroup& group);
    void RemoveLODGroup(LODGroup& group);
    // 0 lets the cameras choose again.
    void SetForcedMask(uint32_t index, uint8_t mask);

    // Fills record index from the group at the world point and size.
    void UpdateGroupRecord(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    // The records of groups whose transforms moved, turned or scaled since the last call.
    void UpdateFromTransformChanges();

    // The camera's masks and fades, computed unless an earlier computation is at most
    // kCacheSeconds before now (and not after it).
    LODDataArray GetCameraLODData(int32_t cameraInstanceID, const LODParameters& parameters, float deltaTime, double now);
    // masks and fades hold one entry per record.
    void ComputeLODs(const LODParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const;
    // Drops the data of cameras not computed for longer than the cross-fade time.
    void PurgeStaleCameraData(double now);
    void RemoveCameraData(int32_t cameraInstanceID);
    size_t GetCameraDataCount() const { return m_CameraData.size(); }
    const CameraLODData* FindCameraData(int32_t cameraInstanceID) const;

    // One record's selection for a camera: start at level startLevel with measure d (the
    // group's screen measure), fade step s; mask and fade are the camera's, in and out.
    static void SelectLOD(const LODGroupRecord& record, int32_t startLevel, float d, float s, uint8_t& mask, float& fade);
    // True when an animated cross-fade takes over the level of bit b.
    static bool AnimateCrossFade(uint32_t marker, uint8_t bit, uint8_t& mask, float& fade, float s);

    int32_t GetPositionRotationSystem() const { return m_PositionRotationSystem; }
    int32_t GetScaleSystem() const { return m_ScaleSystem; }

private:
    CameraLODData& FindOrCreateCameraData(int32_t cameraInstanceID);
    void ResizeCameraData();
    void SetRenderersGroup(LODGroup& group, LODGroup* value);
    // The group's world reference point and size from its transform; false without one.
    bool MeasureGroup(const LODGroup& group, Transform*& transform, Vector3f& point, float& size) const;
    LODGroup* FindGroupOfTransform(int32_t transformInstanceID) const;

    int32_t m_ManagerIndex;
    dynamic_array<LODGroupRecord> m_Records;
    dynamic_array<CameraLODData*> m_CameraData;
    // Transform instance ID to record index.
    HashMap<int32_t, uint32_t> m_GroupsByTransform;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeTime = 0.5f;
    int32_t m_PositionRotationSystem = -1;
    int32_t m_ScaleSystem = -1;
};

// Null before start-up and after clean-up.
LODGroupManager* GetLODGroupManagerPtr();
LODGroupManager& GetLODGroupManager();
// The managers culling asks per camera (the global one first).
int32_t GetLODGroupManagerCount();

// A render node's fade from the renderer's LOD mask r, its group's active mask a and fade f:
// negative while a single level shows (min(-f, 0)), the share of the level otherwise.
float ComputeLODFadeValue(uint8_t rendererMask, uint8_t activeMask, float fade);
