// Level-of-detail groups: the node fade from the masks, the camera's measure against the levels'
// thresholds, the fade parameters a record is filled with, animated cross-fades and the per-camera
// cache, records following their transforms, and the renderers' scene nodes. Expected values come
// from the selection rules worked out by hand here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

using namespace renderertest;

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

LODParameters Perspective(const Vector3f& position, float fieldOfView = 60.0f)
{
    LODParameters parameters;
    parameters.cameraPosition = position;
    parameters.fieldOfView = fieldOfView;
    return parameters;
}

void InitializeLODTestClasses(MessageHandler&)
{
    Renderer::InitializeClass();
}

// A description of its own: the renderer suites' one is set up once, after the suites that
// number the types their own way.
const TestModules kLODTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders"},
    .classes = {DeclareClass<TestMeshRenderer>("TestMeshRenderer")},
    .gameObjects = true,
    .messageHandlers = &InitializeLODTestClasses,
    .activeScene = true,
    .registerModules = true};

// Groups added to the global manager for the test, removed after it; the manager's settings as
// the test wants them, restored after; game objects made for the test, destroyed after it.
class LODGroups : public testing::Test
{
protected:
    static constexpr int32_t kCamera = 730001;
    static constexpr int32_t kOtherCamera = 730002;

    void SetUp() override
    {
        SetUpTestModules(kLODTestModules);
        ASSERT_NE(nullptr, GetLODGroupManagerPtr());
        m_Bias = Manager().GetLODBias();
        m_MaximumLevel = Manager().GetMaximumLODLevel();
        m_CrossFade = Manager().GetCrossFadeTime();
        Manager().SetLODBias(1.0f);
        Manager().SetMaximumLODLevel(0);
        Manager().SetCrossFadeTime(0.5f);
    }
    void TearDown() override
    {
        for (const std::unique_ptr<LODGroup>& group : m_Groups)
            Manager().RemoveLODGroup(*group);
        m_Groups.clear();
        Manager().RemoveCameraData(kCamera);
        Manager().RemoveCameraData(kOtherCamera);
        Manager().SetLODBias(m_Bias);
        Manager().SetMaximumLODLevel(m_MaximumLevel);
        Manager().SetCrossFadeTime(m_CrossFade);
        EXPECT_EQ(1u, Manager().GetRecordCount());
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
                DestroyObjectHighLevel(m_Made[i]);
    }
    static LODGroupManager& Manager() { return GetLODGroupManager(); }
    static RendererScene& Scene() { return GetRendererScene(); }

    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components)
    {
        std::vector<const char*> names(components.begin(), components.end());
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents(name, names.data());
        m_Made.push_back(gameObject);
        m_MadeIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    template<class T>
    T& MakeRenderer(const char* name)
    {
        return *MakeGameObject(name, {"Transform", TypeOf<T>()->className}).template QueryComponent<T>();
    }

    // A group of size 1 on a new game object at position, one level per height.
    LODGroup& MakeGroup(const Vector3f& position, std::initializer_list<float> heights, int32_t fadeMode = kLODFadeModeNone, bool animate = false)
    {
        GameObject& owner = MakeGameObject("Group", {"Transform"});
        owner.QueryTransform()->SetPosition(position);
        m_Groups.push_back(std::make_unique<LODGroup>());
        LODGroup& group = *m_Groups.back();
        group.transformInstanceID = owner.QueryTransform()->GetInstanceID();
        group.instanceID = owner.GetInstanceID();
        group.fadeMode = fadeMode;
        group.animateCrossFading = animate;
        for (float height : heights)
            group.levels.push_back().screenRelativeHeight = height;
        return group;
    }
    LODGroup& AddGroup(const Vector3f& position, std::initializer_list<float> heights, int32_t fadeMode = kLODFadeModeNone, bool animate = false)
    {
        LODGroup& group = MakeGroup(position, heights, fadeMode, animate);
        EXPECT_TRUE(Manager().AddLODGroup(group));
        return group;
    }
    void Forget(LODGroup& group)
    {
        Manager().RemoveLODGroup(group);
        for (size_t i = 0; i < m_Groups.size(); ++i)
            if (m_Groups[i].get() == &group)
                m_Groups.erase(m_Groups.begin() + long(i));
    }
    // The group's mask and fade for a fresh computation.
    std::pair<uint8_t, float> Select(const LODGroup& group, const LODParameters& parameters)
    {
        std::vector<uint8_t> masks(Manager().GetRecordCount(), 0);
        std::vector<float> fades(Manager().GetRecordCount(), 0.0f);
        Manager().ComputeLODs(parameters, masks.data(), fades.data(), 0.0f);
        return {masks[group.recordIndex], fades[group.recordIndex]};
    }

    std::vector<std::unique_ptr<LODGroup>> m_Groups;
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
    float m_Bias = 1.0f;
    int32_t m_MaximumLevel = 0;
    float m_CrossFade = 0.5f;
};
} // namespace

