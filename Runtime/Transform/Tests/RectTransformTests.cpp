#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Testing/RecordingAnimation.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/ModuleInterface.h"

using namespace TransformTest;

namespace
{
// A root rect transform whose rectangle is (-100, -50, 200, 100): under no rect parent its size
// is its size delta.
UI::RectTransform& MakeRectParent(GameObjectScope& scope)
{
    UI::RectTransform& parent = scope.MakeRect("P");
    parent.SetSizeDelta(Vector2f(200, 100));
    return parent;
}

void ExpectRect(const Rectf& actual, const Rectf& expected, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}

int s_RectReapplies = 0;
void CountRectReapply(UI::RectTransform&)
{
    ++s_RectReapplies;
}

// Counts the reapply requests for the length of a test.
class ReapplyCounter
{
public:
    ReapplyCounter() : m_Previous(UI::RectTransform::SetReapplyDrivenPropertiesHandler(&CountRectReapply)) { s_RectReapplies = 0; }
    ~ReapplyCounter() { UI::RectTransform::SetReapplyDrivenPropertiesHandler(m_Previous); }
    int Count() const { return s_RectReapplies; }

private:
    UI::RectTransform::ReapplyDrivenPropertiesHandler m_Previous;
};

float NextUp(float value, int ulps)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    bits += ulps;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::vector<uint8_t> WriteRect(UI::RectTransform& rect, uint32_t flags)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer(flags);
    writer.BeginWriting(cache);
    writer.TransferObject(rect);
    writer.CompleteWriting();
    std::vector<uint8_t> out(cache.GetFileLength());
    for (size_t at = 0; at < out.size(); at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(out.data() + at, cache.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize], std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, out.size() - at));
    return out;
}
} // namespace

TEST(RectTransformGeometry, RectangleAndPositionFollowAnchorsPivotAndSize)
{
    struct Case
    {
        const char* name;
        Vector2f anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Rectf rect;
        Vector2f local;
    };
    const Case cases[] = {
        {"defaults", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, Rectf(-50, -50, 100, 100), {0, 0}},
        {"bottom-left anchors and pivot", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {30, 40}, Rectf(0, 0, 30, 40), {-90, -30}},
        {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, Rectf(-100, -50, 200, 100), {0, 0}},
    };
    for (const Case& c : cases)
    {
        GameObjectScope scope;
        UI::RectTransform& parent = MakeRectParent(scope);
        ExpectRect(parent.GetRect(), Rectf(-100, -50, 200, 100), "parent");
        UI::RectTransform& child = scope.MakeRect("C", &parent);
        child.SetAnchorMin(c.anchorMin);
        child.SetAnchorMax(c.anchorMax);
        child.SetPivot(c.pivot);
        child.SetAnchoredPosition(c.anchored);
        child.SetSizeDelta(c.sizeDelta);
        ExpectRect(child.GetRect(), c.rect, c.name);
        EXPECT_FLOAT_EQ(c.local.x, child.GetLocalPosition().x) << c.name;
        EXPECT_FLOAT_EQ(c.local.y, child.GetLocalPosition().y) << c.name;
    }

    // Under a plain Transform the anchors do nothing: the size is the size delta.
    GameObjectScope scope;
    Transform& plain = scope.MakeTransform();
    UI::RectTransform& child = scope.MakeRect("C", &plain);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(30, 40));
    ExpectRect(child.GetRect(), Rectf(-15, -20, 30, 40), "plain parent");
}

TEST(RectTransformNotify, SettersCompareInUnitsInTheLastPlace)
{
    GameObjectScope scope;
    UI::RectTransform& rect = scope.MakeRect("R");
    rect.GetRect();
    Journal().clear();
    EXPECT_FALSE(rect.SetSizeDelta(Vector2f(NextUp(100, 10), 100)));
    EXPECT_FALSE(rect.SetPivot(Vector2f(0.5f, 0.5f)));
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(rect.SetSizeDelta(Vector2f(NextUp(100, 11), 100)));
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange R"}), Journal());
    // Values of different sign are equal only when exactly equal.
    EXPECT_TRUE(rect.SetAnchoredPosition(Vector2f(-0.0f, 0)) == false);
    EXPECT_TRUE(rect.SetAnchoredPosition(Vector2f(-1e-45f, 0)));
}

