// The clip stack under the identity GUI matrix: clips cut to their parent, the pointer in local
// coordinates and whether it is inside, and the reports of unbalanced use.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
InputEvent PointerEvent(int64_t type, Vector2f position, Vector2f delta)
{
    InputEvent event;
    event.type = type;
    event.mousePosition = position;
    event.delta = delta;
    return event;
}

TEST(GUIClip, AnEmptyStackShowsTheWholeDefaultParent)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDown, Vector2f(30, 40), Vector2f(1, 2));
    clip.BeginOnGUI(event);
    EXPECT_EQ(Rectf(-10000, -10000, 40000, 40000), clip.GetVisibleRect());
    EXPECT_TRUE(clip.IsPointerInside());
    EXPECT_EQ(30.0f, event.mousePosition.x);
    EXPECT_EQ(40.0f, event.mousePosition.y);
}

TEST(GUIClip, ClipsAreCutToTheirParentAndTranslateThePointer)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDrag, Vector2f(30, 40), Vector2f(4, 5));
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(), Vector2f(), false);
    EXPECT_EQ(20.0f, event.mousePosition.x);
    EXPECT_EQ(20.0f, event.mousePosition.y);
    EXPECT_EQ(4.0f, event.delta.x) << "both ends of the movement move";
    EXPECT_EQ(Rectf(0, 0, 100, 50), clip.GetVisibleRect());
    EXPECT_TRUE(clip.IsPointerInside());

    // A group starting 20 left of its parent starts at the parent's edge; its content stays put.
    clip.Push(event, Rectf(-20, 0, 50, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(Rectf(20, 0, 30, 10), clip.GetVisibleRect());
    EXPECT_EQ(40.0f, event.mousePosition.x) << "30 - 10 + 20";
    EXPECT_EQ(20.0f, event.mousePosition.y);
    EXPECT_FALSE(clip.IsPointerInside()) << "the group ends at y 30";

    // Wholly outside its parent: nothing of it can be seen.
    clip.Push(event, Rectf(500, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(Rectf(), clip.GetVisibleRect());
    EXPECT_FALSE(clip.IsPointerInside());
    EXPECT_EQ(3u, clip.GetClipCount());

    clip.Pop(event);
    clip.Pop(event);
    EXPECT_EQ(20.0f, event.mousePosition.x);
    clip.Pop(event);
    EXPECT_EQ(30.0f, event.mousePosition.x);
}

TEST(GUIClip, TheEndGivesTheEventItsRawPointer)
{
    GUIClipState clip;
    InputEvent wheel = PointerEvent(InputEvent::kScrollWheel, Vector2f(30, 40), Vector2f(0, 3));
    clip.BeginOnGUI(wheel);
    clip.Push(wheel, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    EXPECT_EQ(3.0f, wheel.delta.y) << "a wheel's delta is its amount";
    clip.Pop(wheel);
    clip.EndOnGUI(wheel);
    EXPECT_EQ(30.0f, wheel.mousePosition.x);
    EXPECT_EQ(40.0f, wheel.mousePosition.y);
    EXPECT_EQ(3.0f, wheel.delta.y);
}

TEST(GUIClip, UnbalancedUseIsReported)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kRepaint, Vector2f(30, 40), Vector2f());
    LogCollector log(LogCollector::kQuietConsole);
    clip.BeginOnGUI(event);
    clip.Pop(event);
    EXPECT_EQ((std::vector<std::string>{"Invalid GUIClip stack popping"}), log.Messages());
    log.Clear();

    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    clip.EndOnGUI(event);
    EXPECT_EQ((std::vector<std::string>{"GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced."}),
        log.Messages());
    EXPECT_EQ(0u, clip.GetClipCount());
    EXPECT_EQ(30.0f, event.mousePosition.x);
    log.Clear();

    // A used event and an exception's end empty the stack without a report.
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    event.type = InputEvent::kUsed;
    clip.EndOnGUI(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    clip.EndThroughException();
    EXPECT_EQ(0u, clip.GetClipCount());
    EXPECT_TRUE(log.Messages().empty());
}

TEST(GUIClipStack, AResetOffsetPushStartsFromTheScaledMatrixTranslation)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDown, Vector2f(), Vector2f());
    clip.BeginOnGUI(event);
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(10, 20, 0), Quaternionf(), Vector3f(2, 2, 1));
    ASSERT_TRUE(clip.SetMatrix(event, matrix));
    clip.Push(event, Rectf(0, 0, 100, 50), Vector2f(), Vector2f(), true);
    // s = (10, 20) / (2 + 0.000001); the clip is halved about its centre.
    const Rectf visible = clip.GetVisibleRect();
    EXPECT_NEAR(-10.0f / 2.000001f, visible.x, 1e-5);
    EXPECT_NEAR(-20.0f / 2.000001f, visible.y, 1e-5);
    EXPECT_NEAR(50.0f, visible.width, 1e-5);
    EXPECT_NEAR(25.0f, visible.height, 1e-5);
}

