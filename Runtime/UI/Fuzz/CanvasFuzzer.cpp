// Fuzz target of the canvas components' stored forms: random object data is read through a
// random stored type tree (twice, as a reload does) and, with option bit 1, with the layout
// reader, into a Canvas, or into a CanvasGroup or a CanvasRenderer when the stored root names
// that class. What was
// read is then used as the canvas code uses it: the render mode is one of the three, the plane
// distance, the bucket size and the group alpha are numbers (the bucket size within 0..1 once
// applied as an outside write), the renderer's cull flag is a true boolean, and the canvas and
// renderer queries and the canvas's overlay projection run. Any
// crash or sanitizer report is a fault; reports of damaged data are expected.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
volatile float s_Sink;

void UseCanvas(UI::Canvas& canvas, size_t)
{
    const int32_t mode = canvas.GetStoredRenderMode();
    if (mode < UI::kRenderModeScreenSpaceOverlay || mode > UI::kRenderModeInWorld || !std::isfinite(canvas.GetPlaneDistance()) ||
        !std::isfinite(canvas.GetSortingBucketNormalizedSize()))
        abort();
    canvas.PostLoad(16);
    const float bucket = canvas.GetSortingBucketNormalizedSize();
    if (!(bucket >= 0.0f && bucket <= 1.0f))
        abort();
    const Matrix4x4f projection = canvas.GetOverlayProjection();
    s_Sink = projection.Get(0, 0) + float(canvas.GetRenderMode()) + float(canvas.GetSortingOrder()) + float(canvas.GetSortingLayerID()) +
             float(canvas.GetTargetDisplay()) + float(canvas.GetAdditionalShaderChannels()) + (canvas.GetPixelPerfect() ? 1.0f : 0.0f) +
             canvas.GetAccumulatedBounds().m_Min.x;
}

void UseGroup(UI::CanvasGroup& group, size_t)
{
    if (std::isnan(group.GetAlpha()))
        abort();
    group.CheckConsistency();
    if (!(group.GetAlpha() >= 0.0f && group.GetAlpha() <= 1.0f))
        abort();
    s_Sink = group.GetAlpha() + (group.GetInteractable() ? 1.0f : 0.0f) + (group.GetBlocksRaycasts() ? 2.0f : 0.0f) +
             (group.GetIgnoreParentGroups() ? 4.0f : 0.0f);
}
void UseRenderer(UI::CanvasRenderer& renderer, size_t)
{
    // The byte behind the flag: a stored value other than 0 and 1 must have been normalised.
    const bool cull = renderer.GetCullTransparentMesh();
    uint8_t stored;
    memcpy(&stored, &cull, 1);
    if (stored > 1)
        abort();
    renderer.PostLoad(16);
    if (renderer.GetAbsoluteDepth() != -1 || renderer.GetMaterialCount() != 0 || renderer.GetCanvas() != nullptr)
        abort();
    s_Sink = float(renderer.GetAbsoluteDepth()) + (cull ? 1.0f : 0.0f) + (renderer.GetCull() ? 2.0f : 0.0f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    if (std::strcmp(tree.Root().Type(), "CanvasGroup") == 0)
        ReadObjectAsLoading<UI::CanvasGroup>(tree, input, MemLabelIdentifier::BaseObject, UseGroup);
    else if (std::strcmp(tree.Root().Type(), "CanvasRenderer") == 0)
        ReadObjectAsLoading<UI::CanvasRenderer>(tree, input, MemLabelIdentifier::BaseObject, UseRenderer);
    else
        ReadObjectAsLoading<UI::Canvas>(tree, input, MemLabelIdentifier::BaseObject, UseCanvas);
    ClearLogMessageOnceSet();
    return 0;
}