TEST(RectTransformNotify, ChildrenHearOfDimensionChangesBeforeTheirParent)
{
    GameObjectScope scope;
    UI::RectTransform& parent = MakeRectParent(scope);
    UI::RectTransform& stretched = scope.MakeRect("Stretched", &parent);
    stretched.SetAnchorMin(Vector2f(0, 0));
    stretched.SetAnchorMax(Vector2f(1, 1));
    stretched.SetSizeDelta(Vector2f(0, 0));
    scope.MakeRect("Fixed", &parent);
    UI::RectTransform& grandchild = scope.MakeRect("Inner", &stretched);
    grandchild.SetAnchorMax(Vector2f(1, 1));
    parent.GetRect();
    Journal().clear();

    ASSERT_TRUE(parent.SetSizeDelta(Vector2f(300, 100)));
    // "Fixed" keeps its rectangle and hears nothing.
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange Inner", "OnRectTransformDimensionsChange Stretched",
                  "OnRectTransformDimensionsChange P"}),
        Journal());
    ExpectRect(stretched.GetRect(), Rectf(-150, -50, 300, 100), "stretched");
}

TEST(RectTransformNotify, TransformMovesReachTheAnchoredPositionWhenGathered)
{
    GameObjectScope scope;
    UI::RectTransform& parent = MakeRectParent(scope);
    UI::RectTransform& child = scope.MakeRect("C", &parent);
    child.SetAnchoredPosition(Vector2f(10, 20));
    const Vector3f local = child.GetLocalPosition();

    // Through the next getter (or setter).
    child.SetLocalPosition(Vector3f(local.x + 5, local.y - 7, 3));
    EXPECT_EQ(Vector2f(15, 13), child.GetAnchoredPosition());
    EXPECT_EQ(3.0f, child.GetLocalPosition().z);

    // Through the player-loop system: the pending mark is consumed there.
    child.SetLocalPosition(Vector3f(local.x + 1, local.y + 1, 3));
    const TransformAccess access = child.GetTransformAccessNoFence();
    EXPECT_NE(0u, access.hierarchy->systemChanged[access.index] & UI::RectTransform::GetChangeSystemBit());
    UI::RectTransform::UpdateAllChangedRectTransforms();
    EXPECT_EQ(0u, access.hierarchy->systemChanged[access.index] & UI::RectTransform::GetChangeSystemBit());
    EXPECT_EQ(Vector2f(11, 21), child.GetAnchoredPosition());

    // A parent that moves its children does not change their anchored positions.
    parent.SetLocalPosition(Vector3f(50, 50, 0));
    UI::RectTransform::UpdateAllChangedRectTransforms();
    EXPECT_EQ(Vector2f(11, 21), child.GetAnchoredPosition());
}

TEST(RectTransformNotify, OnlyDestroyDeactivationReportsTheRemoval)
{
    GameObjectScope scope;
    UI::RectTransform& root = scope.MakeRect("Root");
    scope.MakeRect("Child", &root);
    ReapplyCounter reapplies;
    Journal().clear();
    root.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(1, reapplies.Count());
    root.Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformRemoved Root", "OnRectTransformRemoved Child"}), Journal());
    EXPECT_EQ(2, reapplies.Count());
}