TEST_F(LODGroups, ComputeLODFadeValue)
{
    const struct
    {
        uint8_t renderer, active;
        float fade, expected;
    } cases[] = {
        {1, 1, 0.3f, -0.3f},       // one level shows: the fade turned negative
        {1, 3, 0.3f, 0.3f},        // the finer of two
        {2, 3, 0.3f, 0.7f},        // the coarser takes the rest
        {2, 3, 0.0002f, 0.999f},   // clamped away from the ends
        {1, 3, 0.6f, 0.6f},        // above one half: clamped into [0.501, 0.999]
        {3, 3, 0.3f, 0.0f},        // in both shown levels: nothing to fade
        {1, 7, 0.3f, 0.0f},        // three bits: no cross-fade
        {1, 1, -0.2f, 0.0f},       // min(-f, 0)
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.expected, ComputeLODFadeValue(c.renderer, c.active, c.fade)) << int(c.renderer) << " " << int(c.active) << " " << c.fade;
}

// d = 2 tan(fov / 2) x distance / bias against threshold i = size / height i: the first level
// whose threshold d stays below shows; past the largest threshold the group is culled.
TEST_F(LODGroups, TheCameraMeasureChoosesTheLevel)
{
    const struct
    {
        const char* name;
        std::initializer_list<float> heights;
        float distance, bias;
        int32_t maximumLevel;
        bool orthographic;
        uint8_t mask;
    } cases[] = {
        {"d = 1.1547 below 1.1548", {1.0f / 1.1548f}, 1, 1, 0, false, 1},
        {"d = 1.1547 above 1.1546", {1.0f / 1.1546f, 0.1f}, 1, 1, 0, false, 2},
        {"threshold 2 at distance 1", {0.5f}, 1, 1, 0, false, 1},
        {"distance 2 reaches level 1", {0.5f, 0.25f}, 2, 1, 0, false, 2},
        {"distance 2 past the last level", {0.5f}, 2, 1, 0, false, 0},
        {"bias 2 halves the measure", {0.5f}, 2, 2, 0, false, 1},
        {"the maximum level skips the finer", {0.5f, 0.25f}, 1, 1, 1, false, 2},
        {"a maximum above the levels culls", {0.5f, 0.25f}, 1, 1, 2, false, 0},
        // Orthographic size 1: d = 2 wherever the camera is.
        {"orthographic at threshold 2.5", {0.4f}, 100, 1, 0, true, 1},
        {"orthographic at threshold 2", {0.5f}, 0.1f, 1, 0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LODGroup& group = AddGroup(Vector3f(0, 0, c.distance), c.heights);
        Manager().SetLODBias(c.bias);
        Manager().SetMaximumLODLevel(c.maximumLevel);
        LODParameters parameters = Perspective(Vector3f(0, 0, 0));
        parameters.isOrthographic = c.orthographic;
        parameters.orthoSize = 1.0f;
        EXPECT_EQ(c.mask, Select(group, parameters).first);
        Forget(group);
    }
}

TEST_F(LODGroups, OnlyRecordZeroChangesNothing)
{
    ASSERT_EQ(1u, Manager().GetRecordCount());
    const LODDataArray data = Manager().GetCameraLODData(kCamera, Perspective(Vector3f(0, 0, 0)), 0.25f, 5.0);
    ASSERT_EQ(1u, data.count);
    EXPECT_EQ(0, data.masks[0]);
    EXPECT_EQ(0.0f, data.fadeValues[0]);
}

// Size 1, heights 0.5 and 0.25 (thresholds 2 and 4), animated: the camera steps from level 1 to
// level 0 and the fade runs up by delta / cross-fade time (0.25 / 0.5) per computation; a
// computation within a millisecond after the last one returns it unchanged.
TEST_F(LODGroups, AnimatedCrossFadeStepsOncePerComputation)
{
    LODGroup& group = AddGroup(Vector3f(0, 0, 0), {0.5f, 0.25f}, kLODFadeModeCrossFade, true);
    ASSERT_EQ(kLODFadeAnimated, Manager().GetRecord(group.recordIndex).fadeParameters[0]);
    ASSERT_EQ(kLODFadeAnimatedFromFiner, Manager().GetRecord(group.recordIndex).fadeParameters[1]);
    const Vector3f far(0, 0, -2.5f), near(0, 0, -1);
    const struct
    {
        double time;
        Vector3f camera;
        uint8_t mask;
        float fade;
    } steps[] = {
        {0.0, far, 2, 0.0f},     // the first request computes, at time 0 too
        {0.0005, near, 2, 0.0f}, // within the millisecond: the last result
        {0.001, near, 2, 0.0f},  // a millisecond exactly still reuses it
        {0.1, near, 3, 0.0f},    // the coarser level was shown: both, fading in
        {0.1004, near, 3, 0.0f},
        {0.2, near, 3, 0.5f},
        {0.3, near, 1, 0.0f}, // two steps of 0.5: done
        // A clock that went back recomputes. Level 1 is animated from the finer level, which
        // was shown: both, fading out from 1.
        {0.25, far, 3, 1.0f},
        {0.5, far, 3, 0.5f},
        {0.75, far, 2, 0.0f},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "at " << step.time);
        const LODDataArray data = Manager().GetCameraLODData(kCamera, Perspective(step.camera), 0.25f, step.time);
        ASSERT_EQ(Manager().GetRecordCount(), data.count);
        EXPECT_EQ(step.mask, data.masks[group.recordIndex]);
        EXPECT_FLOAT_EQ(step.fade, data.fadeValues[group.recordIndex]);
    }
}

