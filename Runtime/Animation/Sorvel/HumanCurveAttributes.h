// The 200 humanoid curve attributes of the animator ("MotionT.x" ... "RightHandTDOF.z"): root
// motion 0-6, root 7-13, the four goals 14-41, body muscles 42-96, finger muscles 97-136 and
// translation offsets 137-199. Clip curves on the Animator class name them; a binding finds
// the index by the CRC-32 of the name.
#pragma once
#include <cstdint>

namespace sorvel
{
constexpr int32_t kHumanCurveAttributeCount = 200;
// Indices below this are root motion ("MotionT.x" ... "MotionQ.w").
constexpr int32_t kHumanMotionCurveCount = 7;
// Indices below this are root motion and root ("RootT.x" ... "RootQ.w").
constexpr int32_t kHumanRootCurveEnd = 14;

// The name of attribute index (0-199); null outside.
const char* GetHumanCurveAttributeName(int32_t index);
// The attribute whose name has this CRC-32, or -1. Built once on first use, read-only after.
int32_t FindHumanCurveAttribute(uint32_t hash);
} // namespace sorvel
