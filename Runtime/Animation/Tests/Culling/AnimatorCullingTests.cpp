// Culling by renderers: an animator with culling mode 2 pauses its playables while none of its
// hierarchy's renderers is visible, updates at once when one becomes visible, forgets a renderer
// that is destroyed and registers again when a renderer is added to its own object
// (AnimatorCulling). Test renderers raise the events culling would.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Interface/GenericPropertyBinding.h"
#include "Runtime/Animation/Tests/AnimatorWorldTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace cullingtest
{
// A renderer that draws nothing; the tests call its visibility reports.
class CullingTestRenderer : public Renderer
{
    REGISTER_CLASS(CullingTestRenderer, Renderer);

public:
    CullingTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode) {}
};

// Any other component.
class CullingTestPlain : public Kestu::Component
{
    REGISTER_CLASS(CullingTestPlain, Kestu::Component);

public:
    CullingTestPlain(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
};

IMPLEMENT_REGISTER_CLASS(CullingTestRenderer, 990961);
IMPLEMENT_REGISTER_CLASS(CullingTestPlain, 990962);

// The game-object world starts a fresh message table: the animator registers its handlers again.
void RegisterAnimatorMessages(MessageHandler&)
{
    ::Animator::InitializeClass();
}
} // namespace cullingtest

using cullingtest::CullingTestPlain;
using cullingtest::CullingTestRenderer;

namespace
{
const TestModules kCullingModules = {
    .modules = {"Animation", "Director", "Graphics", "Input", "Transform"},
    .classes = {DeclareClass<CullingTestRenderer>("CullingTestRenderer"), DeclareClass<CullingTestPlain>("CullingTestPlain")},
    .gameObjects = true,
    .messageHandlers = &cullingtest::RegisterAnimatorMessages,
    .activeScene = true,
};

// A renderer material binding as the renderers register it: every write makes the renderer's
// custom properties.
class TestMaterialBinding : public IAnimationBinding
{
public:
    float ReadFloat(const CurveTarget&) const override { return 0.0f; }
    void WriteFloat(const CurveTarget& target, float) const override
    {
        if (target.targetObject != nullptr)
            static_cast<Renderer*>(target.targetObject)->GetOrCreateCustomProperties();
    }
    void WriteObjectReference(const CurveTarget&, int32_t) const override {}
    int32_t ReadObjectReference(const CurveTarget&) const override { return 0; }
    bool MatchAttribute(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override
    {
        if (isPPtrCurve || std::strcmp(attribute, "material._Glow") != 0)
            return false;
        binding.attribute = 1;
        return true;
    }
    const TypeRecord* BindTarget(Object&, const GenericBinding&, CurveTarget&) const override { return &NonObjectTypes::Float; }
};

// Hero (the animator) over Body, Arm and Leg, each with a test renderer; the clip moves Body.
class AnimatorCulling : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kCullingModules);
        m_Time.SetUp();
        BuildController(nullptr);

