// The canvas manager: the order of its top-level list (insertion and the full re-sort), list
// positions, the dirty sets, the player-loop steps it fills while the module is loaded, and
// steps that survive a canvas destroyed by a message they send.
#include "Runtime/UI/Tests/UITestSupport.h"
#include <vector>
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

using namespace uitest;

namespace
{
class CanvasManagerLists : public UITest
{
protected:
    // A disabled overlay canvas of the order.
    UI::Canvas& DisabledOverlay(const char* name, int32_t order)
    {
        UI::Canvas& canvas = MakeCanvas(name, nullptr, UI::kRenderModeScreenSpaceOverlay);
        canvas.SetSortingOrder(order);
        canvas.SetEnabled(false);
        return canvas;
    }
};

std::vector<const UI::Canvas*> Listed()
{
    const dynamic_array<UI::Canvas*>& canvases = UI::GetCanvasManager().GetCanvases();
    return std::vector<const UI::Canvas*>(canvases.begin(), canvases.end());
}
} // namespace

// Enabling inserts an overlay before the first canvas whose owner orders after it.
TEST_F(CanvasManagerLists, OverlaysAreListedByOrderWhateverTheirEnablingOrder)
{
    for (bool lowFirst : {false, true})
    {
        UI::Canvas& high = DisabledOverlay("High", 5);
        UI::Canvas& low = DisabledOverlay("Low", -1);
        UI::Canvas& world = MakeCanvas("World");
        (lowFirst ? low : high).SetEnabled(true);
        (lowFirst ? high : low).SetEnabled(true);
        EXPECT_LT(PositionOf(low), PositionOf(high)) << lowFirst;
        // Not an overlay: always appended.
        world.SetEnabled(false);
        world.SetEnabled(true);
        EXPECT_EQ(Listed().size() - 1, PositionOf(world)) << lowFirst;
        for (UI::Canvas* canvas : {&high, &low, &world})
            DestroyObjectHighLevel(&canvas->GetGameObject());
    }
}

// Overlays, camera planes (farthest first), world canvases; overlays by order; then IDs.
TEST_F(CanvasManagerLists, TheFullSortOrdersByModeDistanceOrderAndID)
{
    Camera& camera = MakeCamera("Eye");
    UI::Canvas& worldLate = MakeCanvas("WorldLate");
    UI::Canvas& near = MakeCanvas("Near");
    UI::Canvas& far = MakeCanvas("Far");
    for (UI::Canvas* plane : {&near, &far})
    {
        plane->SetCamera(&camera);
        plane->SetRenderMode(UI::kRenderModeCameraPlane);
    }
    PatchStored(near, kPlaneDistanceOffset, 10.0f);
    near.PostLoad(16);
    PatchStored(far, kPlaneDistanceOffset, 100.0f);
    far.PostLoad(16);
    UI::Canvas& top = MakeCanvas("Top", nullptr, UI::kRenderModeScreenSpaceOverlay);
    top.SetSortingOrder(3);
    UI::Canvas& bottom = MakeCanvas("Bottom", nullptr, UI::kRenderModeScreenSpaceOverlay);
    bottom.SetSortingOrder(-2);
    UI::Canvas& tie = MakeCanvas("Tie", nullptr, UI::kRenderModeScreenSpaceOverlay);
    tie.SetSortingOrder(-2);
    UI::Canvas& worldEarly = MakeCanvas("WorldEarly");
    Manager().SortCanvases();
    // Run-time objects get decreasing IDs: the later canvas of a tie has the lower ID.
    const std::vector<const UI::Canvas*> expected = {&tie, &bottom, &top, &far, &near, &worldEarly, &worldLate};
    EXPECT_EQ(expected, Listed());
    // A camera-plane canvas without its camera sorts as an overlay.
    far.SetCamera(nullptr);
    EXPECT_EQ((std::vector<const UI::Canvas*>{&tie, &bottom, &far, &top, &near, &worldEarly, &worldLate}), Listed());
}

TEST_F(CanvasManagerLists, TheRenderOrderIsTheListPosition)
{
    UI::Canvas& first = MakeCanvas("First");
    UI::Canvas& second = MakeCanvas("Second");
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(second));
    EXPECT_EQ(0u, PositionOf(first));
    EXPECT_EQ(1u, PositionOf(second));
    EXPECT_EQ(2u, PositionOf(nested));
    EXPECT_EQ(2u, Listed().size());
    first.SetEnabled(false);
    EXPECT_EQ(0u, PositionOf(second));
    EXPECT_EQ(1u, PositionOf(first));
}

