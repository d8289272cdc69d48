// The human trait tables the animator's class initialisation builds: bone and muscle names at
// the finger boundaries, and the bone order that puts the upper chest last; the constraints'
// transform write and the change systems it marks.
#include <gtest/gtest.h>
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Transform/TransformHierarchy.h"

TEST(HumanTraitTables, NamesAndBoneOrder)
{
    BuildHumanTraitTables();
    const HumanTraitTables& tables = GetHumanTraitTables();
    ASSERT_EQ(55u, tables.HumanBoneNames.size());
    ASSERT_EQ(95u, tables.HumanMuscleNames.size());
    struct Name
    {
        const dynamic_array<basic_string>* table;
        size_t index;
        const char* text;
    };
    const Name names[] = {{&tables.HumanBoneNames, 0, "Hips"}, {&tables.HumanBoneNames, 24, "Jaw"}, {&tables.HumanBoneNames, 25, "Left Thumb Proximal"},
        {&tables.HumanBoneNames, 39, "Left Little Distal"}, {&tables.HumanBoneNames, 40, "Right Thumb Proximal"}, {&tables.HumanBoneNames, 54, "Right Little Distal"},
        {&tables.HumanMuscleNames, 54, "Right Hand In-Out"}, {&tables.HumanMuscleNames, 55, "Left Thumb 1 Stretched"}, {&tables.HumanMuscleNames, 56, "Left Thumb Spread"},
        {&tables.HumanMuscleNames, 75, "Right Thumb 1 Stretched"}, {&tables.HumanMuscleNames, 94, "Right Little 3 Stretched"}};
    for (const Name& name : names)
        EXPECT_STREQ(name.text, (*name.table)[name.index].c_str()) << name.index;

    ASSERT_EQ(55u, tables.HumanBoneOrder.size());
    EXPECT_EQ(8, tables.HumanBoneOrder[8]);
    EXPECT_EQ(10, tables.HumanBoneOrder[9]) << "Neck";
    EXPECT_EQ(9, tables.HumanBoneOrder[54]) << "UpperChest last";
    EXPECT_STREQ("UpperChest", tables.orderedBoneNames[54].c_str());
    for (int32_t position = 0; position < 55; ++position)
        EXPECT_EQ(position, tables.boneOrderInverse[size_t(tables.HumanBoneOrder[size_t(position)])]);

    // A bone's value is its mass with its children's, from the masses 12, 10, 10, 4, 4, 0.8,
    // 0.8, 2.5, 12, 12, 1, 4, 0.5, 0.5, 2, 2, 1.5, 1.5, 0.5, 0.5, 0.2, 0.2, 0, 0, 0: a toe 0.2,
    // a foot 0.8 + 0.2, a lower leg 4 + 1, an upper leg 10 + 5; a hand 0.5, a lower arm 1.5 +
    // 0.5, an upper arm 2 + 2, a shoulder 0.5 + 4; the head 4 (eyes and jaw weigh nothing), the
    // neck 1 + 4; the upper chest 12 + 5 + 2 * 4.5, the chest 12 + 26, the spine 2.5 + 38; the
    // hips 12 + 2 * 15 + 40.5. The 30 finger bones weigh nothing of their own.
    const float body[25] = {82.5f, 15, 15, 5, 5, 1, 1, 40.5f, 38, 26, 5, 4, 4.5f, 4.5f, 4, 4, 2, 2, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
    ASSERT_EQ(55u, tables.HumanBoneValues.size());
    for (int32_t bone = 0; bone < 55; ++bone)
        EXPECT_FLOAT_EQ(bone < 25 ? body[bone] : 0.0f, tables.HumanBoneValues[size_t(bone)]) << bone;
    float values[55];
    for (float& value : values)
        value = -1.0f;
    EXPECT_FLOAT_EQ(15.0f, AccumulateHumanBoneValue(1, values)) << "LeftUpperLeg";
    EXPECT_FLOAT_EQ(1.0f, values[5]) << "its foot on the way";
    EXPECT_EQ(0.0f, AccumulateHumanBoneValue(54, values));
    EXPECT_EQ(0.0f, values[54]);
    EXPECT_EQ(0.0f, AccumulateHumanBoneValue(55, values)) << "no bone";

    // Built once: a second initialisation keeps the tables.
    const basic_string* first = tables.HumanBoneNames.data();
    BuildHumanTraitTables();
    EXPECT_EQ(first, GetHumanTraitTables().HumanBoneNames.data());
}

namespace
{
constexpr uint64_t kLocalChange = 1, kPosition = 2, kRotation = 4, kScale = 8, kExtra = 16;

// Parent slot 0 over children 1 and 2 in depth-first order; every slot watches every system.
struct ConstraintHierarchy
{
    ConstraintHierarchy() : h(CreateTransformHierarchy(3, MemLabelIdentifier::Transform))
    {
        h->localChangeSystems = kLocalChange;
        h->translationSystems = kPosition;
        h->rotationSystems = kRotation;
        h->scaleSystems = kScale;
        const int32_t parents[] = {-1, 0, 0};
        const uint32_t deep[] = {3, 1, 1};
        for (uint32_t i = 0; i < 3; ++i)
        {
            h->parentIndices[i] = parents[i];
            h->deepChildCounts[i] = deep[i];
            h->nextIndices[i] = i < 2 ? int32_t(i + 1) : -1;
            h->systemInterested[i] = ~uint64_t(0);
        }
        h->firstFree = -1;
    }
    ~ConstraintHierarchy() { DestroyTransformHierarchy(h); }
    void Clear()
    {
        for (uint32_t i = 0; i < 3; ++i)
            h->systemChanged[i] = 0;
        h->combinedSystemChanged = 0;
    }
    bool Set(uint32_t index, math::float4 t, math::float4 q, math::float4 s, uint64_t extra = 0)
    {
        return SetLocalTRSWithChangeFlags(*h, index, t, q, s, extra);
    }
    TransformHierarchy* h;
};

math::float4 Vec(float x, float y, float z, float w = 0.0f) { return math::Set(x, y, z, w); }
} // namespace

TEST(HumanTraitTables, SetLocalTRSWithChangeFlags)
{
    ConstraintHierarchy hierarchy;
    TransformHierarchy& h = *hierarchy.h;
    const TransformTRS initial = h.localTRS[0];

    // The current values change and mark nothing, extra flags or not.
    EXPECT_FALSE(hierarchy.Set(0, initial.t, initial.q, initial.s, kExtra));
    EXPECT_EQ(0u, h.combinedSystemChanged);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(0u, h.systemChanged[i]) << i;

    // A rotation without length is stored as the identity (here: no change).
    EXPECT_FALSE(hierarchy.Set(1, initial.t, Vec(0, 0, 0, 0), initial.s));
    EXPECT_TRUE(hierarchy.Set(1, initial.t, Vec(0, 0, 2, 0), initial.s));
    hierarchy.Clear();
    EXPECT_TRUE(hierarchy.Set(1, initial.t, Vec(0, 0, 0, 0), initial.s));
    alignas(16) float q[4];
    _mm_store_ps(q, h.localTRS[1].q);
    EXPECT_EQ(0.0f, q[0]);
    EXPECT_EQ(0.0f, q[2]);
    EXPECT_EQ(1.0f, q[3]);
    EXPECT_EQ(kLocalChange | kRotation, h.systemChanged[1]);

    // What each change marks on the transform and on its descendants.
    struct Case
    {
        const char* what;
        math::float4 t, q, s;
        uint64_t extra, own, descendants;
    };
    const Case cases[] = {
        {"position", Vec(1, 0, 0), initial.q, initial.s, 0, kLocalChange | kPosition, kPosition},
        {"rotation", initial.t, Vec(0, 1, 0, 1), initial.s, 0, kLocalChange | kRotation, kPosition | kRotation},
        {"scale", initial.t, initial.q, Vec(2, 2, 2), 0, kLocalChange | kScale, kPosition | kRotation | kScale},
        {"position with extra flags", Vec(0, 3, 0), initial.q, initial.s, kExtra, kLocalChange | kPosition | kExtra, kPosition | kExtra},
    };
    for (const Case& c : cases)
    {
        h.localTRS[0] = initial;
        TransformHierarchy::UpdateTransformType(h, 0);
        hierarchy.Clear();
        EXPECT_TRUE(hierarchy.Set(0, c.t, c.q, c.s, c.extra)) << c.what;
        EXPECT_EQ(c.own, h.systemChanged[0]) << c.what;
        EXPECT_EQ(c.descendants, h.systemChanged[1]) << c.what;
        EXPECT_EQ(c.descendants, h.systemChanged[2]) << c.what;
        EXPECT_EQ(c.own | c.descendants, h.combinedSystemChanged) << c.what;
    }
    // A scale change recomputes the transform's type bits.
    ASSERT_EQ(uint32_t(kNoScaleTransform), h.transformType[0]);
    EXPECT_TRUE(hierarchy.Set(0, h.localTRS[0].t, h.localTRS[0].q, Vec(2, 2, 2)));
    EXPECT_NE(uint32_t(kNoScaleTransform), h.transformType[0]);
}
