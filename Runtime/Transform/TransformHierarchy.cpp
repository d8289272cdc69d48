#include "Runtime/Transform/TransformHierarchy.h"
#include <cmath>
#include <new>
#include "Runtime/Allocator/MemoryLayoutBuilder.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy* header = nullptr;
    TransformTRS* localTRS = nullptr;
    int32_t* parentIndices = nullptr;
    uint32_t* deepChildCounts = nullptr;
    Transform** transforms = nullptr;
    uint64_t* systemChanged = nullptr;
    uint64_t* systemInterested = nullptr;
    uint32_t* hierarchySystemInterested = nullptr;
    uint32_t* transformType = nullptr;
    int32_t* nextIndices = nullptr;
    int32_t* prevIndices = nullptr;

    MemoryLayoutBuilder layout;
    layout.AddMember(&header, 1);
    layout.AddMember(&localTRS, capacity, 16); // one SIMD register per vector
    layout.AddMember(&parentIndices, capacity);
    layout.AddMember(&deepChildCounts, capacity);
    layout.AddMember(&transforms, capacity);
    layout.AddMember(&systemChanged, capacity);
    layout.AddMember(&systemInterested, capacity);
    layout.AddMember(&hierarchySystemInterested, capacity);
    layout.AddMember(&transformType, capacity);
    layout.AddMember(&nextIndices, capacity);
    layout.AddMember(&prevIndices, capacity);
    if (layout.AllocateAndAssign(label) == nullptr)
        return nullptr;

    TransformHierarchy* h = new (header) TransformHierarchy();
    h->capacity = capacity;
    h->firstFree = capacity != 0 ? 0 : -1;
    h->localTRS = localTRS;
    h->parentIndices = parentIndices;
    h->deepChildCounts = deepChildCounts;
    h->transforms = transforms;
    h->changeDispatchIndex = -1;
    h->combinedSystemChanged = 0;
    h->localChangeSystems = 0;
    h->translationSystems = 0;
    h->rotationSystems = 0;
    h->scaleSystems = 0;
    h->systemChanged = systemChanged;
    h->systemInterested = systemInterested;
    h->combinedSystemInterest = 0;
    h->hierarchySystemInterested = hierarchySystemInterested;
    h->transformType = transformType;
    h->nextIndices = nextIndices;
    h->prevIndices = prevIndices;
    h->memLabel = label;
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->CopyCachedSystemMasks(*h);

    for (uint32_t i = 0; i < capacity; ++i)
    {
        TransformTRS& trs = h->localTRS[i];
        trs.t = math::Zero();
        trs.q = math::Set(0.0f, 0.0f, 0.0f, 1.0f);
        trs.s = math::Set(1.0f, 1.0f, 1.0f, 0.0f);
        h->parentIndices[i] = -1;
        h->deepChildCounts[i] = 0;
        h->transforms[i] = nullptr;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
        h->transformType[i] = kNoScaleTransform;
        h->nextIndices[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        h->prevIndices[i] = static_cast<int32_t>(i) - 1;
    }
    return h;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // The change dispatch must never hand out a freed storage.
    if (hierarchy->changeDispatchIndex != -1)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->DequeueHierarchy(*hierarchy);
    const MemLabelId label = hierarchy->memLabel;
    hierarchy->~TransformHierarchy();
    FreeMemory(hierarchy, label);
}

uint32_t TransformHierarchy::UpdateTransformType(TransformHierarchy& hierarchy, uint32_t index)
{
    const float kTolerance = 1e-4f;
    alignas(16) float s[4];
    _mm_store_ps(s, hierarchy.localTRS[index].s);

    uint32_t bits = kNoScaleTransform;
    const int negatives = (std::signbit(s[0]) ? 1 : 0) + (std::signbit(s[1]) ? 1 : 0) + (std::signbit(s[2]) ? 1 : 0);
    if (negatives & 1)
        bits |= kOddNegativeScaleTransform;

    const bool differ = std::fabs(s[0] - s[1]) > kTolerance || std::fabs(s[0] - s[2]) > kTolerance || std::fabs(s[1] - s[2]) > kTolerance;
    if (differ || (bits & kOddNegativeScaleTransform))
        bits |= kNonUniformScaleTransform;
    else if (std::fabs(s[0] - 1.0f) > kTolerance || std::fabs(s[1] - 1.0f) > kTolerance || std::fabs(s[2] - 1.0f) > kTolerance)
        bits |= kUniformScaleTransform;

    hierarchy.transformType[index] = bits;
    return bits;
}

uint32_t TransformHierarchy::CalculateGlobalTransformType(const TransformHierarchy& hierarchy, uint32_t index)
{
    uint32_t bits = 0;
    for (int32_t slot = static_cast<int32_t>(index); slot >= 0; slot = slot != 0 ? hierarchy.parentIndices[slot] : -1)
    {
        const uint32_t own = hierarchy.transformType[slot];
        bits = ((bits ^ own) & kOddNegativeScaleTransform) | ((bits | own) & ~uint32_t(kOddNegativeScaleTransform));
    }
    if (bits & kNonUniformScaleTransform)
        bits &= ~uint32_t(kUniformScaleTransform);
    return bits;
}