// The renderers are only named here (their class is the canvas renderer's): a set keeps each
// once in address order, only for a canvas on an active object.
TEST_F(CanvasManagerLists, DirtySetsHoldRenderersOfActiveCanvases)
{
    UI::Canvas& canvas = MakeCanvas("Canvas");
    UI::Canvas& hidden = MakeCanvas("Hidden");
    hidden.GetGameObject().SetSelfActive(false);
    // Distinct addresses aligned as renderers are, in ascending order; never used as objects.
    alignas(UI::CanvasRenderer) static unsigned char storage[3][alignof(UI::CanvasRenderer)];
    UI::CanvasRenderer* renderers[3];
    for (int i = 0; i < 3; ++i)
        renderers[i] = reinterpret_cast<UI::CanvasRenderer*>(storage[i]);
    Manager().MarkRendererDirty(&canvas, *renderers[2]);
    Manager().MarkRendererDirty(&canvas, *renderers[0]);
    Manager().MarkRendererDirty(&canvas, *renderers[2]);
    Manager().MarkRendererDirty(&hidden, *renderers[1]);
    Manager().MarkRendererDirty(nullptr, *renderers[1]);
    EXPECT_EQ(2u, Manager().GetDirtyRendererCount(canvas));
    EXPECT_EQ(0u, Manager().GetDirtyRendererCount(hidden));
    Manager().ForgetRenderer(&canvas, *renderers[0]);
    Manager().MarkRendererDirty(&canvas, *renderers[1]);
    dynamic_array<UI::CanvasRenderer*> taken(MemLabelIdentifier::TempAlloc);
    Manager().TakeDirtyRenderers(canvas, taken);
    EXPECT_EQ((std::vector<UI::CanvasRenderer*>{renderers[1], renderers[2]}), std::vector<UI::CanvasRenderer*>(taken.begin(), taken.end()));
    EXPECT_EQ(0u, Manager().GetDirtyRendererCount(canvas));
    Manager().MarkRendererDirty(&canvas, *renderers[0]);
    Manager().ForgetCanvas(canvas);
    EXPECT_EQ(0u, Manager().GetDirtyRendererCount(canvas));
}

// The two rect-transform systems and the two hooks of the player core's canvas step are filled
// while the module is loaded, and empty once it is unloaded.
TEST_F(CanvasManagerLists, ThePlayerLoopStepsFollowTheModule)
{
    using namespace PlayerLoopSystem;
    const ModuleDeclaration* module = FindModuleDeclaration("UI");
    ASSERT_NE(nullptr, module);
    const auto expectLoaded = [](bool loaded) {
        const PlayerLoopCallback rects = loaded ? &UI::CanvasUpdateRectTransformsStep : nullptr;
        EXPECT_EQ(rects, g_PlayerLoopCallbacks[EarlyUpdate_UpdateCanvasRectTransform]);
        EXPECT_EQ(rects, g_PlayerLoopCallbacks[PostLateUpdate_UpdateCanvasRectTransform]);
        EXPECT_EQ(loaded ? &UI::CanvasUpdateCameraCanvasesStep : nullptr, g_PlayerCoreHooks.canvasUpdateA);
        EXPECT_EQ(loaded ? &UI::CanvasSendWillRenderCanvasesStep : nullptr, g_PlayerCoreHooks.canvasUpdateB);
        EXPECT_EQ(loaded, UI::IsCanvasModuleLoaded());
    };
    expectLoaded(true);
    UnloadModuleDeclaration(*module);
    expectLoaded(false);
    LoadModuleDeclaration(*module);
    expectLoaded(true);

    // The class's shutdown takes the manager; its start makes a new one.
    UI::Canvas::CleanupClass();
    EXPECT_EQ(nullptr, UI::GetCanvasManagerPtr());
    UI::Canvas::InitializeClass();
    ASSERT_NE(nullptr, UI::GetCanvasManagerPtr());
    EXPECT_TRUE(Listed().empty());
    UI::Canvas& canvas = MakeCanvas("After");
    EXPECT_EQ(0u, PositionOf(canvas));
}

// A message of the first canvas's resize destroys the second: the step skips what left the list.
TEST_F(CanvasManagerLists, StepsSkipCanvasesTheirMessagesDestroy)
{
    UI::Canvas& first = MakeCanvas("First", nullptr, UI::kRenderModeScreenSpaceOverlay);
    first.SetSortingOrder(-1);
    UI::Canvas& second = MakeCanvas("Second", nullptr, UI::kRenderModeScreenSpaceOverlay);
    ASSERT_LT(PositionOf(first), PositionOf(second));
    AddComponent(first.GetGameObject(), TypeOf<CanvasDestroyer>());
    Victim() = second.GetGameObject().GetInstanceID();
    SetScreen(800, 600);
    Manager().UpdateRectTransforms();
    EXPECT_EQ(0, Victim());
    EXPECT_EQ(1u, Listed().size());
    EXPECT_EQ(Vector2f(800.0f, 600.0f), RectOf(first).GetSizeDelta());
    Manager().SendWillRenderCanvases();
}