        static const char* const kAnimated[] = {"Transform", "Animator", nullptr};
        static const char* const kRendered[] = {"Transform", "CullingTestRenderer", nullptr};
        m_Hero = CreateGameObjectWithComponents("Hero", kAnimated);
        for (const char* name : {"Body", "Arm", "Leg"})
        {
            GameObject* child = CreateGameObjectWithComponents(name, kRendered);
            child->QueryComponent<Transform>()->SetParent(m_Hero->QueryComponent<Transform>());
            m_Renderers.push_back(child->QueryComponent<CullingTestRenderer>());
            // Seen by a camera, as culling reports it: renderers start unseen.
            m_Renderers.back()->BecameVisible();
        }
        m_Body = m_Renderers[0]->GetGameObject().QueryComponent<Transform>();
    }

    // A controller whose one state plays a clip that moves Body, and with materialAttribute
    // also animates that material property of Body's and Leg's renderers.
    void BuildController(const char* materialAttribute)
    {
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        m_Controller = ProduceObject<AnimatorController>();
        m_Clip = ProduceObject<AnimationClip>();
        m_Clip->AddPositionCurve(StraightCurve(Vector3f(0, 0, 0), Vector3f(4, 0, 0)), "Body");
        if (materialAttribute != nullptr)
        {
            AnimationCurve glow;
            glow.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            glow.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
            for (const char* path : {"Body", "Leg"})
                m_Clip->AddFloatCurve(glow, path, TypeOf<CullingTestRenderer>(), materialAttribute);
        }
        m_Clip->BuildMuscleClip();
        ASSERT_TRUE(CompileRunController("culling.json", "Culling", *m_Controller, *m_Clip));
    }

    void TearDown() override
    {
        if (m_Hero != nullptr)
            DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ApplyPendingGraphChanges();
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        m_Time.TearDown();
    }

    ::Animator& Animator() { return *m_Hero->QueryComponent<::Animator>(); }

    // The culling mode goes in through the animator's stored form, as a scene sets it.
    void StartAnimator(int32_t cullingMode)
    {
        constexpr uint32_t kCloning = 0x4000; // leaves the owner out
        transfertest::Bytes bytes = transfertest::Write(Animator(), kCloning);
        ASSERT_GE(bytes.size(), 40u);
        // The animator's own 40 bytes end the stream; the mode follows the two references.
        std::memcpy(bytes.data() + bytes.size() - 40 + 24, &cullingMode, sizeof(cullingMode));
        transfertest::ReadLayout(bytes, Animator(), kCloning);
        ASSERT_EQ(cullingMode, Animator().GetCullingMode());
        Animator().SetRuntimeAnimatorController(m_Controller);
        GetDirectorManager().ApplyPendingGraphChanges();
    }

    // One frame of the director's animation lists.
    void Frame()
    {
        m_Time.Advance(1.0 / 10.0);
        DirectorAnimationFrame();
    }

    std::vector<int32_t> SourceStates()
    {
        std::vector<int32_t> states;
        for (const AnimatorBoundOutput& entry : Animator().GetBoundPlayables())
            if (Playable* source = entry.GetSourcePlayable())
                states.push_back(source->GetPlayState());
        return states;
    }

    std::vector<int32_t> RegisteredIDs() { return std::vector<int32_t>(Animator().GetCullingRenderers().begin(), Animator().GetCullingRenderers().end()); }

    TestTimeManager m_Time;
    AnimatorController* m_Controller = nullptr;
    AnimationClip* m_Clip = nullptr;
    GameObject* m_Hero = nullptr;
    Transform* m_Body = nullptr;
    std::vector<CullingTestRenderer*> m_Renderers;
};
} // namespace

TEST_F(AnimatorCulling, EveryRendererInvisiblePausesEverySourceInMode2)
{
    StartAnimator(2);
    ASSERT_EQ((std::vector<int32_t>{m_Renderers[0]->GetInstanceID(), m_Renderers[1]->GetInstanceID(), m_Renderers[2]->GetInstanceID()}), RegisteredIDs())
        << "the hierarchy's renderers in order";
    for (CullingTestRenderer* renderer : m_Renderers)
        EXPECT_NE(-1, renderer->GetSceneHandle()) << "an active renderer is in the scene";
    EXPECT_TRUE(Animator().IsVisible());
    ASSERT_EQ(std::vector<int32_t>{kPlayStatePlaying}, SourceStates());

    m_Renderers[0]->BecameInvisible();
    m_Renderers[1]->BecameInvisible();
    EXPECT_TRUE(Animator().IsVisible()) << "one renderer is still visible";
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, SourceStates());
    m_Renderers[2]->BecameInvisible();
    EXPECT_FALSE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePaused}, SourceStates());

    // Culling mode 1 follows the renderers but never pauses.
    Animator().SetRuntimeAnimatorController(nullptr);
    StartAnimator(1);
    EXPECT_FALSE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, SourceStates());
    // Culling mode 0 listens to nothing and is visible.
    Animator().SetRuntimeAnimatorController(nullptr);
    StartAnimator(0);
    EXPECT_TRUE(Animator().IsVisible());
    EXPECT_TRUE(RegisteredIDs().empty());
    m_Renderers[0]->BecameVisible();
    m_Renderers[0]->BecameInvisible();
    EXPECT_TRUE(Animator().IsVisible());
}

TEST_F(AnimatorCulling, BecomingVisibleUpdatesAtOnceAndPlaysAgain)
{
    StartAnimator(2);
    Frame();
    Frame();
    for (CullingTestRenderer* renderer : m_Renderers)
        renderer->BecameInvisible();
    ASSERT_EQ(std::vector<int32_t>{kPlayStatePaused}, SourceStates());
    Frame();
    // Nothing evaluates while culled: a value written meanwhile stays.
    m_Body->SetLocalPosition(Vector3f(-7, 0, 0));
    Frame();
    ASSERT_EQ(-7.0f, m_Body->GetLocalPosition().x);

    m_Renderers[1]->BecameVisible();
    EXPECT_TRUE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, SourceStates());
    const float written = m_Body->GetLocalPosition().x;
    EXPECT_GT(written, 0.0f) << "the animator was updated at once";
    EXPECT_LT(written, 4.0f);

    // A second renderer becoming visible changes nothing: the animator already was.
    m_Body->SetLocalPosition(Vector3f(-7, 0, 0));
    m_Renderers[2]->BecameVisible();
    EXPECT_EQ(-7.0f, m_Body->GetLocalPosition().x);
}