TEST(GUIClipStack, ASingularMatrixIsRefusedAndTheOldOneStays)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDown, Vector2f(40, 60), Vector2f());
    clip.BeginOnGUI(event);
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2, 2, 1));
    ASSERT_TRUE(clip.SetMatrix(event, doubled));
    EXPECT_EQ(20.0f, event.mousePosition.x) << "the pointer in the scaled space";

    LogCollector log(LogCollector::kQuietConsole);
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    Matrix4x4f notANumber(Matrix4x4f::identity);
    notANumber[0] = std::nanf("");
    EXPECT_FALSE(clip.SetMatrix(event, flat));
    EXPECT_FALSE(clip.SetMatrix(event, notANumber));
    const std::string message = "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?";
    EXPECT_EQ((std::vector<std::string>{message, message}), log.Messages());
    EXPECT_EQ(2.0f, clip.GetMatrix()[0]);
    EXPECT_EQ(20.0f, event.mousePosition.x);
}

TEST(GUIClipStack, TheClipMatrixMapsTheVisibleRectOntoTheLitSquare)
{
    const Matrix4x4f m = ComputeGUIClipMatrix(Rectf(10, 20, 100, 50));
    const struct
    {
        Vector2f point;
        Vector2f expected;
    } cases[] = {{{10, 20}, {0.0625f, 0.0625f}}, {{110, 70}, {0.9375f, 0.9375f}}, {{60, 45}, {0.5f, 0.5f}}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.expected.x, m[0] * c.point.x + m[4] * c.point.y + m[12], 1e-6);
        EXPECT_NEAR(c.expected.y, m[1] * c.point.x + m[5] * c.point.y + m[13], 1e-6);
    }
    // An empty rectangle keeps the matrix finite and every point outside the lit square.
    for (const Rectf& empty : {Rectf(5, 5, 0, 10), Rectf(5, 5, 10, 0), Rectf()})
    {
        const Matrix4x4f e = ComputeGUIClipMatrix(empty);
        for (float value : e.m_Data)
            EXPECT_TRUE(std::isfinite(value));
        EXPECT_LT(e[0] * 1000.0f + e[12], 0.0625f);
        EXPECT_LT(e[5] * 1000.0f + e[13], 0.0625f);
    }
}

TEST(GUIClipStack, AlignmentRoundsCornersToDevicePixels)
{
    GUIClipState clip;
    int32_t width = -1, height = -1;
    GUIClipState::SetProjectionProduct(Matrix4x4f::identity, Vector2f());
    // Outside a repaint the rect stays as it is.
    EXPECT_EQ(Rectf(0.3f, 0.2f, 0.5f, 0.5f), clip.AlignRectToDevice(Rectf(0.3f, 0.2f, 0.5f, 0.5f), width, height));

    // With the identity product the rect is in NDC: x = floor(640 (ndc + 1) / 2 + 0.48).
    clip.SetProjectionProduct(Matrix4x4f::identity, Vector2f(640, 480));
    const Rectf aligned = clip.AlignRectToDevice(Rectf(-0.5f, -0.5f, 0.5031f, 0.25f), width, height);
    // Left: 160 exactly; right: 640 * 0.50155 + 0.48 = 321.47 -> 321; top 120; bottom 180.
    EXPECT_NEAR(160.0f / 320.0f - 1.0f, aligned.x, 1e-6);
    EXPECT_NEAR(321.0f / 320.0f - 1.0f, aligned.x + aligned.width, 1e-6);
    EXPECT_NEAR(-0.5f, aligned.y, 1e-6);
    EXPECT_NEAR(180.0f / 240.0f - 1.0f, aligned.y + aligned.height, 1e-6);
    EXPECT_EQ(161, width);
    EXPECT_EQ(60, height);
    GUIClipState::SetProjectionProduct(Matrix4x4f::identity, Vector2f());
}

TEST(GUIClipStack, ARepaintLoadsTheTopClipsProjection)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kRepaint, Vector2f(), Vector2f());
    clip.BeginOnGUI(event);
    clip.LoadRepaintTransforms(Vector2f(640, 480), 1.0f);
    // The whole default parent: GUI points are device pixels.
    int32_t width = 0, height = 0;
    const Rectf aligned = clip.AlignRectToDevice(Rectf(10.2f, 20.7f, 100.0f, 50.0f), width, height);
    EXPECT_NEAR(10.0f, aligned.x, 1e-2);
    EXPECT_NEAR(110.0f, aligned.x + aligned.width, 1e-2);
    EXPECT_NEAR(21.0f, aligned.y, 1e-2);
    EXPECT_EQ(100, width);
    clip.EndOnGUI(event);
    // The end of the pass clears the alignment target.
    const Rectf after = clip.AlignRectToDevice(Rectf(10.2f, 20.7f, 100.0f, 50.0f), width, height);
    EXPECT_EQ(10.2f, after.x);
    EXPECT_EQ(20.7f, after.y);
    EXPECT_NEAR(50.0f, after.height, 1e-5);
}
}