TEST(RectTransformNotify, ReparentingKeepsWorldPositionAndSize)
{
    GameObjectScope scope;
    UI::RectTransform& first = MakeRectParent(scope);
    UI::RectTransform& second = scope.MakeRect("Second");
    second.SetSizeDelta(Vector2f(400, 300));
    second.SetLocalPosition(Vector3f(30, -20, 0));
    second.SetLocalScale(Vector3f(2, 2, 1));
    UI::RectTransform& child = scope.MakeRect("C", &first);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 0.5f));
    child.SetSizeDelta(Vector2f(-20, 10));
    child.SetAnchoredPosition(Vector2f(3, 4));
    const Rectf before = child.GetRect();
    const Vector3f world = child.GetPosition();

    ASSERT_TRUE(child.SetParent(&second, Transform::kWorldPositionStays));
    const Rectf after = child.GetRect();
    EXPECT_FLOAT_EQ(before.width, after.width);
    EXPECT_FLOAT_EQ(before.height, after.height);
    const Vector3f moved = child.GetPosition();
    EXPECT_NEAR(world.x, moved.x, 1e-4f);
    EXPECT_NEAR(world.y, moved.y, 1e-4f);
    // The anchored position agrees with the local position the move left.
    const Vector2f anchored = child.GetAnchoredPosition();
    child.SetAnchoredPosition(anchored);
    EXPECT_NEAR(moved.x, child.GetPosition().x, 1e-4f);
}

TEST(RectTransformSerialization, LayoutAddsTenFloatsAndReadingDirtiesTheRectangle)
{
    GameObjectScope scope;
    UI::RectTransform& rect = scope.MakeRect("R");
    rect.SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect.SetSizeDelta(Vector2f(30, 40));
    ExpectRect(rect.GetRect(), Rectf(-15, -20, 30, 40), "before");
    std::vector<uint8_t> bytes = WriteRect(rect, 0x4000);
    // The Transform part (ten floats under cloning), then anchors, anchored position, size
    // delta and pivot.
    ASSERT_EQ(80u, bytes.size());
    float rectFloats[10];
    std::memcpy(rectFloats, bytes.data() + 40, 40);
    const float expected[10] = {0.25f, 0.5f, 0.5f, 0.5f, 0, 0, 30, 40, 0.5f, 0.5f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], rectFloats[i]) << i;

    // Read back into a rect transform with another size: the rectangle follows on next use.
    rect.SetSizeDelta(Vector2f(1, 1));
    std::vector<uint8_t*> blocks(1, bytes.data());
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), bytes.size());
    LayoutBinaryReader reader(0x4000);
    reader.BeginReading(cacher, 0, bytes.size());
    reader.TransferObject(rect);
    EXPECT_EQ(Vector2f(30, 40), rect.GetSizeDelta());
    ExpectRect(rect.GetRect(), Rectf(-15, -20, 30, 40), "after reading");
}

namespace
{
// The binding made against a recording animation module for the length of a test.
class ScopedRectBinding
{
public:
    ScopedRectBinding() { RectTransformPropertyBinding::InitializeBinding(); }
    ~ScopedRectBinding() { RectTransformPropertyBinding::CleanupBinding(); }
    RecordingAnimation animation;
};

const char* const kRectBindingNames[] = {"m_LocalPosition.z", "m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_AnchorMin.x",
    "m_AnchorMin.y", "m_AnchorMax.x", "m_AnchorMax.y", "m_SizeDelta.x", "m_SizeDelta.y", "m_Pivot.x", "m_Pivot.y"};

CurveTarget BindRect(const IAnimationBinding& binding, UI::RectTransform& rect, const char* attribute)
{
    GenericBinding generic{};
    EXPECT_TRUE(binding.MatchAttribute(attribute, false, generic)) << attribute;
    CurveTarget target;
    target.targetObject = &rect;
    EXPECT_EQ(&NonObjectTypes::Float, binding.BindTarget(rect, generic, target)) << attribute;
    return target;
}
} // namespace