TEST_F(LODGroups, RecordsTakeTheirFadeParameters)
{
    constexpr uint32_t kZero = 0, kRange = kLODFadeAcrossRange, kAnimated = kLODFadeAnimated, kFromFiner = kLODFadeAnimatedFromFiner;
    // Band widths: max(0, t - size / (h + w (h' - h))), h' the previous height (1 before level 0).
    const uint32_t band0 = Bits(2.0f - 1.0f / (0.5f + 0.2f * 0.5f)), band1 = Bits(4.0f - 1.0f / (0.25f + 0.1f * 0.25f));
    const struct
    {
        const char* name;
        int32_t fadeMode;
        bool animate;
        float size;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"no fade", kLODFadeModeNone, false, 1, {kZero, kZero, kZero}},
        {"cross-fade bands", kLODFadeModeCrossFade, false, 1, {band0, band1, kZero}},
        {"across the range, all but the last", kLODFadeModeAcrossRange, false, 1, {kRange, kRange, kZero}},
        {"animated", kLODFadeModeCrossFade, true, 1, {kAnimated, kFromFiner, kFromFiner}},
        {"animated across the range", kLODFadeModeAcrossRange, true, 1, {kRange, kRange, kAnimated}},
        {"size 0 has no fades", kLODFadeModeCrossFade, true, 0, {kZero, kZero, kZero}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {0.5f, 0.25f, 0.125f}, c.fadeMode, c.animate);
        group.size = c.size;
        group.levels[0].fadeTransitionWidth = 0.2f;
        group.levels[1].fadeTransitionWidth = 0.1f;
        ASSERT_TRUE(Manager().AddLODGroup(group));
        const LODGroupRecord& record = Manager().GetRecord(group.recordIndex);
        EXPECT_EQ(3u, record.lodCount);
        EXPECT_EQ(c.size * 8.0f, record.maximumDistance);
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            float band;
            std::memcpy(&band, &c.expected[i], sizeof(band));
            if (band > 0.0f)
                EXPECT_NEAR(band, BitsFloat(record.fadeParameters[i]), 1e-6f) << "level " << i;
            else
                EXPECT_EQ(c.expected[i], record.fadeParameters[i]) << "level " << i;
        }
        Forget(group);
    }

    // A billboard as the last level keeps the level before it out of the range fade.
    TestMeshRenderer& billboard = MakeRenderer<TestMeshRenderer>("Billboard");
    LODGroup& trees = MakeGroup(Vector3f(0, 0, 0), {0.5f, 0.25f, 0.125f}, kLODFadeModeAcrossRange);
    trees.lastLODIsBillboard = true;
    trees.levels[2].renderers.push_back(billboard.GetInstanceID());
    ASSERT_TRUE(Manager().AddLODGroup(trees));
    EXPECT_EQ(kRange, Manager().GetRecord(trees.recordIndex).fadeParameters[0]);
    EXPECT_EQ(kZero, Manager().GetRecord(trees.recordIndex).fadeParameters[1]);

    // Across the range the fade is the measure's share of the level, (d - size) / (t0 - size) on
    // level 0: d = 1.5 at distance 1.5 / (2 tan 30 degrees) gives 0.5.
    const float distance = float(1.5 / (2.0 * std::tan(3.14159265358979 / 6.0)));
    const std::pair<uint8_t, float> shown = Select(trees, Perspective(Vector3f(0, 0, -distance)));
    EXPECT_EQ(1, shown.first);
    EXPECT_NEAR(0.5f, shown.second, 1e-5f);
}

