// Writes the seed corpus of the canvas fuzz target: canvases the engine writes (defaults; an
// overlay with every field set away from its default) and canvas groups (defaults; faded,
// without interaction and cut from its parents) and canvas renderers (defaults; culling
// transparent meshes), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <canvas corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    bool ok = true;

    UI::Canvas* plain = ProduceObject<UI::Canvas>();
    plain->Reset();
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/canvas_default", *plain);
    UI::Canvas* overlay = ProduceObject<UI::Canvas>();
    overlay->Reset();
    overlay->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    overlay->SetPixelPerfect(true);
    overlay->SetOverrideSorting(true);
    overlay->SetSortingOrder(-7);
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/canvas_overlay", *overlay);

    UI::CanvasGroup* group = ProduceObject<UI::CanvasGroup>();
    group->Reset();
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/group_default", *group);
    group->SetAlpha(0.25f);
    group->SetInteractable(false);
    group->SetIgnoreParentGroups(true);
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/group_faded", *group);

    UI::CanvasRenderer* renderer = ProduceObject<UI::CanvasRenderer>();
    renderer->Reset();
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/renderer_default", *renderer);
    renderer->SetCullTransparentMesh(true);
    ok = ok && WriteTreeAndDataSeedsInAllOptions(folder + "/renderer_cull", *renderer);

    for (Object* object : {static_cast<Object*>(plain), static_cast<Object*>(overlay), static_cast<Object*>(group), static_cast<Object*>(renderer)})
        DestroySingleObject(object);
    return ok ? 0 : 1;
}