TEST(RectTransformBinding, ElevenFloatPropertiesFoundByName)
{
    // Without the animation module there is no binding.
    RectTransformPropertyBinding::InitializeBinding();
    EXPECT_EQ(nullptr, RectTransformPropertyBinding::Get());

    GameObjectScope scope;
    ScopedRectBinding scoped;
    UI::RectTransform& rect = MakeRectParent(scope);
    const IAnimationBinding* binding = scoped.animation.registered;
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(binding, RectTransformPropertyBinding::Get());
    EXPECT_EQ(TypeOf<UI::RectTransform>(), scoped.animation.registeredType);
    EXPECT_EQ(28, scoped.animation.registeredBindingType);
    for (uint32_t i = 0; i < 11; ++i)
    {
        GenericBinding generic{};
        ASSERT_TRUE(binding->MatchAttribute(kRectBindingNames[i], false, generic)) << kRectBindingNames[i];
        EXPECT_EQ(CRC32OfText(kRectBindingNames[i]), generic.attribute) << kRectBindingNames[i];
        EXPECT_EQ(0, generic.isIntCurve);
        CurveTarget target;
        EXPECT_EQ(&NonObjectTypes::Float, binding->BindTarget(rect, generic, target));
        EXPECT_EQ(i, target.GetPropertyIndex()) << kRectBindingNames[i];
        EXPECT_FALSE(binding->MatchAttribute(kRectBindingNames[i], true, generic)) << "object-reference curve";
    }
    GenericBinding generic{};
    EXPECT_FALSE(binding->MatchAttribute("m_LocalPosition.x", false, generic));
    EXPECT_TRUE(binding->AuxiliaryTextB(generic).empty());
}

TEST(RectTransformBinding, WritesGoThroughTheSetters)
{
    GameObjectScope scope;
    ScopedRectBinding scoped;
    const IAnimationBinding& binding = *scoped.animation.registered;
    UI::RectTransform& parent = MakeRectParent(scope);
    UI::RectTransform& rect = scope.MakeRect("R", &parent);
    rect.SetAnchoredPosition(Vector2f(5, 6));
    rect.GetRect();
    ReapplyCounter reapplies;
    Journal().clear();

    const CurveTarget anchoredX = BindRect(binding, rect, "m_AnchoredPosition.x");
    EXPECT_EQ(5.0f, binding.ReadFloat(anchoredX));
    binding.WriteFloat(anchoredX, 5.0f);
    EXPECT_EQ(0, reapplies.Count());
    binding.WriteFloat(anchoredX, 25.0f);
    EXPECT_EQ(1, reapplies.Count());
    EXPECT_EQ(25.0f, rect.GetLocalPosition().x);

    const CurveTarget width = BindRect(binding, rect, "m_SizeDelta.x");
    binding.WriteFloat(width, 40.0f);
    EXPECT_FLOAT_EQ(40.0f, rect.GetRect().width);
    EXPECT_EQ(2, reapplies.Count());
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange R"}), Journal());

    // The local z: only z moves, no dimensions message, one reapply from the post-load.
    Journal().clear();
    const Vector3f before = rect.GetLocalPosition();
    const Rectf rectBefore = rect.GetRect();
    binding.WriteFloat(BindRect(binding, rect, "m_LocalPosition.z"), 9.0f);
    EXPECT_EQ(Vector3f(before.x, before.y, 9.0f), rect.GetLocalPosition());
    EXPECT_EQ(Vector2f(25, 6), rect.GetAnchoredPosition());
    ExpectRect(rect.GetRect(), rectBefore, "after z");
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(3, reapplies.Count());
}

TEST(RectTransformSerialization, DataStoredAsPositionReadsIntoTheAnchoredPosition)
{
    GameObjectScope scope;
    UI::RectTransform& source = scope.MakeRect("S");
    source.SetAnchoredPosition(Vector2f(12, -3));
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(source, tree, 0x4000);
    // The older files name the field "m_Position"; its vector node carries the compact flag.
    TypeTreeIterator field;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), "m_AnchoredPosition") == 0)
            field = child;
    ASSERT_FALSE(field.IsNull());
    EXPECT_NE(0u, field.GetNode().m_MetaFlag & 0x200000u);
    tree.SetName(field, "m_Position");
    std::vector<uint8_t> bytes = WriteRect(source, 0x4000);

    UI::RectTransform& read = scope.MakeRect("R");
    std::vector<uint8_t*> blocks(1, bytes.data());
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), bytes.size());
    TypeTreeBinaryReader reader(tree.Root(), 0x4000);
    reader.BeginReading(cacher, 0, bytes.size());
    reader.TransferObject(read);
    EXPECT_EQ(Vector2f(12, -3), read.GetAnchoredPosition());
}