// Eight levels cannot cross-fade into "culled": the record is filled, with a warning when the
// last level has renderers.
TEST_F(LODGroups, CrossFadingPastTheEighthLevelIsRefused)
{
    TestMeshRenderer& last = MakeRenderer<TestMeshRenderer>("Last");
    for (bool withRenderer : {true, false})
    {
        SCOPED_TRACE(withRenderer);
        LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, kLODFadeModeCrossFade, true);
        if (withRenderer)
            group.levels[7].renderers.push_back(last.GetInstanceID());
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(Manager().AddLODGroup(group));
        EXPECT_EQ(8u, Manager().GetRecord(group.recordIndex).lodCount);
        EXPECT_EQ(kLODFadeAnimatedFromFiner, Manager().GetRecord(group.recordIndex).fadeParameters[7]);
        if (withRenderer)
        {
            EXPECT_EQ((std::vector<std::string>{"Cross-fading from LOD7 to Culled is disabled."}), log.Messages());
            EXPECT_EQ((std::vector<int32_t>{group.instanceID}), log.InstanceIDs());
        }
        else
            EXPECT_TRUE(log.Messages().empty());
        Forget(group);
    }
}

TEST_F(LODGroups, RecordsFollowTheirTransforms)
{
    LODGroup& group = MakeGroup(Vector3f(0, 0, 5), {0.5f});
    group.localReferencePoint = Vector3f(0, 1, 0);
    ASSERT_TRUE(Manager().AddLODGroup(group));
    Transform& transform = *dynamic_cast<Transform*>(InstanceIDMapFind(group.transformInstanceID));
    const LODGroupRecord& record = Manager().GetRecord(group.recordIndex);
    EXPECT_EQ(Vector3f(0, 1, 5), record.referencePoint);

    transform.SetPosition(Vector3f(2, 0, 5));
    Manager().UpdateFromTransformChanges();
    EXPECT_EQ(Vector3f(2, 1, 5), record.referencePoint);
    EXPECT_EQ(2.0f, record.thresholds[0]);

    // The largest of |scale| gives the world size.
    transform.SetLocalScale(Vector3f(2, -3, 1));
    Manager().UpdateFromTransformChanges();
    EXPECT_EQ(Vector3f(2, -3, 5), record.referencePoint);
    EXPECT_EQ(3.0f, record.size);
    EXPECT_EQ(6.0f, record.thresholds[0]);

    // Once handled, nothing is pending.
    const LODGroupRecord before = record;
    Manager().UpdateFromTransformChanges();
    EXPECT_EQ(before.referencePoint, record.referencePoint);

    // A transform takes one group; a group is added once.
    LODGroup second;
    second.transformInstanceID = group.transformInstanceID;
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(Manager().AddLODGroup(second));
    EXPECT_FALSE(Manager().AddLODGroup(group));
    EXPECT_EQ(2, int(log.Messages().size()));
}

