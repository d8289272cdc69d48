using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;
using KestuTest;
using Object = KestuEngine.Object;

namespace ScreenChecks
{
// Keeps the pointer data of the last press on its object.
public class PressCapture : MonoBehaviour, PointerPressReceiver
{
    public PointerEventArgs pressed;

    public void HandlePointerPress(PointerEventArgs args)
    {
        pressed = args;
    }
}

public class ProbedTouchArea : global::TouchArea
{
    public void Populate(VertexHelper vh)
    {
        OnPopulateMesh(vh);
    }
}

// Tap buttons and touch areas on an overlay canvas of the host's 1000 x 500 screen, tapped by
// fingers of the platform kit through the engine's touch table and the event system's input
// module. The button is a touch area of 100 x 100 pixels at the centre: 450..550 by 200..300.
public class TapButton
{
    const int Began = 0, Stationary = 2, Ended = 3;
    const double FrameLength = 0.05;

    Vector2 viewOrigin;
    Vector2 viewScale;
    global::TapButton button;
    PressCapture capture;
    readonly List<string> clicks = new List<string>();
    float pressTime;
    int pressCount;

    void Scene()
    {
        GameHost.Start();
        Touches.Begin();
        Vector2 first = ActorChecks.Actor.Probe(100f, 100f);
        Vector2 second = ActorChecks.Actor.Probe(200f, 200f);
        viewScale = (second - first) / 100f;
        viewOrigin = first - viewScale * 100f;

        var systemObject = new GameObject("EventSystem");
        systemObject.AddComponent<EventSystem>();
        systemObject.AddComponent<StandaloneInputModule>();
        var canvasObject = new GameObject("Canvas", typeof(RectTransform));
        canvasObject.AddComponent<Canvas>().renderMode = RenderMode.ScreenSpaceOverlay;
        canvasObject.AddComponent<GraphicRaycaster>();
        var buttonObject = new GameObject("Continue", typeof(RectTransform));
        buttonObject.transform.SetParent(canvasObject.transform, false);
        ((RectTransform)buttonObject.transform).sizeDelta = new Vector2(100f, 100f);
        buttonObject.AddComponent<CanvasRenderer>();
        buttonObject.AddComponent<ProbedTouchArea>();
        button = buttonObject.AddComponent<global::TapButton>();
        capture = buttonObject.AddComponent<PressCapture>();
        button.onClick.AddListener(Clicked);
        Frames(2);
    }

    void Clicked()
    {
        PointerEventArgs args = capture.pressed;
        clicks.Add(args == null ? "click" : "click +" + (args.consecutiveClicks - pressCount) + " at " + (args.lastClickTime - pressTime).ToString("0.000"));
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; i++)
        {
            Touches.Frame();
            GameHost.NextFrame(FrameLength);
        }
    }

    void Finger(int phase, float x, float y)
    {
        var p = new Vector2((x - viewOrigin.x) / viewScale.x, (y - viewOrigin.y) / viewScale.y);
        Touches.Finger(0, phase, p.x, p.y);
        Frames(1);
    }

    void Press(float x, float y)
    {
        Finger(Began, x, y);
        pressTime = Time.unscaledTime;
        pressCount = capture.pressed != null ? capture.pressed.consecutiveClicks : 0;
    }

    // Held in place until the unscaled time reads the given seconds after the press.
    void HoldUntil(float x, float y, float seconds)
    {
        while (Time.unscaledTime - pressTime < seconds - 1e-4f)
            Finger(Stationary, x, y);
    }

    [TestCase(false, true, 0, 1)]
    [TestCase(true, true, 1, 2)]
    [TestCase(true, false, 1, 1)]
    [TestCase(false, false, 0, 0)]
    public void ATapClicksOnPressAndOnReleaseAsSet(bool onPress, bool onRelease, int clicksWhileDown, int clicksAfter)
    {
        Scene();
        button.clickOnPress = onPress;
        button.clickOnRelease = onRelease;
        Press(500f, 250f);
        Frames(2);
        Assert.AreEqual(clicksWhileDown, clicks.Count, "clicks while the finger is down");
        Finger(Ended, 500f, 250f);
        Frames(2);
        Assert.AreEqual(clicksAfter, clicks.Count, "clicks after the release");
        Touches.End();
    }

    [Test]
    public void AHeldButtonRepeatsOnUnscaledTimeUntilDisabled()
    {
        Scene();
        button.repeatWhileHeld = true;
        Press(500f, 250f);
        Assert.IsNotNull(capture.pressed, "the press reached the button");
        Assert.AreEqual(0, clicks.Count, "no click at the press");
        HoldUntil(500f, 250f, 0.75f);
        Assert.AreEqual(new List<string> {"click +1 at 0.500", "click +2 at 0.600", "click +3 at 0.700"}, clicks,
            "three repeats at their own click times");
        Assert.IsTrue(button.IsHeld);

        GameHost.SetTimeScale(0f);
        HoldUntil(500f, 250f, 0.95f);
        Assert.AreEqual(5, clicks.Count, "the repeat goes on with the game paused");
        Assert.AreEqual("click +5 at 0.900", clicks[4]);

        button.enabled = false;
        Assert.IsFalse(button.IsHeld, "disabling lets go");
        button.enabled = true;
        HoldUntil(500f, 250f, 1.5f);
        Assert.AreEqual(5, clicks.Count, "no repeat after the disable");
        GameHost.SetTimeScale(1f);
        Finger(Ended, 500f, 250f);
        Touches.End();
    }

    // A repeat interval that cannot move the next time on gives one repeat a frame, not a hang.
    [TestCase(0f)]
    [TestCase(-1f)]
    [TestCase(float.NaN)]
    public void ARepeatIntervalThatDoesNotAdvanceRepeatsOnceAFrame(float interval)
    {
        Scene();
        button.repeatWhileHeld = true;
        button.repeatInterval = interval;
        Press(500f, 250f);
        HoldUntil(500f, 250f, 0.75f);
        Assert.IsTrue(clicks.Count >= 1 && clicks.Count <= 6, "at most one repeat a frame: " + clicks.Count);
        Finger(Ended, 500f, 250f);
        Touches.End();
    }

    [Test]
    public void ATouchAreaHasNoGeometryAndTakesTapsAnywhereInItsRectangle()
    {
        Scene();
        var vh = new VertexHelper();
        vh.AppendVertex(Vector3.zero, new Color32(255, 255, 255, 255), Vector2.zero);
        button.GetComponent<ProbedTouchArea>().Populate(vh);
        Assert.AreEqual(0, vh.vertexCount, "no vertices");
        Assert.AreEqual(0, vh.indexCount);

        float[,] inside = {{451f, 201f}, {549f, 299f}, {451f, 299f}, {500f, 250f}};
        for (int i = 0; i < inside.GetLength(0); i++)
        {
            Press(inside[i, 0], inside[i, 1]);
            Finger(Ended, inside[i, 0], inside[i, 1]);
            Frames(1);
            Assert.AreEqual(i + 1, clicks.Count, "a tap at " + inside[i, 0] + ", " + inside[i, 1]);
        }
        Press(560f, 250f);
        Finger(Ended, 560f, 250f);
        Frames(1);
        Assert.AreEqual(inside.GetLength(0), clicks.Count, "a tap beside it");
        Touches.End();
    }
}
}
