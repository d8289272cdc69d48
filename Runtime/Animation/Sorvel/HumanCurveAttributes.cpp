#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include <algorithm>
#include <iterator>
#include "Runtime/Animation/Sorvel/HumanPose.h"
#include "Runtime/Utilities/CRC32.h"

namespace sorvel
{
namespace
{
const char* const kMotionAndRootNames[kHumanRootCurveEnd] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
    "MotionQ.z", "MotionQ.w", "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
// The goal bones in goal order: left foot, right foot, left hand, right hand.
const int32_t kGoalBones[kHumanGoalCount] = {5, 6, 18, 19};
const char* const kAxes[4] = {".x", ".y", ".z", ".w"};

constexpr int32_t kFirstGoalAttribute = 14;
constexpr int32_t kFirstMuscleAttribute = 42;
constexpr int32_t kFirstFingerAttribute = 97;
constexpr int32_t kFirstTDoFAttribute = 137;

HumanCurveAttributeTable s_Table;
bool s_Built = false;

basic_string Joined(const char* a, const char* b, const char* c = "", const char* d = "")
{
    basic_string text(a);
    text += b;
    text += c;
    text += d;
    return text;
}
} // namespace

void InitializeHumanCurveAttributes()
{
    dynamic_array<basic_string>& names = s_Table.names;
    names.resize_initialized(kHumanCurveAttributeCount);
    for (int32_t i = 0; i < kHumanRootCurveEnd; ++i)
        names[i] = kMotionAndRootNames[i];
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
    {
        const char* bone = GetHumanBoneName(kGoalBones[g]);
        for (int32_t k = 0; k < 3; ++k)
            names[kFirstGoalAttribute + 7 * g + k] = Joined(bone, "T", kAxes[k]);
        for (int32_t k = 0; k < 4; ++k)
            names[kFirstGoalAttribute + 7 * g + 3 + k] = Joined(bone, "Q", kAxes[k]);
    }
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        names[kFirstMuscleAttribute + m] = GetMuscleName(m);
    const char* const hands[2] = {"LeftHand.", "RightHand."};
    for (int32_t h = 0; h < 2; ++h)
    {
        for (int32_t f = 0; f < 5; ++f)
        {
            for (int32_t d = 0; d < 4; ++d)
                names[kFirstFingerAttribute + 20 * h + 4 * f + d] = Joined(hands[h], GetFingerName(f), ".", GetFingerDoFName(d));
        }
    }
    for (int32_t i = 0; i < kHumanTDoFCount; ++i)
    {
        const char* bone = GetHumanBoneName(GetTDoFBoneIndex(i));
        for (int32_t k = 0; k < 3; ++k)
            names[kFirstTDoFAttribute + 3 * i + k] = Joined(bone, "TDOF", kAxes[k]);
    }
    for (int32_t i = 0; i < kHumanCurveAttributeCount; ++i)
        s_Table.hashes[i] = HumanCurveAttributeHash{i, CRC32OfText(names[i].c_str())};
    std::sort(std::begin(s_Table.hashes), std::end(s_Table.hashes),
        [](const HumanCurveAttributeHash& a, const HumanCurveAttributeHash& b) { return a.hash < b.hash; });
    s_Built = true;
}

void CleanupHumanCurveAttributes()
{
    s_Built = false;
    s_Table.names.clear();
    s_Table.names.free_storage();
}

const HumanCurveAttributeTable& GetHumanCurveAttributeTable()
{
    return s_Table;
}

const char* GetHumanCurveAttributeName(int32_t index)
{
    return s_Built && index >= 0 && index < kHumanCurveAttributeCount ? s_Table.names[index].c_str() : nullptr;
}

int32_t FindHumanCurveAttribute(uint32_t hash)
{
    if (!s_Built)
        return -1;
    // A linear walk: the table is small and the pairs' order is only for readers of the table.
    for (const HumanCurveAttributeHash& pair : s_Table.hashes)
    {
        if (pair.hash == hash)
            return pair.index;
    }
    return -1;
}
} // namespace sorvel