TEST_F(AnimatorCulling, DestroyedRendererIsRemovedAndVisibilityRecomputed)
{
    StartAnimator(2);
    m_Renderers[1]->BecameInvisible();
    m_Renderers[2]->BecameInvisible();
    ASSERT_TRUE(Animator().IsVisible());
    const int32_t arm = m_Renderers[1]->GetInstanceID();
    const int32_t leg = m_Renderers[2]->GetInstanceID();
    // The only visible renderer goes: the last one takes its place.
    DestroyObjectHighLevel(m_Renderers[0]);
    EXPECT_EQ((std::vector<int32_t>{leg, arm}), RegisteredIDs());
    EXPECT_FALSE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePaused}, SourceStates());

    // Leaving and joining again skips what no longer exists.
    m_Hero->SetSelfActive(false);
    EXPECT_TRUE(RegisteredIDs().empty());
    m_Renderers[1]->BecameVisible();
    EXPECT_FALSE(Animator().IsVisible()) << "no longer listening";
    m_Hero->SetSelfActive(true);
    EXPECT_EQ((std::vector<int32_t>{arm, leg}), RegisteredIDs());
}

TEST_F(AnimatorCulling, RendererAddedToTheAnimatorsObjectRegistersAgain)
{
    StartAnimator(2);
    for (CullingTestRenderer* renderer : m_Renderers)
        renderer->BecameInvisible();
    ASSERT_FALSE(Animator().IsVisible());
    Kestu::Component* added = AddComponent(*m_Hero, TypeOf<CullingTestRenderer>());
    ASSERT_NE(nullptr, added);
    ASSERT_EQ(4u, RegisteredIDs().size());
    EXPECT_EQ(added->GetInstanceID(), RegisteredIDs()[0]) << "the animator's own object comes first";
    EXPECT_NE(-1, static_cast<CullingTestRenderer*>(added)->GetSceneHandle());
    EXPECT_FALSE(Animator().IsVisible()) << "the new renderer is unseen until culling reports it";
    // Culling's reports on the new renderer reach the animator.
    static_cast<CullingTestRenderer*>(added)->BecameVisible();
    EXPECT_TRUE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePlaying}, SourceStates());
    static_cast<CullingTestRenderer*>(added)->BecameInvisible();
    EXPECT_FALSE(Animator().IsVisible());
    EXPECT_EQ(std::vector<int32_t>{kPlayStatePaused}, SourceStates());
    // A component that is no renderer changes nothing.
    ASSERT_NE(nullptr, AddComponent(*m_Hero, TypeOf<CullingTestPlain>()));
    EXPECT_EQ(4u, RegisteredIDs().size());
}

TEST_F(AnimatorCulling, AnimatedMaterialRenderersLoseTheirCustomPropertiesOnDeactivation)
{
    const bool wasLoaded = GetIAnimation() != nullptr;
    LoadAnimationModule();
    TestMaterialBinding binding;
    RegisterCustomBinding(*GetAnimationBindingRegistry(), TypeOf<CullingTestRenderer>(), 22, &binding);
    BuildController("material._Glow");
    StartAnimator(0);
    CullingTestRenderer* body = m_Renderers[0];
    CullingTestRenderer* arm = m_Renderers[1];
    CullingTestRenderer* leg = m_Renderers[2];
    // In the order of the bindings, which the binding set sorts.
    std::vector<int32_t> animated(Animator().GetAnimatedPropertyRenderers().begin(), Animator().GetAnimatedPropertyRenderers().end());
    std::sort(animated.begin(), animated.end());
    std::vector<int32_t> expected = {body->GetInstanceID(), leg->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, animated) << "the animated renderers, not Arm's";
    Frame();
    ASSERT_NE(nullptr, body->GetCustomProperties()) << "the clip wrote Body's material property";
    ASSERT_NE(nullptr, leg->GetCustomProperties());
    ASSERT_NE(nullptr, arm->GetOrCreateCustomProperties());

    // A rebind lists each renderer once.
    Animator().Rebind(false);
    EXPECT_EQ(2u, Animator().GetAnimatedPropertyRenderers().size());

    // A renderer destroyed meanwhile is skipped; the others lose their properties.
    DestroyObjectHighLevel(leg);
    m_Hero->SetSelfActive(false);
    EXPECT_EQ(nullptr, body->GetCustomProperties());
    EXPECT_NE(nullptr, arm->GetCustomProperties()) << "not animated";
    EXPECT_TRUE(Animator().GetAnimatedPropertyRenderers().empty());
    RegisterCustomBinding(*GetAnimationBindingRegistry(), TypeOf<CullingTestRenderer>(), 22, nullptr);
    if (!wasLoaded)
        UnloadAnimationModule();
}