// The scene nodes of a group's renderers carry its record and their levels; the node's fade is
// ComputeLODFadeValue of those; a destroyed renderer leaves the group, a removed group its
// renderers.
TEST_F(LODGroups, RenderersCarryTheirGroup)
{
    TestMeshRenderer& both = MakeRenderer<TestMeshRenderer>("Both");
    TestMeshRenderer& coarse = MakeRenderer<TestMeshRenderer>("Coarse");
    LODGroup& other = AddGroup(Vector3f(0, 0, 0), {0.5f});
    LODGroup& group = MakeGroup(Vector3f(0, 0, 0), {0.5f, 0.25f});
    group.levels[0].renderers.push_back(both.GetInstanceID());
    group.levels[1].renderers.push_back(both.GetInstanceID());
    group.levels[1].renderers.push_back(coarse.GetInstanceID());
    ASSERT_TRUE(Manager().AddLODGroup(group));
    ASSERT_EQ(2u, group.recordIndex);
    EXPECT_EQ(&group, both.GetLODGroup());

    const auto node = [](const Renderer& renderer) { return Scene().GetNodes()[size_t(renderer.GetSceneHandle())]; };
    EXPECT_EQ(2u, node(both).flags & SceneNode::kLODGroupMask);
    EXPECT_EQ(3, node(both).lodMask);
    EXPECT_EQ(2, node(coarse).lodMask);

    const uint8_t masks[3] = {0, 0, 3};
    const float fades[3] = {0, 0, 0.3f};
    const LODDataArray data{masks, fades, 3};
    EXPECT_EQ(0.0f, GetNodeLODFade(node(both), &data, 1));
    EXPECT_FLOAT_EQ(0.7f, GetNodeLODFade(node(coarse), &data, 1));

    // Removing the first group moves this one into record 1; the nodes follow.
    Forget(other);
    EXPECT_EQ(1u, group.recordIndex);
    EXPECT_EQ(1u, node(coarse).flags & SceneNode::kLODGroupMask);

    DestroyObjectHighLevel(&coarse.GetGameObject());
    EXPECT_EQ(1u, group.levels[1].renderers.size());
    EXPECT_EQ(3, group.GetRendererLODInfo(both.GetInstanceID()).mask);

    Forget(group);
    EXPECT_EQ(nullptr, both.GetLODGroup());
    EXPECT_EQ(0u, node(both).flags & SceneNode::kLODGroupMask);
    EXPECT_EQ(0, node(both).lodMask);
}

TEST_F(LODGroups, CameraDataGoesWhenStaleOrWithItsCamera)
{
    Manager().GetCameraLODData(kCamera, Perspective(Vector3f(0, 0, 0)), 0.0f, 1.0);
    Manager().GetCameraLODData(kOtherCamera, Perspective(Vector3f(0, 0, 0)), 0.0f, 1.4);
    Manager().PurgeStaleCameraData(1.5);
    EXPECT_NE(nullptr, Manager().FindCameraData(kCamera)) << "exactly the cross-fade time old";
    Manager().PurgeStaleCameraData(1.6);
    EXPECT_EQ(nullptr, Manager().FindCameraData(kCamera));
    EXPECT_NE(nullptr, Manager().FindCameraData(kOtherCamera));

    GameObject& owner = MakeGameObject("Camera", {"Transform", "Camera"});
    const int32_t camera = owner.QueryComponent<Camera>()->GetInstanceID();
    Manager().GetCameraLODData(camera, Perspective(Vector3f(0, 0, 0)), 0.0f, 1.4);
    ASSERT_NE(nullptr, Manager().FindCameraData(camera));
    DestroyObjectHighLevel(&owner);
    EXPECT_EQ(nullptr, Manager().FindCameraData(camera));
}

// The manager's index comes from the managers' free list (entry 1 gives index 0) and the list's
// count is the number of managers culling asks; clean-up returns the index and clears the list,
// so the manager made again is manager 0 once more.
TEST_F(LODGroups, TheManagerIndexComesFromTheManagersFreeList)
{
    ASSERT_NE(nullptr, GetLODGroupManagerPtr());
    EXPECT_EQ(0, GetLODGroupManager().GetManagerIndex());
    EXPECT_EQ(1, GetLODGroupManagerCount());
    LODGroupManager::Destroy();
    EXPECT_EQ(nullptr, GetLODGroupManagerPtr());
    EXPECT_EQ(0, GetLODGroupManagerCount());
    LODGroupManager::Create();
    ASSERT_NE(nullptr, GetLODGroupManagerPtr());
    EXPECT_EQ(0, GetLODGroupManager().GetManagerIndex());
    EXPECT_EQ(1, GetLODGroupManagerCount());
}
