// The rect-transform utility: screen points in rectangles with and without a camera, pixel
// snapping of points and rectangles against the outermost pixel-perfect canvas, and what the
// rect transform's setters count as a change.
#include "Runtime/UI/Tests/UITestSupport.h"
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/UI/RectTransformUtil.h"

using namespace uitest;
namespace RTU = UI::RectTransformUtility;

namespace
{
class RectTransformUtility : public UITest
{
protected:
    // A 100 x 40 rectangle around the origin of a world without canvas.
    UI::RectTransform& MakePanel(const char* name = "Panel", Transform* parent = nullptr)
    {
        UI::RectTransform& rect = static_cast<UI::RectTransform&>(*MakeObject(name, parent).QueryTransform());
        rect.SetSizeDelta(Vector2f(100.0f, 40.0f));
        return rect;
    }
};

float UlpsAway(float value, int32_t ulps)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    bits += ulps;
    std::memcpy(&value, &bits, 4);
    return value;
}

// ox + floor(s (x - ox) + 0.5) / s, in double precision.
float Snapped(double x, double origin, double scale)
{
    return float(origin + std::floor(scale * (x - origin) + 0.5) / scale);
}
} // namespace

TEST_F(RectTransformUtility, ThePointInRectangleTestWithoutACameraCountsTheBorderIn)
{
    UI::RectTransform& rect = MakePanel();
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, true}, {{50.0f, 0.0f}, true}, {{-50.0f, -20.0f}, true}, {{0.0f, 20.0f}, true},
        {{50.001f, 0.0f}, false}, {{0.0f, -20.01f}, false}, {{60.0f, 25.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, RTU::PointInRectangle(c.point, &rect, nullptr)) << c.point.x << ", " << c.point.y;
    // Turned by 45 degrees: (21, 35) is (39.6, 9.9) in the rectangle, (45, 15) is (42.4, -21.2).
    rect.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(float(M_PI) / 8.0f), std::cos(float(M_PI) / 8.0f)));
    EXPECT_TRUE(RTU::PointInRectangle(Vector2f(21.0f, 35.0f), &rect, nullptr));
    EXPECT_FALSE(RTU::PointInRectangle(Vector2f(45.0f, 15.0f), &rect, nullptr));
    EXPECT_FALSE(RTU::PointInRectangle(Vector2f(), nullptr, nullptr));
}

// An orthographic camera of size 5 over 1000 x 500 pixels sees 0.02 units per pixel; the panel,
// scaled to 1 x 0.4 units, covers the pixels 475..525 x 240..260.
TEST_F(RectTransformUtility, WithACameraTheRayMustHitOneOfTheTwoTriangles)
{
    Camera& camera = MakeCamera("Eye", Vector3f(0.0f, 0.0f, -10.0f));
    camera.SetOrthographic(true);
    UI::RectTransform& rect = MakePanel();
    rect.SetLocalScale(Vector3f(0.01f, 0.01f, 0.01f));
    const std::pair<Vector2f, bool> cases[] = {
        {{520.0f, 242.5f}, true},  // the lower right triangle (corners 0, 2, 3)
        {{480.0f, 257.5f}, true},  // the upper left one (corners 0, 1, 2)
        {{500.0f, 250.0f}, true},
        {{530.0f, 250.0f}, false},
        {{500.0f, 262.0f}, false},
    };
    for (const auto& [point, inside] : cases)
        EXPECT_EQ(inside, RTU::PointInRectangle(point, &rect, &camera)) << point.x << ", " << point.y;
}

// Nothing snaps without a canvas, on a world canvas or without pixel perfection.
TEST_F(RectTransformUtility, PixelAdjustmentLeavesTheInputWhereNothingSnaps)
{
    UI::Canvas& world = MakeCanvas("World");
    world.SetPixelPerfect(true);
    UI::Canvas& overlay = MakeCanvas("Overlay", nullptr, UI::kRenderModeScreenSpaceOverlay);
    UI::RectTransform& panel = MakePanel("Panel", &TransformOf(overlay));
    const Vector2f point(10.3f, 4.2f);
    for (UI::Canvas* canvas : {static_cast<UI::Canvas*>(nullptr), &world, &overlay})
    {
        EXPECT_EQ(point, RTU::PixelAdjustPoint(point, &panel, canvas));
        EXPECT_EQ(panel.GetRect(), RTU::PixelAdjustRect(&panel, canvas));
    }
    EXPECT_EQ(Rectf(), RTU::PixelAdjustRect(nullptr, &overlay));
    overlay.SetPixelPerfect(true);
    EXPECT_EQ(point, RTU::PixelAdjustPoint(point, nullptr, &overlay));
}

