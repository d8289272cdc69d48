// Canvas groups: the alpha setter's clamp and announcement, what enabling, disabling and loading
// announce, the inherited alpha with its stop transform and cut, and the stored form.
#include "Runtime/UI/Tests/UITestSupport.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

using namespace uitest;

namespace
{
class CanvasGroup : public UITest
{
protected:
    UI::CanvasGroup& MakeGroup(const char* name, Transform* parent = nullptr, float alpha = 1.0f)
    {
        GameObject& gameObject = MakeObject(name, parent);
        UI::CanvasGroup& group = *static_cast<UI::CanvasGroup*>(AddComponent(gameObject, TypeOf<UI::CanvasGroup>()));
        group.SetAlpha(alpha);
        return group;
    }
};

int Announced(const char* name)
{
    return CountRecorded(std::string("OnCanvasGroupChanged ") + name);
}
} // namespace

TEST_F(CanvasGroup, AlphaIsClampedAndAnnouncedToTheSubtree)
{
    UI::CanvasGroup& group = MakeGroup("Group");
    GameObject& child = MakeObject("Child", &TransformOf(group));
    MakeObject("Grandchild", child.QueryTransform());
    Recorded().clear();
    group.SetAlpha(2.0f);
    EXPECT_EQ(1.0f, group.GetAlpha());
    for (const char* name : {"Group", "Child", "Grandchild"})
        EXPECT_EQ(1, Announced(name)) << name;
    Recorded().clear();
    group.SetAlpha(1.0f);
    group.SetAlpha(uitest::kNaN);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(1.0f, group.GetAlpha());
    group.SetAlpha(-0.5f);
    EXPECT_EQ(0.0f, group.GetAlpha());
    EXPECT_EQ(1, Announced("Child"));
}

TEST_F(CanvasGroup, ADisabledGroupNeitherCountsNorAnnounces)
{
    UI::CanvasGroup& outer = MakeGroup("Outer", nullptr, 0.5f);
    UI::CanvasGroup& inner = MakeGroup("Inner", &TransformOf(outer), 0.4f);
    Recorded().clear();
    inner.SetEnabled(false);
    EXPECT_EQ(1, Announced("Inner")) << "disabling announces";
    Recorded().clear();
    inner.SetAlpha(0.1f);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_FLOAT_EQ(0.5f, UI::ComputeInheritedAlpha(TransformOf(inner), nullptr, 1.0f));
    inner.SetEnabled(true);
    EXPECT_EQ(1, Announced("Inner"));
    EXPECT_FLOAT_EQ(0.05f, UI::ComputeInheritedAlpha(TransformOf(inner), nullptr, 1.0f));
}

// A: 0.5, B: 0.4 below it, C below B without a group; a cut at B hides A.
TEST_F(CanvasGroup, InheritedAlphaWalksUpToTheStopOrTheCut)
{
    UI::CanvasGroup& a = MakeGroup("A", nullptr, 0.5f);
    UI::CanvasGroup& b = MakeGroup("B", &TransformOf(a), 0.4f);
    Transform& c = *MakeObject("C", &TransformOf(b)).QueryTransform();
    struct Case
    {
        const char* name;
        const Transform* stop;
        float start;
        float expected;
    };
    const Case cases[] = {
        {"to the top", nullptr, 1.0f, 0.2f},
        {"the start value applies", nullptr, 0.5f, 0.1f},
        {"the stop's group counts", &TransformOf(b), 1.0f, 0.4f},
        {"stop at the start", &c, 1.0f, 1.0f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(k.expected, UI::ComputeInheritedAlpha(c, k.stop, k.start)) << k.name;

    // Under a group of alpha 0, a group that ignores its parents gives its own alpha; the start
    // value is not applied.
    a.SetAlpha(0.0f);
    b.SetAlpha(0.5f);
    b.SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(0.5f, UI::ComputeInheritedAlpha(c, nullptr, 0.8f));
}

// Loading announces unless the mode has both bit 0 and bit 2.
TEST_F(CanvasGroup, PostLoadAnnouncesUnlessTheModeSaysOtherwise)
{
    UI::CanvasGroup& group = MakeGroup("Loaded");
    const std::pair<int32_t, bool> cases[] = {{3, true}, {4, true}, {8, true}, {5, false}, {7, false}};
    for (const auto& [mode, announces] : cases)
    {
        Recorded().clear();
        group.PostLoad(mode);
        EXPECT_EQ(announces ? 1 : 0, Announced("Loaded")) << mode;
    }
    // Nothing reaches an inactive subtree.
    group.GetGameObject().SetSelfActive(false);
    Recorded().clear();
    group.PostLoad(3);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(CanvasGroup, TheStoredFormReadsFromBytesLaidOutByHand)
{
    HandLaidBytes laid;
    laid.Put(0.25f);       // m_Alpha
    laid.Put(uint8_t(0));  // m_Interactable
    laid.Put(uint8_t(1));  // m_BlocksRaycasts
    laid.Put(uint8_t(1));  // m_IgnoreParentGroups
    laid.Put(uint8_t(0));  // alignment to 4
    std::vector<uint8_t>& bytes = laid.bytes;
    ASSERT_EQ(24u, bytes.size());
    UI::CanvasGroup* group = ProduceObject<UI::CanvasGroup>();
    group->Reset();
    ReadLayout(bytes, *group);
    EXPECT_EQ(0.25f, group->GetAlpha());
    EXPECT_FALSE(group->GetInteractable());
    EXPECT_TRUE(group->GetBlocksRaycasts());
    EXPECT_TRUE(group->GetIgnoreParentGroups());
    dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*group, written);
    EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));

    // An alpha that is no number reads as 1; one out of range is clamped by the consistency check.
    const float nan = uitest::kNaN;
    std::memcpy(bytes.data() + 16, &nan, 4);
    {
        LogCollector logs(LogCollector::kQuietConsole);
        ReadLayout(bytes, *group);
        EXPECT_EQ(1.0f, group->GetAlpha());
        EXPECT_EQ(std::vector<std::string>{"CanvasGroup: the stored alpha is no number; it reads as 1."}, logs.MessagesOf({LogTypeError}));
    }
    const float big = 3.0f;
    std::memcpy(bytes.data() + 16, &big, 4);
    ReadLayout(bytes, *group);
    group->CheckConsistency();
    EXPECT_EQ(1.0f, group->GetAlpha());
    DestroySingleObject(group);
}
