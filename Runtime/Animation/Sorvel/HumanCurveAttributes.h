// The 200 humanoid curve attributes of the animator ("MotionT.x" ... "RightHandTDOF.z"): root
// motion 0-6, root 7-13, the four goals 14-41, body muscles 42-96, finger muscles 97-136 and
// translation offsets 137-199. Clip curves on the Animator class name them; a binding finds
// the index by the CRC-32 of the name.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

namespace sorvel
{
constexpr int32_t kHumanCurveAttributeCount = 200;
// Indices below this are root motion ("MotionT.x" ... "MotionQ.w").
constexpr int32_t kHumanMotionCurveCount = 7;
// Indices below this are root motion and root ("RootT.x" ... "RootQ.w").
constexpr int32_t kHumanRootCurveEnd = 14;

struct HumanCurveAttributeHash
{
    int32_t index;
    uint32_t hash;
};

// Built once when the animation module starts: the names by index and the (index, CRC-32) pairs
// sorted by hash; read-only until the module's clean-up.
struct HumanCurveAttributeTable
{
    dynamic_array<basic_string> names;
    HumanCurveAttributeHash hashes[kHumanCurveAttributeCount];
};

void InitializeHumanCurveAttributes();
void CleanupHumanCurveAttributes();
const HumanCurveAttributeTable& GetHumanCurveAttributeTable();

// The name of attribute index (0-199); null outside or before the table is built.
const char* GetHumanCurveAttributeName(int32_t index);
// The attribute whose name has this CRC-32, or -1 (also before the table is built).
int32_t FindHumanCurveAttribute(uint32_t hash);
} // namespace sorvel