// Scale 2 over 1000 x 500: the overlay's rectangle starts at (-250, -125), whole units from the
// origin, so points snap to half units: (10.3, 4.2) to (10.5, 4.0).
TEST_F(RectTransformUtility, APixelPerfectOverlaySnapsPointsAndRectangles)
{
    UI::Canvas& overlay = MakeCanvas("Overlay", nullptr, UI::kRenderModeScreenSpaceOverlay);
    overlay.SetScaleFactor(2.0f);
    overlay.SetPixelPerfect(true);
    EXPECT_EQ(Vector2f(10.5f, 4.0f), RTU::PixelAdjustPoint(Vector2f(10.3f, 4.2f), &RectOf(overlay), &overlay));

    // A panel moved by (0.3, 0.1) in the canvas: its edges are snapped in canvas space and
    // brought back.
    UI::RectTransform& panel = MakePanel("Panel", &TransformOf(overlay));
    panel.SetSizeDelta(Vector2f(10.2f, 4.6f));
    panel.SetAnchoredPosition(Vector2f(0.3f, 0.1f));
    const Rectf r = panel.GetRect();
    const double left = Snapped(0.3 + r.x, -250.0, 2.0) - 0.3;
    const double right = Snapped(0.3 + r.x + r.width, -250.0, 2.0) - 0.3;
    const double bottom = Snapped(0.1 + r.y, -125.0, 2.0) - 0.1;
    const double top = Snapped(0.1 + r.y + r.height, -125.0, 2.0) - 0.1;
    const Rectf snapped = RTU::PixelAdjustRect(&panel, &overlay);
    EXPECT_NEAR(left, snapped.x, 1e-4);
    EXPECT_NEAR(bottom, snapped.y, 1e-4);
    EXPECT_NEAR(right - left, snapped.width, 1e-4);
    EXPECT_NEAR(top - bottom, snapped.height, 1e-4);
}

// A pixel-perfect nested canvas under a root that is not snaps against its own rectangle; once
// the root is pixel perfect too, against the root's.
TEST_F(RectTransformUtility, ANestedPixelPerfectCanvasSnapsAgainstItsOwnRectangle)
{
    UI::Canvas& root = MakeCanvas("Root", nullptr, UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas& nested = MakeCanvas("Nested", &TransformOf(root));
    PatchStored(nested, kOverridePixelPerfectOffset, uint8_t(1));
    nested.SetPixelPerfect(true);
    UI::RectTransform& nestedRect = RectOf(nested);
    nestedRect.SetSizeDelta(Vector2f(101.0f, 51.0f));
    nestedRect.SetAnchoredPosition(Vector2f(0.25f, 0.0f));
    ASSERT_TRUE(nested.GetPixelPerfect());
    ASSERT_FALSE(root.GetPixelPerfect());
    // In the nested canvas's space the rectangle starts at (-50.5, -25.5).
    const Vector2f own = RTU::PixelAdjustPoint(Vector2f(1.2f, 0.7f), &nestedRect, &nested);
    EXPECT_NEAR(Snapped(1.2, -50.5, 1.0), own.x, 1e-5);
    EXPECT_NEAR(Snapped(0.7, -25.5, 1.0), own.y, 1e-5);
    // In the root's space the point is 0.25 further right; the root starts at (-500, -250).
    root.SetPixelPerfect(true);
    const Vector2f rooted = RTU::PixelAdjustPoint(Vector2f(1.2f, 0.7f), &nestedRect, &nested);
    EXPECT_NEAR(Snapped(1.45, -500.0, 1.0) - 0.25, rooted.x, 1e-5);
    EXPECT_NEAR(Snapped(0.7, -250.0, 1.0), rooted.y, 1e-5);
}

// What the five setters count as a change: within 10 units in the last place of the same sign
// nothing changes and nothing is recomputed; +0 and -0 are the same value.
TEST_F(RectTransformUtility, TheSettersCompareInUnitsInTheLastPlace)
{
    UI::RectTransform& rect = MakePanel();
    rect.SetAnchoredPosition(Vector2f(-0.0f, 0.0f));
    rect.GetRect();
    struct Case
    {
        const char* name;
        Vector2f value;
        bool changes;
    };
    const Case cases[] = {
        {"3 ulps", {UlpsAway(100.0f, 3), 40.0f}, false},
        {"10 ulps", {UlpsAway(100.0f, 10), 40.0f}, false},
        {"11 ulps", {UlpsAway(100.0f, 11), 40.0f}, true},
    };
    for (const Case& c : cases)
    {
        rect.SetSizeDelta(Vector2f(100.0f, 40.0f));
        Recorded().clear();
        EXPECT_EQ(c.changes, rect.SetSizeDelta(c.value)) << c.name;
        EXPECT_EQ(c.changes, !Recorded().empty()) << c.name;
    }
    Recorded().clear();
    EXPECT_FALSE(rect.SetAnchoredPosition(Vector2f(0.0f, -0.0f)));
    EXPECT_FALSE(rect.SetAnchorMin(Vector2f(UlpsAway(0.5f, 3), 0.5f)));
    EXPECT_FALSE(rect.SetPivot(Vector2f(0.5f, UlpsAway(0.5f, -3))));
    EXPECT_TRUE(Recorded().empty());
}
